#include "common/language/uilanguage.h"
#include "tests/support/testfiles.h"
#include "tests/support/visibletexts.h"
#include "upgrader/mainwindow.h"

#include <QLabel>
#include <QTest>

// The updater's window with the English translation, stopped for want of a local manifest:
// its headline, buttons and menus without a Chinese text.
class TestUpgraderEnglish : public QObject {
    Q_OBJECT

private slots:
    void stoppedWindow();
};

void TestUpgraderEnglish::stoppedWindow()
{
    QVERIFY(uilanguage::install(UiLanguage::English, QStringLiteral(CANBENCH_TRANSLATIONS_DIR)));
    TemporaryWorkingDirectory dir;
    QVERIFY(dir.isValid());
    MainWindow window;
    QCOMPARE(window.state(), MainWindow::State::Stopped);
    QCOMPARE(window.findChild<QLabel*>(QStringLiteral("label"))->text(),
             QStringLiteral("The local update manifest does not exist!"));
    const QStringList chinese = chineseTexts(visibleTexts(&window));
    QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestUpgraderEnglish)
#include "tst_upgraderenglish.moc"
