#include "canbench/look/stylesheets.h"
#include "common/layout/installlayout.h"
#include "tests/support/testfiles.h"

#include <QComboBox>
#include <QDir>
#include <QTest>

class TestStyleSheets : public QObject {
    Q_OBJECT

private slots:
    void folderInstallationKeepsTheStyle();
    void systemInstallationDrawsItsArrow();
};

namespace {

QImage drawn(const QString& style)
{
    QComboBox combo;
    combo.addItem("CAN1");
    combo.resize(120, 30);
    combo.setStyleSheet(style);
    return combo.grab().toImage();
}

} // namespace

void TestStyleSheets::folderInstallationKeepsTheStyle()
{
    QCOMPARE(withPicturesOf(styleComboBox, InstallLayout()), styleComboBox);
}

// Started anywhere, a packaged workbench finds the arrow in its data folder.
void TestStyleSheets::systemInstallationDrawsItsArrow()
{
    TemporaryWorkingDirectory root;
    QVERIFY(root.isValid());
    QVERIFY(putFile("usr/share/canbench/license2.vex.template", "x"));
    const QByteArray picture = fileContent(":/image/downarrow.png");
    QVERIFY(!picture.isEmpty());
    QVERIFY(putFile("usr/share/canbench/image/downarrow.png", picture));
    QVERIFY(QDir().mkpath("usr/bin"));
    const InstallLayout layout = InstallLayout::forProgram(root.path() + "/usr/bin", root.path() + "/home");
    QVERIFY(layout.isSystem());

    const QString style = withPicturesOf(styleComboBox, layout);
    const QString arrow = layout.dataFile("image/downarrow.png");
    QVERIFY(style.contains("url(\"" + arrow + "\")"));
    QCOMPARE(QString(style).replace("url(\"" + arrow + "\")", "url(image/downarrow.png)"), styleComboBox);

    // The working directory holds no arrow, so the style as written draws none.
    QVERIFY(QDir::setCurrent(root.path() + "/usr/bin"));
    QVERIFY(drawn(style) != drawn(styleComboBox));
}

QTEST_MAIN(TestStyleSheets)
#include "tst_stylesheets.moc"
