#include "common/manifest/filedigest.h"
#include "common/manifest/manifest.h"
#include "common/manifest/publication.h"
#include "common/manifest/signature.h"
#include "tests/support/testfiles.h"
#include "tools/publish/publicationfolder.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

class TestPublish : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void folderListsEveryFile();
    void folderRefused_data();
    void folderRefused();
    void toolKeyPair();
    void toolPublishesWhatTheProgramsAccept();

private:
    // The tool's exit code; its output goes to output when given.
    int runTool(const QStringList& arguments, QByteArray* output = nullptr);
    PublicationSettings settings() const;

    std::unique_ptr<TemporaryWorkingDirectory> m_directory;
};

void TestPublish::init()
{
    m_directory = std::make_unique<TemporaryWorkingDirectory>();
    QVERIFY(m_directory->isValid());
    QVERIFY(putFile("canbench-2.0/canbench", "program"));
    QVERIFY(putFile("canbench-2.0/install/Upgraderv3", "updater"));
    QVERIFY(putFile("canbench-2.0/image/downarrow.png", "arrow"));
    QVERIFY(putFile("canbench-2.0/.hidden", "hidden"));
}

void TestPublish::cleanup()
{
    m_directory.reset();
}

int TestPublish::runTool(const QStringList& arguments, QByteArray* output)
{
    QProcess tool;
    tool.start(QStringLiteral(PUBLISH_PROGRAM), arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = tool.readAllStandardOutput();
    return tool.exitCode();
}

PublicationSettings TestPublish::settings() const
{
    const QDateTime publishedAt = QDateTime::fromString("2025-06-01T08:00:00Z", Qt::ISODate);
    return {"canbench-2.0",
            "canbench",
            "2.0",
            "Zhang",
            {"http://a.invalid/files", "http://b.invalid/files"},
            publishedAt,
            publishedAt.addDays(30)};
}

void TestPublish::folderListsEveryFile()
{
    QString error;
    const std::optional<QJsonObject> published = folderPublication(settings(), &error);
    QVERIFY2(published, qPrintable(error));

    const QJsonObject expected{
        {"toolNames", QJsonArray{"canbench"}},
        {"urls", QJsonArray{"http://a.invalid/files", "http://b.invalid/files"}},
        {"publishedAt", "2025-06-01T08:00:00Z"},
        {"expiresAt", "2025-07-01T08:00:00Z"},
        {"canbench",
         QJsonObject{{"version", "2.0"},
                     {"author", "Zhang"},
                     {"updateFiles",
                      QJsonArray{manifest::fileRecord("/canbench-2.0/.hidden", "hidden"),
                                 manifest::fileRecord("/canbench-2.0/canbench", "program"),
                                 manifest::fileRecord("/canbench-2.0/image/downarrow.png", "arrow"),
                                 manifest::fileRecord("/canbench-2.0/install/Upgraderv3", "updater")}}}}};
    QCOMPARE(*published, expected);

    // The folder given as "." is named by its own name.
    QDir::setCurrent("canbench-2.0");
    PublicationSettings here = settings();
    here.folder = ".";
    QCOMPARE(folderPublication(here, &error), published);
}

void TestPublish::folderRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("error");

    QTest::newRow("no tool name") << "tool" << "the tool name and the version are required";
    QTest::newRow("no download address") << "urls" << "at least one download address is required";
    QTest::newRow("expires when published") << "expiry" << "the expiry must come after the publication time";
    QTest::newRow("no such folder") << "folder" << "not a folder to publish: missing";
#ifndef Q_OS_WIN
    QTest::newRow("a name the updater refuses") << "backslash" << "the updater would refuse this file name: a\\b";
#endif
}

void TestPublish::folderRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, error);
    PublicationSettings broken = settings();
    if (field == "tool")
        broken.toolName.clear();
    else if (field == "urls")
        broken.fileUrls.clear();
    else if (field == "expiry")
        broken.expiresAt = broken.publishedAt;
    else if (field == "folder")
        broken.folder = "missing";
    else if (field == "backslash")
        QVERIFY(putFile("canbench-2.0/a\\b", "x"));

    QString message;
    QVERIFY(!folderPublication(broken, &message));
    QCOMPARE(message, error);
}

// The private key is its owner's alone, and an existing key is never replaced.
void TestPublish::toolKeyPair()
{
    QByteArray output;
    QCOMPARE(runTool({"keygen", "--key", "publisher"}, &output), 0);
    const QByteArray publicText = fileContent("publisher.pub").trimmed();
    QCOMPARE(manifest::publicKeyFromText(publicText).size(), manifest::kPublicKeySize);
    QCOMPARE(output, "-DCANBENCH_UPDATE_PUBLIC_KEY=" + publicText + '\n');
#ifndef Q_OS_WIN
    QCOMPARE(QFileInfo("publisher").permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
#endif
    const QByteArray privateKey = fileContent("publisher");
    QCOMPARE(runTool({"keygen", "--key", "publisher"}), 1);
    QCOMPARE(fileContent("publisher"), privateKey);
    QCOMPARE(fileContent("publisher.pub").trimmed(), publicText);
}

// What the tool publishes passes every check the programs make, with the key it made.
void TestPublish::toolPublishesWhatTheProgramsAccept()
{
    QCOMPARE(runTool({"keygen", "--key", "publisher"}), 0);
    QVERIFY(QDir().mkpath("out"));
    QCOMPARE(
        runTool({"publish", "--key", "publisher", "--folder", "canbench-2.0", "--tool", "canbench", "--version", "2.0",
                 "--author", "Zhang", "--url", "http://a.invalid/files", "--expires", "30", "--out", "out"}),
        0);
    manifest::UpdateTrust trust;
    trust.publicKey = manifest::publicKeyFromText(fileContent("publisher.pub"));
    const QByteArray stored = fileContent("out/server2.vex");
    const manifest::Publication publication = manifest::judgePublication(stored, fileContent("out/server2.vex.sig"),
                                                                         trust, {}, QDateTime::currentDateTimeUtc());
    QCOMPARE(publication.verdict, manifest::Verdict::Accepted);
    QCOMPARE(publication.document.value("canbench").toObject().value("updateFiles").toArray().size(), 4);
    QCOMPARE(publication.publishedAt.daysTo(publication.expiresAt), 30);

    // A manifest written otherwise gets its signature alone.
    QVERIFY(putFile("hand.vex", "hand-written"));
    QCOMPARE(runTool({"sign", "--key", "publisher", "hand.vex"}), 0);
    QCOMPARE(fileContent("hand.vex"), QByteArray("hand-written"));
    QVERIFY(manifest::verifySignature("hand-written", manifest::signatureFromFileText(fileContent("hand.vex.sig")),
                                      trust.publicKey));

    // A key that is not one signs nothing.
    QVERIFY(putFile("broken", "-----BEGIN PRIVATE KEY-----\n"));
    QCOMPARE(runTool({"sign", "--key", "broken", "hand.vex"}), 1);
}

QTEST_GUILESS_MAIN(TestPublish)
#include "tst_publish.moc"
