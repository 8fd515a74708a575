#include "tools/installhelper/desktopentry.h"
#include "tools/installhelper/installmanifest.h"

#include <QJsonArray>
#include <QTest>

class TestInstallHelper : public QObject {
    Q_OBJECT

private slots:
    void execArgument_data();
    void execArgument();
    void entryForInstallDir();
    void entryWithOtherCommand();
    void entryForSystemInstallation();
    void manifestKeepsUnknownKeys();
};

void TestInstallHelper::execArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/opt/canbench/canbench" << R"("/opt/canbench/canbench")";
    QTest::newRow("blank") << "/home/li wei/canbench" << R"("/home/li wei/canbench")";
    // Quoting escapes a double quote, backtick and dollar; the string level doubles the
    // backslash that quoting added.
    QTest::newRow("double quote") << R"(/a"b)" << R"("/a\\"b")";
    QTest::newRow("backtick") << "/a`b" << R"("/a\\`b")";
    QTest::newRow("dollar") << "/a$HOME" << R"("/a\\$HOME")";
    QTest::newRow("backslash") << R"(/a\b)" << R"("/a\\\\b")";
    QTest::newRow("percent") << "/100%/x" << R"("/100%%/x")";
    QTest::newRow("newline") << "/a\nb" << R"("/a\nb")";
}

void TestInstallHelper::execArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QCOMPARE(::execArgument(argument), expected);
}

void TestInstallHelper::entryForInstallDir()
{
    const QStringList lines = desktopEntry({"/home/li wei/CAN tools", {}, false}).split('\n');
    QCOMPARE(lines.first(), "[Desktop Entry]");
    for (const char* line :
         {"Type=Application", R"(Exec="/home/li wei/CAN tools/canbench")", "TryExec=/home/li wei/CAN tools/canbench",
          "Path=/home/li wei/CAN tools", "Icon=/home/li wei/CAN tools/canbench.png", "Terminal=false"})
        QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
}

void TestInstallHelper::entryWithOtherCommand()
{
    const QStringList lines = desktopEntry({R"(C:\odd\dir)", {"/src/dev", "start", "/opt/cb"}, true}).split('\n');
    QVERIFY(lines.contains(R"(Exec="/src/dev" "start" "/opt/cb")"));
    QVERIFY(lines.contains(R"(Path=C:\\odd\\dir)"));
    QVERIFY(lines.contains("Terminal=true"));
}

// Started from PATH in the user's own working directory; the icon comes from the theme.
void TestInstallHelper::entryForSystemInstallation()
{
    const QStringList lines = desktopEntry({}).split('\n');
    for (const char* line : {"Type=Application", R"(Exec="canbench")", "TryExec=canbench", "Icon=canbench"})
        QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
    for (const QString& line : lines)
        QVERIFY2(!line.startsWith("Path="), qPrintable(line));
}

void TestInstallHelper::manifestKeepsUnknownKeys()
{
    const QJsonObject existing{{"version", "0.0.1"},
                               {"author", "old"},
                               {"urls", QJsonArray{"http://old"}},
                               {"logLink", "http://learned/updateLogs.html"},
                               {"upgraderName", "Upgraderv3"}};
    const QJsonObject written =
        installManifest(existing, {"1.2.0", "Team", "canbench", {"http://a/server2.vex", "http://b/server2.vex"}});
    const QJsonObject expected{{"version", "1.2.0"},
                               {"author", "Team"},
                               {"toolName", "canbench"},
                               {"urls", QJsonArray{"http://a/server2.vex", "http://b/server2.vex"}},
                               {"logLink", "http://learned/updateLogs.html"},
                               {"upgraderName", "Upgraderv3"}};
    QCOMPARE(written, expected);
}

QTEST_GUILESS_MAIN(TestInstallHelper)
#include "tst_installhelper.moc"
