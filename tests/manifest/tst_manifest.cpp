#include "common/manifest/manifest.h"
#include "common/manifest/manifestfile.h"
#include "tests/support/testfiles.h"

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
};

namespace {

QJsonObject sampleManifest()
{
    return QJsonObject{{"version", "1.2.3"},
                       {"toolName", "canbench"},
                       {"urls", QJsonArray{"http://a.invalid/server2.vex"}},
                       {"vendorNote", "kept"}};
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

QTEST_GUILESS_MAIN(TestManifest)
#include "tst_manifest.moc"
