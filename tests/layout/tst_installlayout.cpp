#include "common/layout/installlayout.h"
#include "tests/support/testfiles.h"

#include <QDir>
#include <QTest>

class TestInstallLayout : public QObject {
    Q_OBJECT

private slots:
    void detection_data();
    void detection();
    void folderInstallationStaysRelative();
    void systemInstallationPaths();
};

void TestInstallLayout::detection_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<bool>("system");

    QTest::newRow("package under usr") << QStringList{"usr/share/canbench/license2.vex.template"} << "usr/bin" << true;
    QTest::newRow("program dir with a trailing slash")
        << QStringList{"usr/share/canbench/license2.vex.template"} << "usr/bin/" << true;
    QTest::newRow("folder installation") << QStringList{"canbench/license2.vex"} << "canbench" << false;
    // ~/.local/bin beside the data folder of a user who also ran the packaged workbench.
    QTest::newRow("folder installation in a bin folder beside the user's data")
        << QStringList{".local/share/canbench/license2.vex", ".local/bin/license2.vex"} << ".local/bin" << false;
    QTest::newRow("template but the program is not in a bin folder")
        << QStringList{"opt/share/canbench/license2.vex.template"} << "opt/programs" << false;
    QTest::newRow("a folder named like the template")
        << QStringList{"usr/share/canbench/license2.vex.template/x"} << "usr/bin" << false;
}

void TestInstallLayout::detection()
{
    QFETCH(QStringList, files);
    QFETCH(QString, programDir);
    QFETCH(bool, system);
    TemporaryWorkingDirectory root;
    QVERIFY(root.isValid());
    for (const QString& file : files)
        QVERIFY(putFile(file, "x"));
    QVERIFY(QDir().mkpath(programDir));

    QCOMPARE(InstallLayout::forProgram(root.path() + '/' + programDir, root.path() + "/home").isSystem(), system);
}

void TestInstallLayout::folderInstallationStaysRelative()
{
    const InstallLayout layout;
    QCOMPARE(layout.dataFile("image/downarrow.png"), QStringLiteral("image/downarrow.png"));
    QCOMPARE(layout.userFile("license2.vex"), QStringLiteral("license2.vex"));
    QCOMPARE(layout.translationsDir(), QStringLiteral("translations"));
}

void TestInstallLayout::systemInstallationPaths()
{
    TemporaryWorkingDirectory root;
    QVERIFY(root.isValid());
    QVERIFY(putFile("usr/share/canbench/license2.vex.template", "x"));
    QVERIFY(QDir().mkpath("usr/bin"));

    const InstallLayout layout = InstallLayout::forProgram(root.path() + "/usr/bin", "/home/li/.local/share/canbench");
    const QString share = QDir(root.path()).absoluteFilePath("usr/share/canbench");
    QCOMPARE(layout.dataFile("image/downarrow.png"), share + "/image/downarrow.png");
    QCOMPARE(layout.manifestTemplate(), share + "/license2.vex.template");
    QCOMPARE(layout.translationsDir(), share + "/translations");
    QCOMPARE(layout.userFile("license2.vex"), QStringLiteral("/home/li/.local/share/canbench/license2.vex"));
}

QTEST_GUILESS_MAIN(TestInstallLayout)
#include "tst_installlayout.moc"
