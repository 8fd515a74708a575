#include "common/manifest/filedigest.h"
#include "common/manifest/manifest.h"
#include "common/manifest/manifestfile.h"
#include "common/manifest/publication.h"
#include "common/manifest/signature.h"
#include "common/manifest/signingkey.h"
#include "tests/support/testfiles.h"
#include "tests/support/testpublisher.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

class TestManifest : public QObject {
    Q_OBJECT

private slots:
    void scrambleArithmetic();
    void roundTrip_data();
    void roundTrip();
    void decodeFailures_data();
    void decodeFailures();
    void encodeIsIndentedJson();
    void textAt();
    void valueAtNullKey();
    void fileReadAndWrite();
    void adoptTemplate_data();
    void adoptTemplate();
    void adoptTemplateFailures();
    void testKeyPair();
    void signingKeyPem();
    void judgePublication_data();
    void judgePublication();
    void recordPublication_data();
    void recordPublication();
    void checkFile_data();
    void checkFile();
};

Q_DECLARE_METATYPE(manifest::Verdict)
Q_DECLARE_METATYPE(manifest::FileCheck)

namespace {

QJsonObject sampleManifest()
{
    return QJsonObject{{"version", "1.2.3"},
                       {"toolName", "canbench"},
                       {"urls", QJsonArray{"http://a.invalid/server2.vex"}},
                       {"vendorNote", "kept"}};
}

// What a package installs: the manifest that each user's copy starts from.
QJsonObject sampleTemplate()
{
    return QJsonObject{{"version", "1.1"},
                       {"author", "canbench developers"},
                       {"toolName", "canbench"},
                       {"urls", QJsonArray{"http://packaged/server2.vex"}}};
}

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

void TestManifest::scrambleArithmetic()
{
    // Position 0 adds 197 * 197 = 38809 = 153 (mod 256); position 1 adds 197 * 198 = 94.
    QCOMPARE(manifest::scramble(QByteArray(2, '\0')), QByteArray("\x99\x5e"));
    QCOMPARE(manifest::scramble(QByteArray("\xff")), QByteArray("\x98"));

    // The shift depends on the position modulo 256 only.
    const QByteArray stored = manifest::scramble(QByteArray(512, 'x'));
    QCOMPARE(stored.left(256), stored.mid(256));
    QVERIFY(stored.left(256) != QByteArray(256, stored[0]));
}

void TestManifest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("plain");

    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(static_cast<char>(i));
    QByteArray random(1000, Qt::Uninitialized);
    QRandomGenerator generator(20241117);
    for (char& c : random)
        c = static_cast<char>(generator.bounded(256));

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("every byte value") << everyByte;
    QTest::newRow("1000 random bytes") << random;
}

void TestManifest::roundTrip()
{
    QFETCH(QByteArray, plain);
    const QByteArray stored = manifest::scramble(plain);
    QCOMPARE(stored.size(), plain.size());
    QCOMPARE(manifest::descramble(stored), plain);
}

void TestManifest::decodeFailures_data()
{
    QTest::addColumn<QByteArray>("stored");

    const QByteArray good = manifest::encode(sampleManifest());
    QTest::newRow("one byte inserted in front") << QByteArray(1, good[0]) + good;
    QTest::newRow("truncated") << good.left(good.size() - 3);
    QTest::newRow("plain, not scrambled") << QJsonDocument(sampleManifest()).toJson();
    QTest::newRow("array, not object") << manifest::scramble("[1, 2]");
    QTest::newRow("empty") << QByteArray();
}

void TestManifest::decodeFailures()
{
    QFETCH(QByteArray, stored);
    QVERIFY(manifest::decode(stored).isEmpty());
}

void TestManifest::encodeIsIndentedJson()
{
    const QByteArray plain = manifest::descramble(manifest::encode(sampleManifest()));
    QCOMPARE(plain, QJsonDocument(sampleManifest()).toJson(QJsonDocument::Indented));
    QCOMPARE(manifest::decode(manifest::encode(sampleManifest())), sampleManifest());
}

void TestManifest::textAt()
{
    const QJsonArray array{"first", 7};
    QCOMPARE(manifest::textAt(array, 0), QStringLiteral("first"));
    QCOMPARE(manifest::textAt(array, 1), QString());
    QCOMPARE(manifest::textAt(array, 2), QString());
    QCOMPARE(manifest::textAt(QJsonArray(), 0), QString());
}

// A key with an escape that Qt's parser lets through, then a lookup with the text of a
// missing key: this crashed both programs.
void TestManifest::valueAtNullKey()
{
    const QJsonObject object = manifest::decode(manifest::scramble(R"({"b\e": 1})"));
    QCOMPARE(object.size(), 1);
    QVERIFY(manifest::valueAt(object, QJsonValue().toString()).isUndefined());
    QCOMPARE(manifest::valueAt(object, QStringLiteral("be")).toInt(), 1);
}

void TestManifest::fileReadAndWrite()
{
    TemporaryWorkingDirectory directory;
    QVERIFY(directory.isValid());

    QVERIFY(!manifest::readFile("missing.vex").has_value());

    QVERIFY(manifest::writeFile("license2.vex", sampleManifest()));
    QCOMPARE(manifest::readFile("license2.vex").value(), sampleManifest());

    // A rewrite that changes one key keeps the keys it does not know.
    QJsonObject object = manifest::readFile("license2.vex").value();
    object.insert("version", "2.0");
    QVERIFY(manifest::writeFile("license2.vex", object));
    const QJsonObject reread = manifest::readFile("license2.vex").value();
    QCOMPARE(reread.value("version").toString(), QStringLiteral("2.0"));
    QCOMPARE(reread.value("vendorNote").toString(), QStringLiteral("kept"));

    // Garbage opens but decodes to nothing.
    QVERIFY(putFile("damaged.vex", "not scrambled json"));
    QCOMPARE(manifest::readFile("damaged.vex").value(), QJsonObject());

    // A write that cannot happen leaves no file behind.
    QVERIFY(!manifest::writeFile("no/such/folder/license2.vex", sampleManifest()));
    QVERIFY(!QFile::exists("no/such/folder/license2.vex"));
}

void TestManifest::adoptTemplate_data()
{
    const QJsonObject learned{{"version", "1.1"},
                              {"toolName", "canbench"},
                              {"urls", QJsonArray{"http://learned/server2.vex"}},
                              {"logLink", "http://learned/updateLogs.html"},
                              {"newestPublishedAt", "2025-06-01T08:00:00Z"}};
    QJsonObject older = learned;
    older.insert("version", "1.0");
    QJsonObject taken = sampleTemplate();
    taken.insert("logLink", "http://learned/updateLogs.html");
    taken.insert("newestPublishedAt", "2025-06-01T08:00:00Z");
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("first start") << QByteArray() << sampleTemplate();
    QTest::newRow("damaged copy") << QByteArray("not scrambled json") << sampleTemplate();
    QTest::newRow("same version: learned keys stay") << manifest::encode(learned) << learned;
    QTest::newRow("another version: the template's keys, the others stay") << manifest::encode(older) << taken;
}

void TestManifest::adoptTemplate()
{
    QFETCH(QByteArray, copy);
    QFETCH(QJsonObject, expected);
    TemporaryWorkingDirectory directory;
    QVERIFY(directory.isValid());
    QVERIFY(putFile("share/license2.vex.template", manifest::encode(sampleTemplate())));
    if (!copy.isEmpty())
        QVERIFY(putFile("home/data/canbench/license2.vex", copy));

    QVERIFY(manifest::adoptTemplate("share/license2.vex.template", "home/data/canbench/license2.vex"));
    QCOMPARE(manifest::readFile("home/data/canbench/license2.vex").value_or(QJsonObject()), expected);
    QCOMPARE(manifest::readFile("share/license2.vex.template").value(), sampleTemplate());
}

void TestManifest::adoptTemplateFailures()
{
    TemporaryWorkingDirectory directory;
    QVERIFY(directory.isValid());
    QVERIFY(!manifest::adoptTemplate("missing.template", "home/license2.vex"));
    QVERIFY(putFile("damaged.template", "not scrambled json"));
    QVERIFY(!manifest::adoptTemplate("damaged.template", "home/license2.vex"));
    QVERIFY(!QFile::exists("home/license2.vex"));

    // The user's data folder cannot be made: a file stands where it would be.
    QVERIFY(manifest::writeFile("license2.vex.template", sampleTemplate()));
    QVERIFY(putFile("blocked", "x"));
    QVERIFY(!manifest::adoptTemplate("license2.vex.template", "blocked/canbench/license2.vex"));
}

// The committed private key signs what the committed public key verifies.
void TestManifest::testKeyPair()
{
    QCOMPARE(testSigningKey().publicKey().size(), manifest::kPublicKeySize);
    QCOMPARE(testSigningKey().publicKey(), testTrust().publicKey);
    const QByteArray message("server2.vex");
    QVERIFY(manifest::verifySignature(message, testSigningKey().sign(message), testTrust().publicKey));
}

void TestManifest::signingKeyPem()
{
    const std::optional<manifest::SigningKey> key = manifest::SigningKey::generate();
    QVERIFY(key);
    const std::optional<manifest::SigningKey> reread = manifest::SigningKey::fromPem(key->toPem());
    QVERIFY(reread);
    QCOMPARE(reread->publicKey(), key->publicKey());
    QVERIFY(key->publicKey() != testSigningKey().publicKey());

    QVERIFY(!manifest::SigningKey::fromPem("not a key"));
    QVERIFY(!manifest::SigningKey::fromPem(key->toPem().left(40)));
}

void TestManifest::judgePublication_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("signatureFile");
    QTest::addColumn<bool>("signaturesRequired");
    QTest::addColumn<QString>("newestAccepted");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<manifest::Verdict>("verdict");

    using manifest::Verdict;
    const QJsonObject content{{"toolNames", QJsonArray{"canbench"}}, {"canbench", QJsonObject{{"version", "2.0"}}}};
    const PublicationDates dates{utc("2025-06-01T08:00:00Z"), utc("2025-07-01T08:00:00Z")};
    const QDateTime during = utc("2025-06-10T00:00:00Z");
    const QByteArray stored = publishedBytes(content, dates);
    const QByteArray signature = signatureFor(stored);
    const auto signedAs = [&](const QJsonObject& object) {
        const QByteArray bytes = manifest::encode(object);
        return std::make_pair(bytes, signatureFor(bytes));
    };

    QTest::newRow("signed and current") << stored << signature << true << "" << during << Verdict::Accepted;
    QByteArray changed = stored;
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
    QTest::newRow("one byte changed") << changed << signature << true << "" << during << Verdict::BadSignature;
    QTest::newRow("signed by another key") << stored << signatureFor(stored, *manifest::SigningKey::generate()) << true
                                           << "" << during << Verdict::BadSignature;
    QTest::newRow("no signature") << stored << QByteArray() << true << "" << during << Verdict::SignatureMissing;
    QTest::newRow("blank signature file")
        << stored << QByteArray(" \n") << true << "" << during << Verdict::SignatureMissing;
    QTest::newRow("signature not Base64")
        << stored << QByteArray("<html>404</html>") << true << "" << during << Verdict::BadSignature;
    QTest::newRow("signature one byte short")
        << stored << testSigningKey().sign(stored).left(63).toBase64() << true << "" << during << Verdict::BadSignature;
    QTest::newRow("signature of the plain text")
        << stored << signatureFor(manifest::descramble(stored)) << true << "" << during << Verdict::BadSignature;
    QTest::newRow("signed, not a manifest")
        << QByteArray("garbage") << signatureFor("garbage") << true << "" << during << Verdict::Unavailable;
    QTest::newRow("empty body") << QByteArray() << signature << true << "" << during << Verdict::Unavailable;

    QJsonObject undated = manifest::decode(stored);
    undated.remove("publishedAt");
    auto [undatedBytes, undatedSignature] = signedAs(undated);
    QTest::newRow("no publication time") << undatedBytes << undatedSignature << true << "" << during
                                         << Verdict::Undated;
    QJsonObject noZone = manifest::decode(stored);
    noZone.insert("expiresAt", "2025-07-01T08:00:00");
    auto [noZoneBytes, noZoneSignature] = signedAs(noZone);
    QTest::newRow("expiry without a time zone")
        << noZoneBytes << noZoneSignature << true << "" << during << Verdict::Undated;

    QTest::newRow("published before the newest accepted")
        << stored << signature << true << "2025-06-01T08:00:01Z" << during << Verdict::Older;
    QTest::newRow("the newest accepted again")
        << stored << signature << true << "2025-06-01T08:00:00Z" << during << Verdict::Accepted;
    QTest::newRow("newest accepted given with an offset")
        << stored << signature << true << "2025-06-01T16:00:01+08:00" << during << Verdict::Older;
    QTest::newRow("newer than the newest accepted")
        << stored << signature << true << "2025-05-01T00:00:00Z" << during << Verdict::Accepted;
    QTest::newRow("expires this second") << stored << signature << true << "" << dates.expiresAt << Verdict::Accepted;
    QTest::newRow("expired") << stored << signature << true << "" << dates.expiresAt.addSecs(1) << Verdict::Expired;

    QTest::newRow("unsigned mode: no signature")
        << stored << QByteArray() << false << "" << during << Verdict::Accepted;
    QTest::newRow("unsigned mode: older and expired, undated")
        << undatedBytes << QByteArray() << false << "2030-01-01T00:00:00Z" << utc("2031-01-01T00:00:00Z")
        << Verdict::Accepted;
    QTest::newRow("unsigned mode: not a manifest")
        << QByteArray("garbage") << QByteArray() << false << "" << during << Verdict::Unavailable;
}

void TestManifest::judgePublication()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, signatureFile);
    QFETCH(bool, signaturesRequired);
    QFETCH(QString, newestAccepted);
    QFETCH(QDateTime, now);
    QFETCH(manifest::Verdict, verdict);
    manifest::UpdateTrust trust = testTrust();
    trust.signaturesRequired = signaturesRequired;
    QJsonObject local{{"version", "1.0"}};
    if (!newestAccepted.isEmpty())
        local.insert("newestPublishedAt", newestAccepted);

    const manifest::Publication publication = manifest::judgePublication(stored, signatureFile, trust, local, now);

    QCOMPARE(publication.verdict, verdict);
    // Only an accepted manifest is handed on.
    QCOMPARE(publication.document.isEmpty(), verdict != manifest::Verdict::Accepted);
    if (verdict == manifest::Verdict::Accepted)
        QCOMPARE(publication.document.value("canbench").toObject().value("version").toString(), QStringLiteral("2.0"));

    // Without the trusted key nothing signed gets through.
    trust.publicKey.clear();
    if (signaturesRequired && verdict == manifest::Verdict::Accepted)
        QCOMPARE(manifest::judgePublication(stored, signatureFile, trust, local, now).verdict,
                 manifest::Verdict::BadSignature);
}

void TestManifest::recordPublication_data()
{
    QTest::addColumn<QJsonValue>("recorded");
    QTest::addColumn<QString>("publishedAt");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QJsonValue>("expected");

    QTest::newRow("first") << QJsonValue() << "2025-06-01T08:00:00Z" << true << QJsonValue("2025-06-01T08:00:00Z");
    QTest::newRow("newer") << QJsonValue("2025-05-01T00:00:00Z") << "2025-06-01T16:00:00+08:00" << true
                           << QJsonValue("2025-06-01T08:00:00Z");
    QTest::newRow("same") << QJsonValue("2025-06-01T08:00:00Z") << "2025-06-01T08:00:00Z" << true
                          << QJsonValue("2025-06-01T08:00:00Z");
    QTest::newRow("damaged record") << QJsonValue(12) << "2025-06-01T08:00:00Z" << true
                                    << QJsonValue("2025-06-01T08:00:00Z");
    QTest::newRow("refused") << QJsonValue("2025-05-01T00:00:00Z") << "2025-06-01T08:00:00Z" << false
                             << QJsonValue("2025-05-01T00:00:00Z");
    QTest::newRow("unsigned: no time") << QJsonValue("2025-05-01T00:00:00Z") << "" << true
                                       << QJsonValue("2025-05-01T00:00:00Z");
}

// The recorded time only ever moves forward, and only for an accepted publication.
void TestManifest::recordPublication()
{
    QFETCH(QJsonValue, recorded);
    QFETCH(QString, publishedAt);
    QFETCH(bool, accepted);
    QFETCH(QJsonValue, expected);
    QJsonObject local{{"version", "1.0"}};
    if (!recorded.isUndefined() && !recorded.isNull())
        local.insert("newestPublishedAt", recorded);
    const QJsonObject before = local;
    manifest::Publication publication;
    publication.verdict = accepted ? manifest::Verdict::Accepted : manifest::Verdict::Expired;
    publication.publishedAt = manifest::timeFromText(publishedAt);

    const bool changed = manifest::recordPublication(local, publication);

    QCOMPARE(local.value("newestPublishedAt"), expected);
    QCOMPARE(changed, local != before);
    QCOMPARE(local.value("version").toString(), QStringLiteral("1.0"));
}

void TestManifest::checkFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<manifest::FileCheck>("expected");

    using manifest::FileCheck;
    const QByteArray published = md5CollidingBlock(false) + "canbench 2.0";
    const QByteArray crafted = md5CollidingBlock(true) + "canbench 2.0";
    QCOMPARE(manifest::md5Hex(crafted), manifest::md5Hex(published));
    const QJsonObject record = manifest::fileRecord("/pkg/canbench", published);
    QJsonObject md5Only = record;
    md5Only.remove("fileSHA256");
    QJsonObject capitals = record;
    capitals.insert("fileSHA256", manifest::sha256Hex(published).toUpper());
    QJsonObject notText = record;
    notText.insert("fileSHA256", QJsonValue::Null);

    QTest::newRow("the published file") << published << record << FileCheck::Matches;
    QTest::newRow("other bytes") << QByteArray("canbench 2.0") << record << FileCheck::Md5Differs;
    QTest::newRow("same MD5, other SHA-256") << crafted << record << FileCheck::Sha256Differs;
    QTest::newRow("MD5 alone cannot tell them apart") << crafted << md5Only << FileCheck::Matches;
    QTest::newRow("SHA-256 in capitals") << published << capitals << FileCheck::Sha256Differs;
    QTest::newRow("SHA-256 not a text") << published << notText << FileCheck::Sha256Differs;
}

void TestManifest::checkFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QJsonObject, record);
    QFETCH(manifest::FileCheck, expected);
    QCOMPARE(manifest::checkFile(bytes, record), expected);
}

QTEST_GUILESS_MAIN(TestManifest)
#include "tst_manifest.moc"
