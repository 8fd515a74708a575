#include "canbench/look/messageboxes.h"
#include "canbench/update/updatedialog.h"
#include "canbench/update/vexupdatecheck.h"
#include "common/manifest/manifest.h"
#include "common/manifest/manifestfile.h"
#include "tests/support/httptestserver.h"
#include "tests/support/testfiles.h"
#include "tests/support/testpublisher.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

class TestVexUpdateCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unusableLocalManifest_data();
    void unusableLocalManifest();
    void versionComparison_data();
    void versionComparison();
    void failingAddressesThenServerUrlDocumentOnce();
    void stalledRequestTimesOut_data();
    void stalledRequestTimesOut();
    void serverUrlDocumentFails_data();
    void serverUrlDocumentFails();
    void fallbackRewritesLocalManifest();
    void updateLogSavedAndOpened_data();
    void updateLogSavedAndOpened();
    void failedUpdateLogNotSaved_data();
    void failedUpdateLogNotSaved();
    void startUpgrader_data();
    void startUpgrader();
    void serverUrlDocumentOverTls_data();
    void serverUrlDocumentOverTls();
    void refusedManifestNotOffered_data();
    void refusedManifestNotOffered();
    void unsignedBuildSaysUpdateIsNotVerified();
    void packagedInstallationLeavesTheUpdateToThePackageManager();
    void packagedInstallationWithoutTemplate();

private:
    VexUpdateCheck* startCheck();
    bool waitForReplies(int count);
    UpdateDialog* dialog() const { return m_owner->findChild<UpdateDialog*>(); }
    QPushButton* dialogButton(const char* name) const;

    QTemporaryDir m_certificateDir;
    std::unique_ptr<TemporaryWorkingDirectory> m_directory;
    std::unique_ptr<HttpTestServer> m_server;
    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<QSignalSpy> m_replies;
    UpdateCheckEnvironment m_environment;
    QStringList m_versionTexts;
    QList<QStringList> m_started;
    int m_quits = 0;
    QList<QUrl> m_opened;
    QList<MessageBoxRequest> m_boxes;
};

namespace {

const char* const kTool = "canbench";

QJsonObject localManifest(const QJsonArray& urls)
{
    return {{"version", "1.0"}, {"author", "Li Wei"}, {"toolName", kTool}, {"urls", urls}, {"vendorNote", "kept"}};
}

QJsonObject publishedManifest(const QString& version, const QString& listedTool = kTool)
{
    return {{"toolNames", QJsonArray{"other", listedTool}},
            {"urls", QJsonArray{"http://files.invalid"}},
            {listedTool, QJsonObject{{"version", version}, {"author", "Zhang"}}}};
}

QByteArray serverUrlDocument(const QJsonArray& urls)
{
    return manifest::encode({{"urls", urls}});
}

} // namespace

void TestVexUpdateCheck::initTestCase()
{
    QVERIFY(m_certificateDir.isValid());
    QProcess openssl;
    openssl.setWorkingDirectory(m_certificateDir.path());
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   "key.pem", "-out", "cert.pem", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1"});
    QVERIFY2(openssl.waitForFinished(30000), "the openssl command is needed for the TLS cases");
    QCOMPARE(openssl.exitCode(), 0);
}

void TestVexUpdateCheck::init()
{
    m_directory = std::make_unique<TemporaryWorkingDirectory>();
    QVERIFY(m_directory->isValid());
    m_server = std::make_unique<HttpTestServer>();
    QVERIFY(m_server->listen());
    m_owner = std::make_unique<QWidget>();

    m_versionTexts.clear();
    m_started.clear();
    m_quits = 0;
    m_opened.clear();
    m_boxes.clear();
    setMessageBoxPresenter([this](const MessageBoxRequest& request) {
        m_boxes.append(request);
        return QMessageBox::Ok;
    });

    m_environment.serverUrlDocument = QUrl(m_server->url("/doc.vex"));
    m_environment.trust = testTrust();
    m_environment.defaultLogLink = m_server->url("/default/updateLogs.html");
    m_environment.upgraderPath = "./install/Upgraderv3";
    m_environment.startDetached = [this](const QString& program, const QString& workingDirectory) {
        m_started.append({program, workingDirectory});
        return true;
    };
    m_environment.quit = [this] { ++m_quits; };
    m_environment.openUrl = [this](const QUrl& url) { m_opened.append(url); };
}

void TestVexUpdateCheck::cleanup()
{
    m_replies.reset();
    m_owner.reset();
    m_server.reset();
    m_directory.reset();
    setMessageBoxPresenter({});
}

VexUpdateCheck* TestVexUpdateCheck::startCheck()
{
    auto* check =
        new VexUpdateCheck(m_owner.get(), [this](const QString& text) { m_versionTexts.append(text); }, m_environment);
    // Replies finish from the event loop, so nothing is missed by watching from here.
    m_replies =
        std::make_unique<QSignalSpy>(check->findChild<QNetworkAccessManager*>(), &QNetworkAccessManager::finished);
    return check;
}

bool TestVexUpdateCheck::waitForReplies(int count)
{
    if (!QTest::qWaitFor([&] { return m_replies->count() >= count; }, 10000))
        return false;
    // Long enough for a further request to show up, if one was wrongly sent.
    QTest::qWait(150);
    return m_replies->count() == count;
}

QPushButton* TestVexUpdateCheck::dialogButton(const char* name) const
{
    return dialog() ? dialog()->findChild<QPushButton*>(name) : nullptr;
}

void TestVexUpdateCheck::unusableLocalManifest_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");

    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not scrambled") << QByteArray("{\"version\": \"1.0\"}") << true;
    QTest::newRow("empty object") << manifest::encode({}) << true;
}

void TestVexUpdateCheck::unusableLocalManifest()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    if (present)
        QVERIFY(putFile("license2.vex", content));

    VexUpdateCheck* check = startCheck();

    QCOMPARE(m_versionTexts, QStringList{"update error."});
    QVERIFY(!check->findChild<QNetworkReply*>());
    QCOMPARE(check->aboutText(), QStringLiteral("版本：\n修改人：\n出品方：canbench"));
}

void TestVexUpdateCheck::versionComparison_data()
{
    QTest::addColumn<QString>("publishedVersion");
    QTest::addColumn<QString>("listedTool");
    QTest::addColumn<bool>("offered");

    QTest::newRow("equal") << "1.0" << kTool << false;
    QTest::newRow("newer") << "1.1" << kTool << true;
    QTest::newRow("older") << "0.9" << kTool << true;
    QTest::newRow("only the text differs") << "1.0.0" << kTool << true;
    QTest::newRow("tool not published") << "2.0" << "other-tool" << false;
}

void TestVexUpdateCheck::versionComparison()
{
    QFETCH(QString, publishedVersion);
    QFETCH(QString, listedTool);
    QFETCH(bool, offered);
    QVERIFY(manifest::writeFile("license2.vex", localManifest({m_server->url("/server2.vex")})));
    servePublished(*m_server, "/server2.vex", publishedManifest(publishedVersion, listedTool));

    QTest::ignoreMessage(QtDebugMsg, "now version=1.0");
    QTest::ignoreMessage(QtDebugMsg, "now author=Li Wei");
    QTest::ignoreMessage(QtDebugMsg, "now toolName=canbench");
    VexUpdateCheck* check = startCheck();
    QVERIFY(waitForReplies(2));

    QCOMPARE(m_versionTexts, QStringList{"v1.0"});
    QCOMPARE(check->aboutText(), QStringLiteral("版本：1.0\n修改人：Li Wei\n出品方：canbench"));
    QCOMPARE(dialog() != nullptr, offered);
    if (!offered)
        return;
    QVERIFY(dialog()->isVisible());
    QCOMPARE(dialog()->windowTitle(), QStringLiteral("检查更新"));
    QCOMPARE(dialog()->windowModality(), Qt::ApplicationModal);
    QCOMPARE(dialog()->findChild<QLabel*>()->text(),
             QStringLiteral("发现有新版本更新，是否更新。\n当前版本：1.0\n新版本：") + publishedVersion);

    dialogButton("btn_cancel")->click();
    QVERIFY(!dialog()->isVisible());
    QCOMPARE(m_quits, 0);
}

void TestVexUpdateCheck::failingAddressesThenServerUrlDocumentOnce()
{
    const QString refused = HttpTestServer::refusedUrl("/server2.vex");
    // Signed, so that only its content fails.
    m_server->serve("/garbage.vex", "this is not a manifest");
    m_server->serve("/garbage.vex.sig", signatureFor("this is not a manifest"));
    m_server->serve("/doc.vex", serverUrlDocument({m_server->url("/mirror")}));
    QVERIFY(manifest::writeFile(
        "license2.vex", localManifest({m_server->url("/missing.vex"), refused, m_server->url("/garbage.vex")})));

    startCheck();
    QVERIFY(waitForReplies(6));

    QCOMPARE(m_versionTexts, (QStringList{"v1.0", "net error.", "net error.", "net error.", "net error."}));
    QCOMPARE(m_server->requests(),
             (QStringList{"/missing.vex", "/garbage.vex", "/garbage.vex.sig", "/doc.vex", "/mirror/server2.vex"}));
    QVERIFY(!dialog());
}

void TestVexUpdateCheck::stalledRequestTimesOut_data()
{
    QTest::addColumn<QStringList>("localPaths");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<bool>("offered");

    QTest::addColumn<int>("replies");

    QTest::newRow("published manifest, then the next address")
        << QStringList{"/stalled.vex", "/server2.vex"}
        << QStringList{"/stalled.vex", "/server2.vex", "/server2.vex.sig"} << true << 3;
    QTest::newRow("server-URL document") << QStringList{} << QStringList{"/doc.vex"} << false << 2;
}

// A server that takes the request and never answers counts as a failed fetch once the
// time-out has passed.
void TestVexUpdateCheck::stalledRequestTimesOut()
{
    QFETCH(QStringList, localPaths);
    QFETCH(QStringList, requests);
    QFETCH(bool, offered);
    QFETCH(int, replies);
    m_server->stall("/stalled.vex");
    m_server->stall("/doc.vex");
    servePublished(*m_server, "/server2.vex", publishedManifest("2.0"));
    QJsonArray urls;
    for (const QString& path : localPaths)
        urls.append(m_server->url(path));
    QVERIFY(manifest::writeFile("license2.vex", localManifest(urls)));
    m_environment.transferTimeout = 1s;

    startCheck();
    QVERIFY(waitForReplies(replies));

    QCOMPARE(m_versionTexts, (QStringList{"v1.0", "net error."}));
    QCOMPARE(m_server->requests(), requests);
    QCOMPARE(dialog() != nullptr, offered);
}

void TestVexUpdateCheck::serverUrlDocumentFails_data()
{
    QTest::addColumn<bool>("served");
    QTest::addColumn<QByteArray>("document");

    QTest::newRow("not found") << false << QByteArray();
    QTest::newRow("empty body") << true << QByteArray();
    QTest::newRow("not an object") << true << manifest::scramble("[\"http://a.invalid\"]");
    QTest::newRow("no addresses") << true << serverUrlDocument({});
    QTest::newRow("first address not a text") << true << serverUrlDocument({7, "http://a.invalid"});
}

// An empty local address list goes straight to the server-URL document; when that gives
// no address the check ends and the local manifest stays as it was.
void TestVexUpdateCheck::serverUrlDocumentFails()
{
    QFETCH(bool, served);
    QFETCH(QByteArray, document);
    if (served)
        m_server->serve("/doc.vex", document);
    QVERIFY(manifest::writeFile("license2.vex", localManifest({})));
    const QByteArray before = fileContent("license2.vex");

    startCheck();
    QVERIFY(waitForReplies(2));

    QCOMPARE(m_versionTexts, (QStringList{"v1.0", "net error."}));
    QCOMPARE(m_server->requests(), QStringList{"/doc.vex"});
    QCOMPARE(fileContent("license2.vex"), before);
}

void TestVexUpdateCheck::fallbackRewritesLocalManifest()
{
    QJsonObject local = localManifest({HttpTestServer::refusedUrl("/server2.vex")});
    local.insert("logLink", m_server->url("/old/updateLogs.html"));
    QVERIFY(manifest::writeFile("license2.vex", local));
    const QString base = m_server->url("/mirror");
    m_server->serve("/doc.vex", serverUrlDocument({base, "http://second.invalid"}));
    servePublished(*m_server, "/mirror/server2.vex", publishedManifest("2.0"));

    startCheck();
    QVERIFY(waitForReplies(4));
    QVERIFY(dialog() && dialog()->isVisible());

    const QJsonObject rewritten = manifest::readFile("license2.vex").value();
    QCOMPARE(rewritten.value("urls").toArray(), (QJsonArray{base + "/server2.vex", "http://second.invalid"}));
    QCOMPARE(rewritten.value("logLink").toString(), base + "/updateLogs.html");
    QCOMPARE(rewritten.value("version").toString(), QStringLiteral("1.0"));
    QCOMPARE(rewritten.value("vendorNote").toString(), QStringLiteral("kept"));

    // This run still asks the log address it started with.
    dialogButton("btn_showLog")->click();
    QVERIFY(waitForReplies(5));
    QCOMPARE(m_server->requests().last(), QStringLiteral("/old/updateLogs.html"));
}

void TestVexUpdateCheck::updateLogSavedAndOpened_data()
{
    QTest::addColumn<bool>("withLogLink");
    QTest::addColumn<QString>("expectedPath");

    QTest::newRow("manifest's log link") << true << "/notes/updateLogs.html";
    QTest::newRow("no log link: default") << false << "/default/updateLogs.html";
}

void TestVexUpdateCheck::updateLogSavedAndOpened()
{
    QFETCH(bool, withLogLink);
    QFETCH(QString, expectedPath);
    QJsonObject local = localManifest({m_server->url("/server2.vex")});
    if (withLogLink)
        local.insert("logLink", m_server->url("/notes/updateLogs.html"));
    QVERIFY(manifest::writeFile("license2.vex", local));
    QVERIFY(putFile("updateLogs.html", QByteArray(4000, 'x')));
    servePublished(*m_server, "/server2.vex", publishedManifest("2.0"));
    m_server->serve(expectedPath, "<p>new</p>");

    startCheck();
    QVERIFY(waitForReplies(2));
    dialogButton("btn_showLog")->click();
    dialogButton("btn_showLog")->click();
    QVERIFY(waitForReplies(4));

    QCOMPARE(m_server->requests().mid(2), (QStringList{expectedPath, expectedPath}));
    QCOMPARE(fileContent("updateLogs.html"), QByteArray("<p>new</p>"));
    const QUrl localLog = QUrl::fromLocalFile(QDir::current().absoluteFilePath("updateLogs.html"));
    QCOMPARE(m_opened, (QList<QUrl>{localLog, localLog}));
    QVERIFY(dialog()->isVisible());
}

void TestVexUpdateCheck::failedUpdateLogNotSaved_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("refused") << 0 << QByteArray();
    QTest::newRow("not found") << 404 << QByteArray();
    QTest::newRow("server error with a page") << 500 << QByteArray("<h1>Internal Server Error</h1>");
}

// A failed request leaves no page behind and opens nothing.
void TestVexUpdateCheck::failedUpdateLogNotSaved()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QJsonObject local = localManifest({m_server->url("/server2.vex")});
    local.insert("logLink",
                 status == 0 ? HttpTestServer::refusedUrl("/updateLogs.html")
                             : m_server->url("/notes/updateLogs.html"));
    QVERIFY(manifest::writeFile("license2.vex", local));
    servePublished(*m_server, "/server2.vex", publishedManifest("2.0"));
    if (status != 0)
        m_server->serve("/notes/updateLogs.html", body, status);

    startCheck();
    QVERIFY(waitForReplies(2));
    dialogButton("btn_showLog")->click();
    QVERIFY(waitForReplies(3));

    QVERIFY(!QFile::exists("updateLogs.html"));
    QCOMPARE(m_opened, QList<QUrl>());
    QVERIFY(dialog()->isVisible());
}

void TestVexUpdateCheck::startUpgrader_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<bool>("quits");

    QTest::newRow("present") << true << true << true;
    QTest::newRow("absent") << false << true << false;
    QTest::newRow("present but does not start") << true << false << false;
}

void TestVexUpdateCheck::startUpgrader()
{
    QFETCH(bool, present);
    QFETCH(bool, starts);
    QFETCH(bool, quits);
    if (present)
        QVERIFY(putFile("install/Upgraderv3", "#!/bin/sh\n"));
    m_environment.startDetached = [this, starts](const QString& program, const QString& workingDirectory) {
        m_started.append({program, workingDirectory});
        return starts;
    };
    QVERIFY(manifest::writeFile("license2.vex", localManifest({m_server->url("/server2.vex")})));
    servePublished(*m_server, "/server2.vex", publishedManifest("2.0"));
    startCheck();
    QVERIFY(waitForReplies(2));

    dialogButton("btn_update")->click();

    const QList<QStringList> expectedStart{{"./install/Upgraderv3", QDir::currentPath()}};
    QCOMPARE(m_started, present ? expectedStart : QList<QStringList>());
    QCOMPARE(m_quits, quits ? 1 : 0);
    QCOMPARE(m_boxes.size(), quits ? 0 : 1);
    if (quits)
        return;
    QCOMPARE(m_boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(m_boxes[0].parent, m_owner.get());
    QCOMPARE(m_boxes[0].title, QStringLiteral("警告"));
    QCOMPARE(m_boxes[0].text, QStringLiteral("未找到更新程序！"));
    QVERIFY(!dialog()->isVisible());
}

void TestVexUpdateCheck::serverUrlDocumentOverTls_data()
{
    QTest::addColumn<bool>("trusted");

    QTest::newRow("self-signed, not trusted") << false;
    QTest::newRow("self-signed, trusted") << true;
}

// The server-URL document decides where updates come from: a certificate that does not
// verify must count as a failed fetch.
void TestVexUpdateCheck::serverUrlDocumentOverTls()
{
    QFETCH(bool, trusted);
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_certificateDir.filePath("cert.pem"));
    QCOMPARE(certificates.size(), 1);
    QSslKey key(fileContent(m_certificateDir.filePath("key.pem")), QSsl::Ec);
    QVERIFY(!key.isNull());

    HttpTestServer tlsServer;
    QVERIFY(tlsServer.listenTls(certificates[0], key));
    tlsServer.serve("/doc.vex", serverUrlDocument({m_server->url("/mirror")}));
    m_environment.serverUrlDocument = QUrl(tlsServer.url("/doc.vex"));
    QVERIFY(manifest::writeFile("license2.vex", localManifest({})));
    const QByteArray before = fileContent("license2.vex");

    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        QSslConfiguration configuration = original;
        configuration.addCaCertificate(certificates[0]);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    startCheck();
    const bool replied = waitForReplies(trusted ? 3 : 2);
    QSslConfiguration::setDefaultConfiguration(original);
    QVERIFY(replied);

    QCOMPARE(tlsServer.requests(), trusted ? QStringList{"/doc.vex"} : QStringList());
    QCOMPARE(m_server->requests(), trusted ? QStringList{"/mirror/server2.vex"} : QStringList());
    QCOMPARE(fileContent("license2.vex") != before, trusted);
}

void TestVexUpdateCheck::refusedManifestNotOffered_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a changed byte in the manifest") << "changed byte" << "signature not made by the trusted key";
    QTest::newRow("signed by another key") << "other key" << "signature not made by the trusted key";
    QTest::newRow("no signature") << "no signature" << "no signature";
    QTest::newRow("an old manifest replayed after a newer one")
        << "replayed" << "published before the newest publication accepted";
    QTest::newRow("an expired manifest") << "expired" << "expired";
}

// The first address serves what an attacker can, with a version of the attacker's choice;
// the second the genuine publication. Only the genuine version is offered.
void TestVexUpdateCheck::refusedManifestNotOffered()
{
    QFETCH(QString, attack);
    QFETCH(QString, reason);
    QVERIFY(manifest::writeFile("license2.vex",
                                localManifest({m_server->url("/server2.vex"), m_server->url("/genuine/server2.vex")})));
    servePublished(*m_server, "/genuine/server2.vex", publishedManifest("3.0"));
    const QDateTime now = PublicationDates::current().publishedAt;
    const QByteArray stored = publishedBytes(publishedManifest("6.6.6"));
    if (attack == "changed byte") {
        QByteArray changed = manifest::descramble(stored);
        changed.replace("6.6.6", "6.6.7");
        m_server->serve("/server2.vex", manifest::scramble(changed));
        m_server->serve("/server2.vex.sig", signatureFor(stored));
    } else if (attack == "other key") {
        m_server->serve("/server2.vex", stored);
        m_server->serve("/server2.vex.sig", signatureFor(stored, *manifest::SigningKey::generate()));
    } else if (attack == "no signature") {
        m_server->serve("/server2.vex", stored);
    } else if (attack == "replayed") {
        // An earlier start saw a newer publication of the installed version.
        servePublished(*m_server, "/server2.vex", publishedManifest("1.0"));
        startCheck();
        QVERIFY(waitForReplies(2));
        QVERIFY(!dialog());
        servePublished(*m_server, "/server2.vex", publishedManifest("0.9"), {now.addDays(-1), now.addDays(29)});
    } else if (attack == "expired") {
        servePublished(*m_server, "/server2.vex", publishedManifest("6.6.6"), {now.addDays(-31), now.addSecs(-1)});
    }
    m_versionTexts.clear();
    m_server->clearRequests();

    QTest::ignoreMessage(QtWarningMsg, qPrintable("published manifest refused: " + reason));
    startCheck();
    QVERIFY(waitForReplies(4));

    QCOMPARE(m_versionTexts, (QStringList{"v1.0", "net error."}));
    QCOMPARE(m_server->requests(),
             (QStringList{"/server2.vex", "/server2.vex.sig", "/genuine/server2.vex", "/genuine/server2.vex.sig"}));
    QVERIFY(dialog() && dialog()->isVisible());
    QCOMPARE(dialog()->findChild<QLabel*>()->text(),
             QStringLiteral("发现有新版本更新，是否更新。\n当前版本：1.0\n新版本：3.0"));
}

// Built for servers that cannot sign: no signature is asked for, the undated manifest is
// taken, and the dialog says plainly that the update is not verified.
void TestVexUpdateCheck::unsignedBuildSaysUpdateIsNotVerified()
{
    QVERIFY(manifest::writeFile("license2.vex", localManifest({m_server->url("/server2.vex")})));
    m_server->serve("/server2.vex", manifest::encode(publishedManifest("2.0")));
    m_environment.trust.signaturesRequired = false;

    startCheck();
    QVERIFY(waitForReplies(1));

    QCOMPARE(m_server->requests(), QStringList{"/server2.vex"});
    QVERIFY(dialog() && dialog()->isVisible());
    QCOMPARE(
        dialog()->findChild<QLabel*>()->text(),
        QStringLiteral(
            "发现有新版本更新，是否更新。\n当前版本：1.0\n新版本：2.0\n注意：此更新未经签名验证，无法确认其来源！"));
}

// A packaged installation: the template in the package's data folder, the user's files in
// a data folder of their own, and an updater that must not run even where one is found.
void TestVexUpdateCheck::packagedInstallationLeavesTheUpdateToThePackageManager()
{
    QVERIFY(putFile("share/license2.vex.template", manifest::encode(localManifest({m_server->url("/server2.vex")}))));
    QVERIFY(putFile("install/Upgraderv3", "#!/bin/sh\n"));
    m_environment.manifestTemplatePath = "share/license2.vex.template";
    m_environment.localManifestPath = "home/canbench/license2.vex";
    m_environment.localLogPath = "home/canbench/updateLogs.html";
    m_environment.packageManaged = true;
    const QByteArray packaged = fileContent("share/license2.vex.template");
    servePublished(*m_server, "/server2.vex", publishedManifest("2.0"));
    m_server->serve("/default/updateLogs.html", "<p>new</p>");

    startCheck();
    QVERIFY(waitForReplies(2));

    QCOMPARE(m_versionTexts, QStringList{"v1.0"});
    QVERIFY(dialog() && dialog()->isVisible());
    QCOMPARE(dialog()->findChild<QLabel*>()->text(),
             QStringLiteral("发现有新版本更新，请通过系统的软件包管理器安装。\n当前版本：1.0\n新版本：2.0"));
    QVERIFY(!dialogButton("btn_update"));
    QCOMPARE(dialogButton("btn_cancel")->text(), QStringLiteral("确定"));

    // The accepted publication is recorded in the user's copy; the package's files stay as
    // they are, and the log page goes to the user's folder too.
    QVERIFY(manifest::readFile("home/canbench/license2.vex").value().contains("newestPublishedAt"));
    QCOMPARE(fileContent("share/license2.vex.template"), packaged);
    dialogButton("btn_showLog")->click();
    QVERIFY(waitForReplies(3));
    QCOMPARE(fileContent("home/canbench/updateLogs.html"), QByteArray("<p>new</p>"));
    QCOMPARE(m_opened,
             QList<QUrl>{QUrl::fromLocalFile(QDir::current().absoluteFilePath("home/canbench/updateLogs.html"))});
    QVERIFY(!QFile::exists("updateLogs.html"));

    dialogButton("btn_cancel")->click();
    QVERIFY(!dialog()->isVisible());
    QCOMPARE(m_started, QList<QStringList>());
    QCOMPARE(m_quits, 0);
}

void TestVexUpdateCheck::packagedInstallationWithoutTemplate()
{
    m_environment.manifestTemplatePath = "share/license2.vex.template";
    m_environment.localManifestPath = "home/canbench/license2.vex";
    m_environment.packageManaged = true;

    QTest::ignoreMessage(QtWarningMsg, "cannot make home/canbench/license2.vex from share/license2.vex.template");
    VexUpdateCheck* check = startCheck();

    QCOMPARE(m_versionTexts, QStringList{"update error."});
    QVERIFY(!check->findChild<QNetworkReply*>());
    QVERIFY(!QFile::exists("home/canbench/license2.vex"));
}

QTEST_MAIN(TestVexUpdateCheck)
#include "tst_vexupdatecheck.moc"
