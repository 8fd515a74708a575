#include "common/language/languagemenu.h"
#include "common/language/uilanguage.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<UiLanguage>)

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void choice_data();
    void choice();
    void scriptsKeepChinese();
    void savedChoice();
    void translation();
    void menuSavesForTheNextStart();
};

void TestLanguage::initTestCase()
{
    // The menu saves into the program settings: the test's own, never the user's.
    QStandardPaths::setTestModeEnabled(true);
}

void TestLanguage::choice_data()
{
    using L = std::optional<UiLanguage>;
    QTest::addColumn<L>("forced");
    QTest::addColumn<L>("saved");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<UiLanguage>("expected");

    const L none;
    const L zh = UiLanguage::Chinese;
    const L en = UiLanguage::English;
    const QStringList english = QLocale(QStringLiteral("en_US")).uiLanguages();
    const QStringList british = QLocale(QStringLiteral("en_GB")).uiLanguages();
    const QStringList chinese = QLocale(QStringLiteral("zh_CN")).uiLanguages();
    const QStringList c = QLocale::c().uiLanguages();
    QTest::newRow("English system") << none << none << english << UiLanguage::English;
    QTest::newRow("British system") << none << none << british << UiLanguage::English;
    QTest::newRow("Chinese system") << none << none << chinese << UiLanguage::Chinese;
    QTest::newRow("German system") << none << none << QLocale(QStringLiteral("de_DE")).uiLanguages()
                                   << UiLanguage::Chinese;
    QTest::newRow("German first, English second")
        << none << none << QStringList{QStringLiteral("de-DE"), QStringLiteral("en-US")} << UiLanguage::Chinese;
    QTest::newRow("C locale") << none << none << c << UiLanguage::Chinese;
    QTest::newRow("C.UTF-8") << none << none << QStringList{QStringLiteral("C.UTF-8")} << UiLanguage::Chinese;
    QTest::newRow("POSIX") << none << none << QStringList{QStringLiteral("POSIX")} << UiLanguage::Chinese;
    QTest::newRow("POSIX variant of English")
        << none << none << QStringList{QStringLiteral("en-US-u-va-posix")} << UiLanguage::Chinese;
    QTest::newRow("no UI language") << none << none << QStringList{} << UiLanguage::Chinese;
    QTest::newRow("saved Chinese on an English system") << none << zh << english << UiLanguage::Chinese;
    QTest::newRow("saved English in the C locale") << none << en << c << UiLanguage::English;
    QTest::newRow("forced English over saved Chinese") << en << zh << chinese << UiLanguage::English;
    QTest::newRow("forced Chinese over saved English") << zh << en << english << UiLanguage::Chinese;
}

void TestLanguage::choice()
{
    QFETCH(std::optional<UiLanguage>, forced);
    QFETCH(std::optional<UiLanguage>, saved);
    QFETCH(QStringList, system);
    QFETCH(UiLanguage, expected);
    QCOMPARE(uilanguage::choose(forced, saved, system), expected);
}

// The test runs with LC_ALL=POSIX, as scripts and the build environment do.
void TestLanguage::scriptsKeepChinese()
{
    QCOMPARE(uilanguage::choose(std::nullopt, std::nullopt, QLocale::system().uiLanguages()), UiLanguage::Chinese);
}

void TestLanguage::savedChoice()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    using L = std::optional<UiLanguage>;
    QCOMPARE(uilanguage::saved(settings), L());
    uilanguage::save(settings, UiLanguage::English);
    QCOMPARE(QSettings(settings.fileName(), QSettings::IniFormat).value(QStringLiteral("ui/language")),
             QVariant(QStringLiteral("en")));
    QCOMPARE(uilanguage::saved(settings), L(UiLanguage::English));
    uilanguage::save(settings, UiLanguage::Chinese);
    QCOMPARE(uilanguage::saved(settings), L(UiLanguage::Chinese));
    // A value the programs never write counts as no choice; so does an unknown CANBENCH_LANG.
    settings.setValue(QStringLiteral("ui/language"), QStringLiteral("fr"));
    QCOMPARE(uilanguage::saved(settings), L());
    QCOMPARE(uilanguage::fromCode(QStringLiteral("EN")), L());
}

// Missing first: a translator, once installed, stays.
void TestLanguage::translation()
{
    QTemporaryDir empty;
    QVERIFY(!uilanguage::install(UiLanguage::English, empty.path()));
    QVERIFY(uilanguage::install(UiLanguage::Chinese, empty.path()));
    QCOMPARE(QCoreApplication::translate("CANTool", "打开设备"), QStringLiteral("打开设备"));

    QVERIFY(uilanguage::install(UiLanguage::English, QStringLiteral(CANBENCH_TRANSLATIONS_DIR)));
    QCOMPARE(QCoreApplication::translate("CANTool", "打开设备"), QStringLiteral("Open device"));
}

void TestLanguage::menuSavesForTheNextStart()
{
    if (!uilanguage::programSettings()->fileName().contains(QStringLiteral(".qttest")))
        QSKIP("the program settings are the user's own here (the registry), not the test's");
    uilanguage::programSettings()->clear();
    QStringList told;
    QWidget parent;
    QMenu* menu =
        languageMenu(&parent, [&told](const QString& title, const QString& text) { told << title + "|" + text; });
    QCOMPARE(menu->title(), QStringLiteral("语言 / Language"));
    auto* chinese = menu->findChild<QAction*>(QStringLiteral("language_zh"));
    auto* english = menu->findChild<QAction*>(QStringLiteral("language_en"));
    QVERIFY(chinese && english);
    QCOMPARE(chinese->text(), QStringLiteral("中文"));
    QCOMPARE(english->text(), QStringLiteral("English"));
    // This process shows Chinese: no setUp() ran.
    QVERIFY(chinese->isChecked() && !english->isChecked());

    english->trigger();
    QCOMPARE(uilanguage::saved(*uilanguage::programSettings()), std::optional(UiLanguage::English));
    QVERIFY(english->isChecked() && !chinese->isChecked());
    QCOMPARE(told,
             QStringList{QStringLiteral("语言 / Language|语言将在下次启动时切换。\nThe language changes at the "
                                        "next start.")});

    // Back to the language shown: saved, nothing to wait for.
    chinese->trigger();
    QCOMPARE(uilanguage::saved(*uilanguage::programSettings()), std::optional(UiLanguage::Chinese));
    QCOMPARE(told.size(), 1);
    uilanguage::programSettings()->clear();
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
