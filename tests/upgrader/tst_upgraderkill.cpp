// The updater (unattended) killed at random moments of an update, many times: afterwards every file is
// its old or its new version, and the manifest names the old version or a new one whose
// files are all in place. A last run without a kill completes the update.

#include "common/manifest/filedigest.h"
#include "common/manifest/manifest.h"
#include "common/manifest/manifestfile.h"
#include "tests/support/httptestserver.h"
#include "tests/support/testfiles.h"
#include "tests/support/testpublisher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace {

const QString kTool = QStringLiteral("canbench");

struct Version {
    QByteArray oldBytes;
    QByteArray newBytes;
};

QByteArray filled(char c, int size)
{
    return QByteArray(size, c);
}

} // namespace

class TestUpgraderKill : public QObject {
    Q_OBJECT

private slots:
    void killedAtRandomMoments();

private:
    void checkConsistent(const QString& base, const QMap<QString, Version>& files, int kill);
};

void TestUpgraderKill::checkConsistent(const QString& base, const QMap<QString, Version>& files, int kill)
{
    bool allNew = true;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QByteArray content = fileContent(base + it.key());
        QVERIFY2(content == it->oldBytes || content == it->newBytes,
                 qPrintable(QStringLiteral("kill %1: %2 is neither old nor new (%3 bytes)")
                                .arg(kill)
                                .arg(it.key())
                                .arg(content.size())));
        allNew = allNew && content == it->newBytes;
    }
    const std::optional<QJsonObject> local = manifest::readFile(base + "license2.vex");
    QVERIFY2(local, qPrintable(QStringLiteral("kill %1: the manifest is gone").arg(kill)));
    const QString version = local->value("version").toString();
    QVERIFY2(version == "1.0" || version == "2.0",
             qPrintable(QStringLiteral("kill %1: version \"%2\"").arg(kill).arg(version)));
    if (version == "2.0")
        QVERIFY2(allNew, qPrintable(QStringLiteral("kill %1: version 2.0 without all its files").arg(kill)));
    QCOMPARE(local->value("toolName").toString(), kTool);
}

void TestUpgraderKill::killedAtRandomMoments()
{
    if (!buildTrustsTestKey())
        QSKIP("the updater of this build does not verify with the test key (a Debug build does)");
    TemporaryWorkingDirectory root;
    QVERIFY(root.isValid());
    const QString base = root.path() + "/workbench/";
    QVERIFY(QDir().mkpath(base + "install"));
    HttpTestServer server;
    QVERIFY(server.listen());

    // Files large enough that writing them takes a while, shorter and longer than before.
    QMap<QString, Version> files;
    files["canbench.bin"] = {filled('a', 300000), filled('A', 900000)};
    files["lib/tvusbcan.bin"] = {filled('b', 700000), filled('B', 200000)};
    files["data/dbc/sample.dbc"] = {filled('c', 50000), filled('C', 600000)};
    files["readme.txt"] = {"old readme", "new readme"};
    QJsonArray updateFiles;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QVERIFY(putFile(base + it.key(), it->oldBytes));
        server.serve("/files/top/" + it.key(), it->newBytes);
        updateFiles.append(manifest::fileRecord("/top/" + it.key(), it->newBytes));
    }
    const QJsonObject published{
        {"toolNames", QJsonArray{kTool}},
        {"urls", QJsonArray{server.url("/files")}},
        {kTool, QJsonObject{{"version", "2.0"}, {"author", "Li Wei"}, {"updateFiles", updateFiles}}}};
    servePublished(server, "/server2.vex", published);
    QVERIFY(manifest::writeFile(base + "license2.vex",
                                QJsonObject{{"version", "1.0"},
                                            {"author", "Li Wei"},
                                            {"toolName", kTool},
                                            {"urls", QJsonArray{server.url("/server2.vex")}}}));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const auto startUpdater = [&](QProcess& process) {
        process.setProgram(QStringLiteral(UPGRADER_PROGRAM));
        process.setArguments({QStringLiteral("--unattended")});
        process.setWorkingDirectory(base + "install");
        process.setProcessEnvironment(environment);
        process.start();
        return process.waitForStarted(5000);
    };

    const auto restoreOld = [&] {
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (!putFile(base + it.key(), it->oldBytes))
                return false;
        }
        QJsonObject local = *manifest::readFile(base + "license2.vex");
        local.insert("version", "1.0");
        return manifest::writeFile(base + "license2.vex", local);
    };

    // A rehearsal measures how long a whole update takes here, so that the kills fall
    // inside it on a fast machine and a slow one alike.
    QElapsedTimer clock;
    clock.start();
    {
        QProcess rehearsal;
        QVERIFY(startUpdater(rehearsal));
        QVERIFY(QTest::qWaitFor([&] { return rehearsal.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(rehearsal.exitCode(), 0);
    }
    const int duration = int(clock.elapsed());
    QVERIFY(restoreOld());

    // The test's own event loop serves the downloads while it waits for the kill moment.
    QRandomGenerator* random = QRandomGenerator::global();
    const int kills = 30;
    QMap<int, int> newFilesAtKill;
    for (int kill = 0; kill < kills; ++kill) {
        QProcess process;
        QVERIFY(startUpdater(process));
        QTest::qWait(int(random->bounded(1, duration + 1)));
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            QVERIFY(process.waitForFinished(5000));
        } else {
            QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                     process.readAllStandardError().constData());
        }
        checkConsistent(base, files, kill);
        if (QTest::currentTestFailed())
            return;
        int newFiles = 0;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            newFiles += fileContent(base + it.key()) == it->newBytes;
        ++newFilesAtKill[newFiles];
        // Once the update completed it is done; start over from the old version.
        if (manifest::readFile(base + "license2.vex")->value("version").toString() == "2.0")
            QVERIFY(restoreOld());
    }

    // Where the kills landed: how many files were new at that moment.
    qInfo() << "update takes" << duration << "ms; new files at each kill (count -> kills):" << newFilesAtKill;

    QProcess last;
    QVERIFY(startUpdater(last));
    QVERIFY(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 20000));
    QVERIFY2(last.exitCode() == 0, last.readAllStandardError().constData());
    checkConsistent(base, files, kills);
    QCOMPARE(manifest::readFile(base + "license2.vex")->value("version").toString(), QStringLiteral("2.0"));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QCOMPARE(fileContent(base + it.key()), it->newBytes);
}

QTEST_GUILESS_MAIN(TestUpgraderKill)
#include "tst_upgraderkill.moc"
