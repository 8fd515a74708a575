// Installs the build into a temporary folder, starts the installed workbench there, updates
// the installation with the real updater against a local server, from a publication made
// with the publishing tool, and starts the new version.

#include "common/manifest/manifest.h"
#include "common/manifest/manifestfile.h"
#include "common/manifest/publication.h"
#include "tests/support/httptestserver.h"
#include "tests/support/testfiles.h"
#include "tests/support/testpublisher.h"
#include "tests/support/virtualbus.h"

#include <QCanBusFrame>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestInstallation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void startingManifest();
    void desktopEntry();
    void workbenchReadsItsManifest();
    void workbenchChecksTheBus();
    void updateRefused_data();
    void updateRefused();
    void updateInstallsPublishedVersion();

private:
    QString installed(const QString& relativePath) const { return m_prefix + '/' + relativePath; }
    void pointManifestAtServer();
    // Runs the publishing tool; its output goes to the test's log.
    bool runPublishTool(const QStringList& arguments);
    // Publishes folder/TOP with the tool into folder/out and serves the manifest, its
    // signature and the files.
    bool publishFolder(const QString& folder, const QString& key);
    // Runs the installed updater unattended from the installation folder, in language ("zh"
    // or "en"), and returns its exit code (-1 when it did not end normally); its log goes to
    // log.
    int runUpgrader(QByteArray* log, const QString& language = QStringLiteral("zh"));
    // Starts the installed workbench in its folder and returns its log once a line ends with
    // `line`, or everything it wrote when none did.
    QString workbenchLogUntil(const QString& line);

    QTemporaryDir m_root;
    QString m_prefix;
    HttpTestServer m_server;
};

namespace {

const QString kProgram = QStringLiteral(CANBENCH_PROGRAM);
const QString kLibrary = QStringLiteral(CANBENCH_LIBRARY);
const QString kUpgrader = QStringLiteral("install/" CANBENCH_UPGRADER);
const QString kNewVersion = QStringLiteral("9.9.9");

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The installed programs must find their libraries on their own.
    environment.remove("LD_LIBRARY_PATH");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_FORCE_STDERR_LOGGING", "1");
    environment.insert("QT_LOGGING_RULES", "canbench.*.debug=true");
    // The texts that the checks read, whatever language the user chose.
    environment.insert("CANBENCH_LANG", "zh");
    return environment;
}

bool isExecutable(const QString& path)
{
    return QFileInfo(path).permissions().testFlag(QFile::ExeOwner);
}

} // namespace

void TestInstallation::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(m_server.listen());
    // A blank in the path, as in many users' folders.
    m_prefix = m_root.path() + "/CAN tools/canbench";
    // Installing over an older installation keeps what the installer does not own.
    QVERIFY(QDir().mkpath(m_prefix));
    QVERIFY(manifest::writeFile(installed("license2.vex"),
                                {{"version", "0.0.1"}, {"upgraderName", "Upgraderv3"}, {"vendorNote", "kept"}}));

    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DESTDIR");
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(CANBENCH_CMAKE, {"--install", CANBENCH_BUILD_DIR, "--prefix", m_prefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());
}

void TestInstallation::layout_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::newRow("workbench") << kProgram << true;
    QTest::newRow("adapter library") << kLibrary << false;
    QTest::newRow("updater") << kUpgrader << true;
    QTest::newRow("combo arrow") << "image/downarrow.png" << false;
    QTest::newRow("demo DBC") << "dbc/demo.dbc" << false;
    QTest::newRow("English translation") << "translations/canbench_en.qm" << false;
    QTest::newRow("manifest") << "license2.vex" << false;
#ifndef Q_OS_WIN
    QTest::newRow("desktop entry") << "canbench.desktop" << false;
    QTest::newRow("icon") << "canbench.png" << false;
#endif
}

void TestInstallation::layout()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(path));
    if (executable)
        QVERIFY(isExecutable(installed(path)));
}

void TestInstallation::startingManifest()
{
    const QJsonObject local = manifest::readFile(installed("license2.vex")).value_or(QJsonObject());
    const QJsonObject expected{{"version", CANBENCH_VERSION},
                               {"author", CANBENCH_AUTHOR},
                               {"toolName", "canbench"},
                               {"urls", QJsonArray::fromStringList(QString(CANBENCH_MANIFEST_URLS).split(';'))},
                               {"upgraderName", "Upgraderv3"},
                               {"vendorNote", "kept"}};
    QCOMPARE(local, expected);
}

void TestInstallation::desktopEntry()
{
#ifdef Q_OS_WIN
    QSKIP("no desktop entry on Windows");
#endif
    const QStringList lines = QString::fromUtf8(fileContent(installed("canbench.desktop"))).split('\n');
    QVERIFY(lines.contains("Exec=\"" + installed(kProgram) + '"'));
    QVERIFY(lines.contains("Path=" + m_prefix));
    QVERIFY(lines.contains("Icon=" + installed("canbench.png")));
}

void TestInstallation::pointManifestAtServer()
{
    // What the workbench itself does after a server-URL fallback; keeps every test local.
    QJsonObject local = manifest::readFile(installed("license2.vex")).value_or(QJsonObject());
    local.insert("urls", QJsonArray{m_server.url("/server2.vex")});
    QVERIFY(manifest::writeFile(installed("license2.vex"), local));
}

QString TestInstallation::workbenchLogUntil(const QString& line)
{
    QProcess workbench;
    workbench.setProcessEnvironment(programEnvironment());
    workbench.setProcessChannelMode(QProcess::MergedChannels);
    workbench.setWorkingDirectory(m_prefix);
    workbench.start(installed(kProgram), {});
    QString log;
    const auto sawLine = [&] {
        log += QString::fromUtf8(workbench.readAll());
        return log.contains(line + '\n');
    };
    // The event loop runs meanwhile, so the local server answers the workbench.
    (void)QTest::qWaitFor([&] { return sawLine() || workbench.state() == QProcess::NotRunning; }, 30000);
    workbench.kill();
    workbench.waitForFinished();
    log += QString::fromUtf8(workbench.readAll());
    return log;
}

void TestInstallation::workbenchReadsItsManifest()
{
    pointManifestAtServer();
    servePublished(m_server, "/server2.vex",
                   {{"toolNames", QJsonArray{"canbench"}}, {"canbench", QJsonObject{{"version", CANBENCH_VERSION}}}});
    // Its reply handler runs only after it read the manifest and asked the address it names.
    const QString log = workbenchLogUntil("----NetUpdateCheck");
    QVERIFY2(log.contains("now version=" CANBENCH_VERSION "\n"), qPrintable(log));
    QVERIFY2(log.contains("now author=" CANBENCH_AUTHOR "\n"), qPrintable(log));
    QVERIFY2(log.contains("now toolName=canbench\n"), qPrintable(log));
    QStringList requests{"/server2.vex"};
    if (manifest::UpdateTrust::builtIn().signaturesRequired)
        requests.append("/server2.vex.sig");
    QCOMPARE(m_server.requests(), requests);
}

// Started with --check-bus, the installed workbench opens the emulated adapter on the bus,
// reports the frames it received and ends with exit code 0.
void TestInstallation::workbenchChecksTheBus()
{
    VirtualBus bus;
    QVERIFY(bus.setUp());
    std::unique_ptr<QCanBusDevice> peer = bus.peer(0);
    QVERIFY(peer);
    QTimer sender;
    connect(&sender, &QTimer::timeout, [&peer] { peer->writeFrame(QCanBusFrame(0x7DF, "\x02\x01\x0C")); });
    sender.start(20);

    QProcess workbench;
    workbench.setProcessEnvironment(programEnvironment());
    workbench.setWorkingDirectory(m_prefix);
    workbench.start(installed(kProgram), {"--check-bus"});
    // The event loop runs meanwhile, so the peer keeps sending.
    QVERIFY(QTest::qWaitFor([&] { return workbench.state() == QProcess::NotRunning; }, 30000));

    const QString report = QString::fromUtf8(workbench.readAllStandardOutput());
    QVERIFY2(workbench.exitStatus() == QProcess::NormalExit && workbench.exitCode() == 0,
             qPrintable(report + workbench.readAllStandardError()));
    QVERIFY2(QRegularExpression("^bus check: [1-9][0-9]* frames received$", QRegularExpression::MultilineOption)
                 .match(report)
                 .hasMatch(),
             qPrintable(report));
}

bool TestInstallation::runPublishTool(const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(CANBENCH_PUBLISH_TOOL, arguments);
    const bool ended = tool.waitForFinished(30000);
    qInfo().noquote() << "canbench-publish" << arguments.first() << ":" << tool.readAll().trimmed();
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool TestInstallation::publishFolder(const QString& folder, const QString& key)
{
    const QString top = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    if (!QDir().mkpath(folder + "/out")
        || !runPublishTool({"publish", "--key", key, "--folder", folder + '/' + top, "--tool", "canbench", "--version",
                            kNewVersion, "--author", "Test Author", "--url", m_server.url("/files"), "--expires", "30",
                            "--out", folder + "/out"}))
        return false;
    m_server.serve("/server2.vex", fileContent(folder + "/out/server2.vex"));
    m_server.serve("/server2.vex.sig", fileContent(folder + "/out/server2.vex.sig"));
    QDirIterator it(folder + '/' + top, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        m_server.serve("/files/" + QDir(folder).relativeFilePath(path), fileContent(path));
    }
    return true;
}

int TestInstallation::runUpgrader(QByteArray* log, const QString& language)
{
    // Started as the workbench starts it: from the installation directory.
    QProcess upgrader;
    QProcessEnvironment environment = programEnvironment();
    environment.insert("CANBENCH_LANG", language);
    upgrader.setProcessEnvironment(environment);
    upgrader.setProcessChannelMode(QProcess::MergedChannels);
    upgrader.setWorkingDirectory(m_prefix);
    upgrader.start("./" + kUpgrader, {"--unattended"});
    // The event loop runs meanwhile, so the local server answers the updater.
    const bool ended = QTest::qWaitFor([&] { return upgrader.state() == QProcess::NotRunning; }, 60000);
    *log = upgrader.readAll();
    return ended && upgrader.exitStatus() == QProcess::NormalExit ? upgrader.exitCode() : -1;
}

void TestInstallation::updateRefused_data()
{
    QTest::addColumn<bool>("otherKey");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("reason");

    QTest::newRow("published with another key") << true << "zh" << "服务器校验文件签名无效，已拒绝！";
    QTest::newRow("expired") << false << "zh" << "服务器校验文件已过期，已拒绝！";
    // The updater in install/ finds the translation of the installation folder.
    QTest::newRow("expired, in English") << false << "en" << "The server's manifest has expired; refused!";
}

// The installed updater verifies with the key built into it: a publication it cannot trust
// changes nothing, and it ends as stopped.
void TestInstallation::updateRefused()
{
    if (!buildTrustsTestKey())
        QSKIP("the programs of this build do not verify with the test key (a Debug build does)");
    QFETCH(bool, otherKey);
    QFETCH(QString, language);
    QFETCH(QString, reason);
    pointManifestAtServer();
    QTemporaryDir publication;
    QVERIFY(putFile(publication.filePath("canbench-next/" + kProgram), "not the workbench"));
    if (otherKey) {
        QVERIFY(runPublishTool({"keygen", "--key", publication.filePath("other")}));
        QVERIFY(publishFolder(publication.path(), publication.filePath("other")));
    } else {
        const QDateTime now = PublicationDates::current().publishedAt;
        QVERIFY(publishFolder(publication.path(), testKeyPath()));
        // Published no earlier than what the workbench accepted before, so that only the
        // expiry refuses it.
        const QJsonObject published = manifest::decode(fileContent(publication.filePath("out/server2.vex")));
        servePublished(m_server, "/server2.vex", published, {now, now.addSecs(-1)});
    }
    const QMap<QString, QByteArray> before = filesBelow(m_prefix);

    QByteArray log;
    QCOMPARE(runUpgrader(&log, language), 1);

    QVERIFY2(QString::fromUtf8(log).split('\n').contains(reason), log.constData());
    QCOMPARE(filesBelow(m_prefix), before);
}

void TestInstallation::updateInstallsPublishedVersion()
{
    if (!buildTrustsTestKey())
        QSKIP("the programs of this build do not verify with the test key (a Debug build does)");
    pointManifestAtServer();
    m_server.clearRequests();
    const QByteArray oldUpgrader = fileContent(installed(kUpgrader));
    // Trailing bytes leave the program runnable and give it a new digest.
    const QByteArray newProgram = fileContent(installed(kProgram)) + "\ncanbench next\n";
    const QByteArray newArrow = fileContent(CANBENCH_SOURCE_DIR "/canbench/look/resources/image/startTool.png");
    const QByteArray notes = "canbench next: faster tables\n";
    const QByteArray script = "#!/bin/sh\necho canbench next\n";
    QVERIFY(!newProgram.isEmpty() && !newArrow.isEmpty() && !oldUpgrader.isEmpty());

    struct Published {
        QString path;
        QByteArray bytes;
    };
    const QList<Published> files{
        {kProgram, newProgram},
        {kLibrary, fileContent(installed(kLibrary))}, // unchanged: not downloaded
        {"image/downarrow.png", newArrow},
        {"docs/release-notes.txt", notes},          // a new folder
        {"tools/export-trace", script},             // a new program
        {kUpgrader, "not this updater"},             // never replaces the running updater
    };
    QTemporaryDir publication;
    QStringList downloads;
    for (const Published& file : files) {
        QVERIFY(putFile(publication.filePath("canbench-next/" + file.path), file.bytes));
        if (file.path != kLibrary && file.path != kUpgrader)
            downloads.append("/files/canbench-next/" + file.path);
    }
    QVERIFY(publishFolder(publication.path(), testKeyPath()));
    // The tool lists the files in the order of their paths.
    downloads.sort();

    QByteArray upgraderLog;
    QVERIFY2(runUpgrader(&upgraderLog) == 0, upgraderLog.constData());

    QCOMPARE(fileContent(installed(kProgram)), newProgram);
    QVERIFY(isExecutable(installed(kProgram)));
    QCOMPARE(fileContent(installed("image/downarrow.png")), newArrow);
    QCOMPARE(fileContent(installed("docs/release-notes.txt")), notes);
    QVERIFY(!isExecutable(installed("docs/release-notes.txt")));
    QCOMPARE(fileContent(installed("tools/export-trace")), script);
#ifndef Q_OS_WIN
    QVERIFY(isExecutable(installed("tools/export-trace")));
#endif
    QCOMPARE(fileContent(installed(kUpgrader)), oldUpgrader);
    QCOMPARE(m_server.requests(), QStringList({"/server2.vex", "/server2.vex.sig"}) + downloads);

    const QJsonObject local = manifest::readFile(installed("license2.vex")).value_or(QJsonObject());
    QCOMPARE(local.value("version").toString(), kNewVersion);
    QCOMPARE(local.value("author").toString(), "Test Author");
    QCOMPARE(local.value("upgraderName").toString(), QFileInfo(kUpgrader).fileName());
    QCOMPARE(local.value("urls").toArray(), QJsonArray{m_server.url("/server2.vex")});

    const QString log = workbenchLogUntil("now version=" + kNewVersion);
    QVERIFY2(log.contains("now version=" + kNewVersion + '\n'), qPrintable(log));
}

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
