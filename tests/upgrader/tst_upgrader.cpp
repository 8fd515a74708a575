#include "common/manifest/filedigest.h"
#include "common/manifest/manifest.h"
#include "common/manifest/manifestfile.h"
#include "common/manifest/manifestkeys.h"
#include "tests/support/httptestserver.h"
#include "tests/support/testfiles.h"
#include "tests/support/testpublisher.h"
#include "upgrader/installpaths.h"
#include "upgrader/mainwindow.h"
#include "upgrader/updatesession.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

class TestUpgrader : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void localFilePath_data();
    void localFilePath();
    void noLocalManifest_data();
    void noLocalManifest();
    void publishedManifest_data();
    void publishedManifest();
    void install_data();
    void install();
    void emptyFileListFinishesAtOnce();
    void sessionInstallsOnlyWhenReady();
    void failoverAddressKeptForLaterFiles();
    void digestMismatchOnEveryAddressFails();
    void stalledRequestsTimeOut();
    void unsafeFilePathRefused_data();
    void unsafeFilePathRefused();
    void escapedKeyWithoutToolName();
    void attacksInstallNothing_data();
    void attacksInstallNothing();
    void unsignedModeTakesUnsignedManifest();
    void localCopyWithPublishedMd5Replaced();

public:
    enum class Attack { None, ChangedByte, OtherKey, MissingSignature, Replayed, Expired, CollidingFile };

private:
    void writeLocalManifest(const QJsonArray& urls, const QString& path = "workbench/license2.vex");
    void publish(const QJsonArray& updateFiles, const QJsonArray& fileUrls);
    std::unique_ptr<MainWindow> startIn(const QString& folder,
                                        std::chrono::milliseconds transferTimeout = manifest::kTransferTimeout,
                                        manifest::UpdateTrust trust = testTrust());
    bool waitForHeadline(const QString& text);
    QString headline() const { return m_window->findChild<QLabel*>("label")->text(); }
    QStringList logLines() const;
    QString buttonsEnabled() const;
    QJsonObject installedManifest() const;

    std::unique_ptr<TemporaryWorkingDirectory> m_root;
    std::unique_ptr<HttpTestServer> m_server;
    std::unique_ptr<MainWindow> m_window;
};

Q_DECLARE_METATYPE(TestUpgrader::Attack)

namespace {

const char* const kTool = "canbench";

using manifest::fileRecord;

// The stored manifest with one byte of its text changed, so that it still parses.
QByteArray withOneByteChanged(const QByteArray& stored, const QByteArray& from, const QByteArray& to)
{
    QByteArray plain = manifest::descramble(stored);
    plain.replace(plain.indexOf(from), from.size(), to);
    return manifest::scramble(plain);
}

} // namespace

void TestUpgrader::init()
{
    // root/workbench is the installation; the updater lives in root/workbench/install.
    m_root = std::make_unique<TemporaryWorkingDirectory>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath("workbench/install"));
    m_server = std::make_unique<HttpTestServer>();
    QVERIFY(m_server->listen());
}

void TestUpgrader::cleanup()
{
    m_window.reset();
    m_server.reset();
    m_root.reset();
}

void TestUpgrader::writeLocalManifest(const QJsonArray& urls, const QString& path)
{
    const QJsonObject local{
        {"version", "1.0"}, {"author", "Li Wei"}, {"toolName", kTool}, {"urls", urls}, {"vendorNote", "kept"}};
    QVERIFY(manifest::writeFile(m_root->path() + "/" + path, local));
}

void TestUpgrader::publish(const QJsonArray& updateFiles, const QJsonArray& fileUrls)
{
    const QJsonObject entry{{"version", "2.0"}, {"author", "Zhang"}, {"updateFiles", updateFiles}};
    servePublished(*m_server, "/server2.vex", {{"toolNames", QJsonArray{kTool}}, {"urls", fileUrls}, {kTool, entry}});
}

std::unique_ptr<MainWindow> TestUpgrader::startIn(const QString& folder, std::chrono::milliseconds transferTimeout,
                                                  manifest::UpdateTrust trust)
{
    QDir::setCurrent(m_root->path() + "/" + folder);
    return std::make_unique<MainWindow>(nullptr, transferTimeout, std::move(trust));
}

bool TestUpgrader::waitForHeadline(const QString& text)
{
    return QTest::qWaitFor([&] { return headline() == text; }, 10000);
}

QStringList TestUpgrader::logLines() const
{
    return m_window->findChild<QTextBrowser*>("textBrowser")->toPlainText().split('\n');
}

// "update finished cancel", each shown when enabled.
QString TestUpgrader::buttonsEnabled() const
{
    QStringList enabled;
    for (const char* name : {"btn_update", "btn_finished", "btn_cancel"}) {
        if (m_window->findChild<QPushButton*>(name)->isEnabled())
            enabled.append(QString::fromLatin1(name).mid(4));
    }
    return enabled.join(' ');
}

QJsonObject TestUpgrader::installedManifest() const
{
    return manifest::readFile(m_root->path() + "/workbench/license2.vex").value_or(QJsonObject());
}

void TestUpgrader::localFilePath_data()
{
    QTest::addColumn<QString>("baseDir");
    QTest::addColumn<QString>("serverPath");
    QTest::addColumn<QString>("expected");

    QTest::newRow("file below the top folder") << "." << "/pkg/canbench.bin" << "./canbench.bin";
    QTest::newRow("nested, from install") << ".." << "/pkg/plugins/can/a.dll" << "../plugins/can/a.dll";
    QTest::newRow("parent part") << "." << "/pkg/../outside.txt" << "";
    QTest::newRow("nested parent part") << "." << "/pkg/a/../../outside.txt" << "";
    QTest::newRow("backslash") << "." << "/pkg/..\\outside.txt" << "";
    QTest::newRow("drive letter") << "." << "/pkg/C:/Windows/a.dll" << "";
    QTest::newRow("current-folder part") << "." << "/pkg/./a.txt" << "";
    QTest::newRow("empty part after the top folder") << "." << "/pkg//a.txt" << "./a.txt";
    QTest::newRow("empty middle part") << "." << "/top//dir/file" << "./dir/file";
    QTest::newRow("empty parts, from install") << ".." << "/pkg/plugins//can///a.dll" << "../plugins/can/a.dll";
    QTest::newRow("empty part, then parent part") << "." << "/pkg/a//../outside.txt" << "";
    QTest::newRow("empty parts, no file") << "." << "/pkg//" << "";
    QTest::newRow("folder, no file") << "." << "/pkg/data/" << "";
    QTest::newRow("no top folder") << "." << "/a.txt" << "";
}

void TestUpgrader::localFilePath()
{
    QFETCH(QString, baseDir);
    QFETCH(QString, serverPath);
    QFETCH(QString, expected);
    QCOMPARE(::localFilePath(baseDir, serverPath).value_or(QString()), expected);
    // The path that is logged and compared with the updater's own is the one written.
    if (!expected.isEmpty())
        QCOMPARE(joinedLocalPath(baseDir, serverPath), expected);
}

void TestUpgrader::noLocalManifest_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("parentUnreadable");

    QTest::newRow("from install, none anywhere") << "workbench/install" << false;
    QTest::newRow("from the workbench, none") << "workbench" << false;
    // The upper manifest exists but cannot be read: the one beside the updater is not tried.
    QTest::newRow("upper one unreadable") << "workbench/install" << true;
}

void TestUpgrader::noLocalManifest()
{
    QFETCH(QString, folder);
    QFETCH(bool, parentUnreadable);
    if (parentUnreadable) {
        QVERIFY(QDir().mkpath("workbench/license2.vex"));
        writeLocalManifest({m_server->url("/server2.vex")}, "workbench/install/license2.vex");
    }

    m_window = startIn(folder);

    QCOMPARE(headline(), QStringLiteral("本地更新文件不存在！"));
    QCOMPARE(logLines(), QStringList{"---license is not exist"});
    QCOMPARE(buttonsEnabled(), QStringLiteral("cancel"));
    QCOMPARE(m_window->state(), MainWindow::State::Stopped);
    QVERIFY(!m_window->findChild<QNetworkReply*>());

    m_window->show();
    m_window->findChild<QPushButton*>("btn_cancel")->click();
    QVERIFY(!m_window->isVisible());
}

void TestUpgrader::publishedManifest_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QStringList>("logTail");

    QTest::newRow("first address answers")
        << QStringList{"/server2.vex"} << "请确认更新！" << "update cancel"
        << QStringList{"获取服务器校验...", "获取服务器校验文件成功！", "---checkout success", "new version:2.0"};
    QTest::newRow("second address answers")
        << QStringList{"/missing.vex", "/server2.vex"} << "请确认更新！" << "update cancel"
        << QStringList{"获取服务器校验...",   "获取服务器失败！尝试更换服务器...",
                       "更换服务器...",       "获取服务器校验文件成功！",
                       "---checkout success", "new version:2.0"};
    QTest::newRow("first address unsigned, second answers")
        << QStringList{"/unsigned.vex", "/server2.vex"} << "请确认更新！" << "update cancel"
        << QStringList{"获取服务器校验...", "服务器校验文件缺少签名，已拒绝！", "获取服务器失败！尝试更换服务器...",
                       "更换服务器...",     "获取服务器校验文件成功！",         "---checkout success",
                       "new version:2.0"};
    QTest::newRow("every address fails") << QStringList{"refused", "/garbage.vex"} << "连接服务器失败！" << "cancel"
                                         << QStringList{"获取服务器校验...", "获取服务器失败！尝试更换服务器...",
                                                        "更换服务器...", "获取服务器失败！尝试更换服务器...",
                                                        "获取服务器失败！结束。"};
    QTest::newRow("no addresses") << QStringList{} << "连接服务器失败！" << "cancel"
                                  << QStringList{"获取服务器校验...", "获取服务器失败！尝试更换服务器...",
                                                 "获取服务器失败！结束。"};
    QTest::newRow("tool not published") << QStringList{"/other.vex"} << "更新校验错误！" << "cancel"
                                        << QStringList{"获取服务器校验...", "获取服务器校验文件成功！",
                                                       "---checkout fail"};
}

void TestUpgrader::publishedManifest()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, headline);
    QFETCH(QString, buttons);
    QFETCH(QStringList, logTail);
    QJsonArray urls;
    for (const QString& address : addresses)
        urls.append(address == "refused" ? HttpTestServer::refusedUrl("/server2.vex") : m_server->url(address));
    writeLocalManifest(urls);
    publish({}, {});
    // Signed, so that only its content fails.
    m_server->serve("/garbage.vex", "not a manifest");
    m_server->serve("/garbage.vex.sig", signatureFor("not a manifest"));
    m_server->serve("/unsigned.vex",
                    publishedBytes({{"toolNames", QJsonArray{kTool}}, {kTool, QJsonObject{{"version", "6.6.6"}}}}));
    servePublished(*m_server, "/other.vex", {{"toolNames", QJsonArray{"other"}}});

    m_window = startIn("workbench/install");
    QVERIFY(waitForHeadline(headline));

    QCOMPARE(logLines().mid(0, 2), (QStringList{"---load localLicense success!", "old version:1.0"}));
    QCOMPARE(logLines().mid(2), logTail);
    QCOMPARE(buttonsEnabled(), buttons);
    // The state that "--unattended" follows matches what the buttons offer.
    QCOMPARE(m_window->state(), buttons.contains("update") ? MainWindow::State::Ready : MainWindow::State::Stopped);
    QCOMPARE(m_window->findChild<QLineEdit*>("lnE_installPath")->text(), QStringLiteral("../license2.vex"));
}

void TestUpgrader::install_data()
{
    QTest::addColumn<QString>("folder");

    QTest::newRow("from install") << "workbench/install";
    QTest::newRow("from the workbench") << "workbench";
}

// One run that meets each kind of file: new, nested in new folders, already current,
// shorter than its old copy, and the updater itself.
void TestUpgrader::install()
{
    QFETCH(QString, folder);
    const QString base = m_root->path() + "/workbench/";
    const QByteArray program("new program");
    const QByteArray driver("new driver");
    const QByteArray current("already current");
    const QByteArray shorter("short");
    const QString ownFile = "install/" + manifest::upgraderFileName();
    QVERIFY(putFile(base + "current.txt", current));
    QVERIFY(putFile(base + "shorter.txt", "a much longer old content"));
    QVERIFY(putFile(base + ownFile, "running updater"));
    const QString oldUpgrader = manifest::executableName(QLatin1StringView("Upgrader"));
    const QString oldUpgraderV1 = manifest::executableName(QLatin1StringView("Upgraderv1"));
    QVERIFY(putFile(base + oldUpgrader, "old"));
    QVERIFY(putFile(base + oldUpgraderV1, "old"));
    QVERIFY(putFile(base + "install/Upgraderv2.exe", "old"));
    QVERIFY(putFile(base + "install/keep.txt", "not an updater"));

    writeLocalManifest({m_server->url("/server2.vex")});
    QJsonObject local = installedManifest();
    local.insert("upgraderName", "Upgraderv2.exe");
    QVERIFY(manifest::writeFile(base + "license2.vex", local));

    publish({fileRecord("/pkg/canbench.bin", program), fileRecord("/pkg/" + ownFile, "published updater"),
             fileRecord("/pkg/current.txt", current), fileRecord("/pkg/plugins/can/driver.dll", driver),
             fileRecord("/pkg/shorter.txt", shorter)},
            {m_server->url("/files")});
    m_server->serve("/files/pkg/canbench.bin", program);
    m_server->serve("/files/pkg/plugins/can/driver.dll", driver);
    m_server->serve("/files/pkg/shorter.txt", shorter);
    m_server->serve("/files/pkg/" + ownFile, "published updater");
    m_server->serve("/files/pkg/current.txt", current);

    m_window = startIn(folder);
    QVERIFY(waitForHeadline("请确认更新！"));
    QVERIFY(!QFile::exists(base + oldUpgrader));
    QVERIFY(!QFile::exists(base + oldUpgraderV1));
    QVERIFY(!QFile::exists(base + "install/Upgraderv2.exe"));
    QVERIFY(QFile::exists(base + "install/keep.txt"));

    m_window->findChild<QPushButton*>("btn_update")->click();
    QVERIFY(waitForHeadline("更新完成！"));

    QCOMPARE(m_server->requests(),
             (QStringList{"/server2.vex", "/server2.vex.sig", "/files/pkg/canbench.bin",
                          "/files/pkg/plugins/can/driver.dll", "/files/pkg/shorter.txt"}));
    QCOMPARE(fileContent(base + "canbench.bin"), program);
    QCOMPARE(fileContent(base + "plugins/can/driver.dll"), driver);
    QCOMPARE(fileContent(base + "shorter.txt"), shorter);
    QCOMPARE(fileContent(base + ownFile), QByteArray("running updater"));
    QCOMPARE(logLines().count("已经存在此文件！"), 2);
    QCOMPARE(logLines().count("下载成功！"), 3);
    QVERIFY(logLines().contains("---(2/5)---检查文件:/pkg/" + ownFile));
    QVERIFY(logLines().contains("---(4/5)---下载文件:/pkg/plugins/can/driver.dll"));

    const QJsonObject installed = installedManifest();
    QCOMPARE(installed.value("version").toString(), QStringLiteral("2.0"));
    QCOMPARE(installed.value("author").toString(), QStringLiteral("Zhang"));
    QCOMPARE(installed.value("upgraderName").toString(), manifest::upgraderFileName());
    QCOMPARE(installed.value("vendorNote").toString(), QStringLiteral("kept"));
    QCOMPARE(installed.value("toolName").toString(), QString(kTool));
    QVERIFY(!QFile::exists(base + "install/license2.vex"));

    QCOMPARE(buttonsEnabled(), QStringLiteral("finished"));
    QCOMPARE(m_window->findChild<QProgressBar*>("progressBar")->value(), 100);
    QCOMPARE(m_window->findChild<QLabel*>("total_label")->text(), QStringLiteral("5/5"));
    QCOMPARE(m_window->findChild<QLabel*>("oneFile_label")->text(), QStringLiteral("5/5"));
    QCOMPARE(m_window->findChild<QProgressBar*>("oneFile_progress")->value(), 100);

    m_window->show();
    m_window->findChild<QPushButton*>("btn_finished")->click();
    QVERIFY(!m_window->isVisible());
}

// The session alone, as the unattended mode drives it: an install asked for before the
// published manifest is confirmed is ignored rather than run on an empty file list.
void TestUpgrader::sessionInstallsOnlyWhenReady()
{
    writeLocalManifest({m_server->url("/server2.vex")});
    const QByteArray program("new program");
    publish({fileRecord("/pkg/canbench.bin", program)}, {m_server->url("/files")});
    m_server->serve("/files/pkg/canbench.bin", program);

    QDir::setCurrent(m_root->path() + "/workbench/install");
    UpdateSession session;
    QStringList log;
    connect(&session, &UpdateSession::logLine, &session, [&log](const QString& line) { log.append(line); });
    session.start();
    session.install();
    QCOMPARE(session.state(), UpdateSession::State::Checking);
    QVERIFY(QTest::qWaitFor([&] { return session.state() == UpdateSession::State::Ready; }, 10000));
    QCOMPARE(m_server->requests(), (QStringList{"/server2.vex", "/server2.vex.sig"}));

    session.install();
    QVERIFY(QTest::qWaitFor([&] { return session.state() == UpdateSession::State::Done; }, 10000));
    QCOMPARE(fileContent(m_root->path() + "/workbench/canbench.bin"), program);
    QVERIFY(log.contains("下载成功！"));
}

void TestUpgrader::emptyFileListFinishesAtOnce()
{
    writeLocalManifest({m_server->url("/server2.vex")});
    publish({}, {m_server->url("/files")});
    m_window = startIn("workbench");
    QVERIFY(waitForHeadline("请确认更新！"));

    m_window->findChild<QPushButton*>("btn_update")->click();

    QCOMPARE(headline(), QStringLiteral("更新完成！"));
    QCOMPARE(installedManifest().value("version").toString(), QStringLiteral("2.0"));
    QCOMPARE(m_server->requests(), (QStringList{"/server2.vex", "/server2.vex.sig"}));
}

void TestUpgrader::failoverAddressKeptForLaterFiles()
{
    writeLocalManifest({m_server->url("/server2.vex")});
    publish({fileRecord("/pkg/a.txt", "a"), fileRecord("/pkg/b.txt", "b"), fileRecord("/pkg/c.txt", "c")},
            {m_server->url("/first"), m_server->url("/second")});
    m_server->serve("/first/pkg/b.txt", "b");
    m_server->serve("/first/pkg/c.txt", "c");
    for (const char* name : {"a", "b", "c"})
        m_server->serve(QStringLiteral("/second/pkg/%1.txt").arg(name), name);
    m_window = startIn("workbench");
    QVERIFY(waitForHeadline("请确认更新！"));

    m_window->findChild<QPushButton*>("btn_update")->click();
    QVERIFY(waitForHeadline("更新完成！"));

    QCOMPARE(m_server->requests(),
             (QStringList{"/server2.vex", "/server2.vex.sig", "/first/pkg/a.txt", "/second/pkg/a.txt",
                          "/second/pkg/b.txt", "/second/pkg/c.txt"}));
    QCOMPARE(fileContent("c.txt"), QByteArray("c"));
}

void TestUpgrader::digestMismatchOnEveryAddressFails()
{
    QVERIFY(putFile("workbench/tool.bin", "old tool"));
    writeLocalManifest({m_server->url("/server2.vex")});
    publish({fileRecord("/pkg/tool.bin", "new tool")},
            {m_server->url("/first"), m_server->url("/second"), HttpTestServer::refusedUrl("")});
    m_server->serve("/first/pkg/tool.bin", "tampered tool");
    m_server->serve("/second/pkg/tool.bin", QByteArray());
    m_window = startIn("workbench");
    QVERIFY(waitForHeadline("请确认更新！"));

    m_window->findChild<QPushButton*>("btn_update")->click();
    QVERIFY(waitForHeadline("下载文件失败！"));

    QCOMPARE(m_server->requests(),
             (QStringList{"/server2.vex", "/server2.vex.sig", "/first/pkg/tool.bin", "/second/pkg/tool.bin"}));
    QCOMPARE(logLines().last(), QStringLiteral("下载失败！"));
    QCOMPARE(fileContent(m_root->path() + "/workbench/tool.bin"), QByteArray("old tool"));
    QCOMPARE(installedManifest().value("version").toString(), QStringLiteral("1.0"));
    QCOMPARE(buttonsEnabled(), QStringLiteral("cancel"));
}

// The first manifest address and the first download address take the request and never
// answer: each counts as failed once the time-out has passed, and the next address is used.
void TestUpgrader::stalledRequestsTimeOut()
{
    writeLocalManifest({m_server->url("/stalled.vex"), m_server->url("/server2.vex")});
    publish({fileRecord("/pkg/a.txt", "a")}, {m_server->url("/stalled"), m_server->url("/files")});
    m_server->stall("/stalled.vex");
    m_server->stall("/stalled/pkg/a.txt");
    m_server->serve("/files/pkg/a.txt", "a");
    m_window = startIn("workbench", 1s);
    QVERIFY(waitForHeadline("请确认更新！"));
    QVERIFY(logLines().contains("获取服务器失败！尝试更换服务器..."));

    m_window->findChild<QPushButton*>("btn_update")->click();
    QVERIFY(waitForHeadline("更新完成！"));

    QCOMPARE(
        m_server->requests(),
        (QStringList{"/stalled.vex", "/server2.vex", "/server2.vex.sig", "/stalled/pkg/a.txt", "/files/pkg/a.txt"}));
    QCOMPARE(fileContent("a.txt"), QByteArray("a"));
}

void TestUpgrader::unsafeFilePathRefused_data()
{
    QTest::addColumn<QString>("serverPath");

    QTest::newRow("parent part") << "/pkg/../outside.txt";
    QTest::newRow("nested parent part") << "/pkg/sub/../../outside.txt";
    QTest::newRow("backslash") << "/pkg/..\\outside.txt";
    QTest::newRow("drive letter") << "/pkg/C:/outside.txt";
}

// Every address serves the right bytes, so only the path can stop the write.
void TestUpgrader::unsafeFilePathRefused()
{
    QFETCH(QString, serverPath);
    const QByteArray content("payload");
    writeLocalManifest({m_server->url("/server2.vex")});
    publish({fileRecord(serverPath, content)}, {m_server->url("/first"), m_server->url("/second")});
    m_server->serveEverywhere(content);
    m_window = startIn("workbench");
    QVERIFY(waitForHeadline("请确认更新！"));

    m_window->findChild<QPushButton*>("btn_update")->click();
    QVERIFY(waitForHeadline("下载文件失败！"));

    QCOMPARE(m_server->requests().size(), 4);
    QCOMPARE(logLines().last(), QStringLiteral("下载失败！"));
    QCOMPARE(QDir(m_root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"workbench"});
    QCOMPARE(QDir(m_root->path() + "/workbench").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"install", "license2.vex"}));
    QCOMPARE(QDir(m_root->path() + "/workbench/install").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(installedManifest().value("version").toString(), QStringLiteral("1.0"));
}

// A local manifest without "toolName" and a published one with an escaped key: the check
// goes on instead of crashing.
void TestUpgrader::escapedKeyWithoutToolName()
{
    const QJsonObject local{{"version", "1.0"}, {"urls", QJsonArray{m_server->url("/server2.vex")}}};
    QVERIFY(manifest::writeFile(m_root->path() + "/workbench/license2.vex", local));
    const PublicationDates dates = PublicationDates::current();
    const QByteArray stored =
        manifest::scramble(QStringLiteral(R"({"toolNames": [""], "b\e": {"version": "2.0"},
                                                                    "publishedAt": "%1", "expiresAt": "%2"})")
                               .arg(manifest::timeText(dates.publishedAt), manifest::timeText(dates.expiresAt))
                               .toUtf8());
    m_server->serve("/server2.vex", stored);
    m_server->serve("/server2.vex.sig", signatureFor(stored));
    m_window = startIn("workbench/install");
    QVERIFY(waitForHeadline("请确认更新！"));
    QCOMPARE(logLines().last(), QStringLiteral("new version:"));
}

void TestUpgrader::attacksInstallNothing_data()
{
    QTest::addColumn<Attack>("attack");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reason");

    QTest::newRow("correct signature installs") << Attack::None << "更新完成！" << "";
    QTest::newRow("a changed byte in the manifest")
        << Attack::ChangedByte << "服务器校验文件签名无效，已拒绝！" << "服务器校验文件签名无效，已拒绝！";
    QTest::newRow("signed by another key")
        << Attack::OtherKey << "服务器校验文件签名无效，已拒绝！" << "服务器校验文件签名无效，已拒绝！";
    QTest::newRow("no signature") << Attack::MissingSignature << "服务器校验文件缺少签名，已拒绝！"
                                  << "服务器校验文件缺少签名，已拒绝！";
    QTest::newRow("an old manifest replayed after a newer one")
        << Attack::Replayed << "服务器校验文件比已接受的更旧，已拒绝！" << "服务器校验文件比已接受的更旧，已拒绝！";
    QTest::newRow("an expired manifest") << Attack::Expired << "服务器校验文件已过期，已拒绝！"
                                         << "服务器校验文件已过期，已拒绝！";
    QTest::newRow("a file with the published MD5 and another SHA-256")
        << Attack::CollidingFile << "下载文件失败！" << "文件SHA-256校验失败！";
}

// Each attack on the way from the publisher: nothing changes in the installation, the user
// is told why, and the update never completes. Whatever the attacker serves would install
// but for the check that refuses it.
void TestUpgrader::attacksInstallNothing()
{
    QFETCH(Attack, attack);
    QFETCH(QString, shown);
    QFETCH(QString, reason);
    const QString base = m_root->path() + "/workbench/";
    QVERIFY(putFile(base + "canbench.bin", "canbench 1.0"));
    writeLocalManifest({m_server->url("/server2.vex")});
    // The published file and one with its MD5, of the same length.
    const QByteArray published = md5CollidingBlock(false) + "canbench 2.0";
    const QByteArray crafted = md5CollidingBlock(true) + "canbench 2.0";
    const auto publication = [&](const QString& version, const QByteArray& file) {
        const QJsonObject entry{{"version", version},
                                {"author", "Zhang"},
                                {"updateFiles", QJsonArray{fileRecord("/pkg/canbench.bin", file)}}};
        m_server->serve("/files/pkg/canbench.bin", file);
        return QJsonObject{
            {"toolNames", QJsonArray{kTool}}, {"urls", QJsonArray{m_server->url("/files")}}, {kTool, entry}};
    };
    const QDateTime now = PublicationDates::current().publishedAt;
    const QByteArray attackerFile("attacker's program");

    switch (attack) {
    case Attack::None:
        servePublished(*m_server, "/server2.vex", publication("2.0", published));
        break;
    case Attack::ChangedByte: {
        const QByteArray stored = publishedBytes(publication("2.0", published));
        m_server->serve("/server2.vex", withOneByteChanged(stored, "\"2.0\"", "\"6.0\""));
        m_server->serve("/server2.vex.sig", signatureFor(stored));
        break;
    }
    case Attack::OtherKey: {
        const QByteArray stored = publishedBytes(publication("6.6.6", attackerFile));
        m_server->serve("/server2.vex", stored);
        m_server->serve("/server2.vex.sig", signatureFor(stored, *manifest::SigningKey::generate()));
        break;
    }
    case Attack::MissingSignature:
        m_server->serve("/server2.vex", publishedBytes(publication("6.6.6", attackerFile)));
        break;
    case Attack::Replayed:
        // A run that sees the newer publication and is closed without installing.
        servePublished(*m_server, "/server2.vex", publication("2.0", published));
        m_window = startIn("workbench/install");
        QVERIFY(waitForHeadline("请确认更新！"));
        m_window.reset();
        servePublished(*m_server, "/server2.vex", publication("1.5", "canbench 1.5 with a known fault"),
                       {now.addDays(-1), now.addDays(29)});
        break;
    case Attack::Expired:
        servePublished(*m_server, "/server2.vex", publication("2.0", published), {now.addDays(-31), now.addSecs(-1)});
        break;
    case Attack::CollidingFile:
        servePublished(*m_server, "/server2.vex", publication("2.0", published));
        m_server->serve("/files/pkg/canbench.bin", crafted);
        break;
    }
    const QMap<QString, QByteArray> before = filesBelow(m_root->path());

    m_window = startIn("workbench/install");
    QList<UpdateSession::State> states;
    connect(m_window->findChild<UpdateSession*>(), &UpdateSession::stateChanged, this,
            [&states](UpdateSession::State state) { states.append(state); });
    QVERIFY(QTest::qWaitFor([&] { return !states.isEmpty(); }, 10000));
    if (m_window->state() == MainWindow::State::Ready)
        m_window->findChild<QPushButton*>("btn_update")->click();
    QVERIFY(QTest::qWaitFor([&] {
        return states.contains(UpdateSession::State::Done) || states.contains(UpdateSession::State::Stopped);
    }, 10000));

    QCOMPARE(headline(), shown);
    if (attack == Attack::None) {
        QCOMPARE(fileContent(base + "canbench.bin"), published);
        QCOMPARE(installedManifest().value("version").toString(), QStringLiteral("2.0"));
        return;
    }
    QVERIFY2(logLines().contains(reason), qPrintable(logLines().join('\n')));
    QCOMPARE(m_window->state(), MainWindow::State::Stopped);
    QVERIFY(!states.contains(UpdateSession::State::Done));
    // A refused manifest never lets "更新" be pressed, nor changes a byte.
    QCOMPARE(states.contains(UpdateSession::State::Ready), attack == Attack::CollidingFile);
    QMap<QString, QByteArray> after = filesBelow(m_root->path());
    if (attack == Attack::CollidingFile) {
        // The publication itself is genuine, so its time is recorded; nothing else changes.
        QJsonObject local = installedManifest();
        QVERIFY(local.contains("newestPublishedAt"));
        local.remove("newestPublishedAt");
        QCOMPARE(local, manifest::decode(before.value(base + "license2.vex")));
        after.insert(base + "license2.vex", before.value(base + "license2.vex"));
    }
    QCOMPARE(after, before);
}

// Built for servers that cannot sign: the manifest alone is asked for, taken undated, and
// the user is told that it is not verified.
void TestUpgrader::unsignedModeTakesUnsignedManifest()
{
    writeLocalManifest({m_server->url("/server2.vex")});
    m_server->serve("/server2.vex",
                    manifest::encode({{"toolNames", QJsonArray{kTool}}, {kTool, QJsonObject{{"version", "2.0"}}}}));
    manifest::UpdateTrust trust;
    trust.signaturesRequired = false;

    m_window = startIn("workbench/install", manifest::kTransferTimeout, trust);
    QVERIFY(waitForHeadline("请确认更新！"));

    QCOMPARE(m_server->requests(), QStringList{"/server2.vex"});
    QVERIFY(logLines().contains("注意：此更新未经签名验证，无法确认其来源！"));
    QVERIFY(!installedManifest().contains("newestPublishedAt"));
}

// A local file with the published MD5 but another SHA-256 is not the published file: it is
// downloaded again instead of being taken as current.
void TestUpgrader::localCopyWithPublishedMd5Replaced()
{
    const QByteArray published = md5CollidingBlock(false) + "canbench 2.0";
    QVERIFY(putFile("workbench/canbench.bin", md5CollidingBlock(true) + "canbench 2.0"));
    writeLocalManifest({m_server->url("/server2.vex")});
    publish({fileRecord("/pkg/canbench.bin", published)}, {m_server->url("/files")});
    m_server->serve("/files/pkg/canbench.bin", published);
    m_window = startIn("workbench");
    QVERIFY(waitForHeadline("请确认更新！"));

    m_window->findChild<QPushButton*>("btn_update")->click();
    QVERIFY(waitForHeadline("更新完成！"));

    QCOMPARE(m_server->requests().last(), QStringLiteral("/files/pkg/canbench.bin"));
    QCOMPARE(fileContent("canbench.bin"), published);
}

QTEST_MAIN(TestUpgrader)
#include "tst_upgrader.moc"
