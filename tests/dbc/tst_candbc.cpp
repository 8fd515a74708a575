#include "canbench/dbc/candbc.h"

#include <QFile>
#include <QMetaType>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kVehicleFile = QStringLiteral(CANBENCH_TEST_DATA "/vehicle.dbc");
const QString kRejectedFile = QStringLiteral(CANBENCH_TEST_DATA "/rejected.dbc");

QByteArray readFixture(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QList<quint32> idsOf(const CanDBC& dbc)
{
    QList<quint32> ids;
    for (int i = 0; i < dbc.messageCount(); ++i)
        ids.append(dbc.messageId(i));
    return ids;
}

} // namespace

class TestCanDbc : public QObject {
    Q_OBJECT

private slots:
    void messagesInAscendingIdOrder();
    void signalsKeepFileOrder();
    void attributes_data();
    void attributes();
    void signalAndStringAttributes();
    void attributeLineEnds_data();
    void attributeLineEnds();
    void failuresKeepModel_data();
    void failuresKeepModel();
    void encodings();
    void valueTables();
    void frameFormat_data();
    void frameFormat();
    void pointerIsMetaType();
};

void TestCanDbc::messagesInAscendingIdOrder()
{
    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(dbc.loadFile(kVehicleFile));
    QCOMPARE(idsOf(dbc), (QList<quint32>{0x100, 0x200, 0x300, 0x18FF0010}));
    QCOMPARE(dbc.messageDescription(0).name(), QStringLiteral("EngineData"));
    QCOMPARE(dbc.message(3).description.name(), QStringLiteral("ExtendedStatus"));
    QCOMPARE(dbc.indexOfMessage(0x300), 2);
    QCOMPARE(dbc.indexOfMessage(0x18FF0010), 3);
    QVERIFY(dbc.containsMessage(0x100));
    QVERIFY(!dbc.containsMessage(0x101));
    QVERIFY(!dbc.containsMessage(0xFFFFFFFF));
    QCOMPARE(dbc.indexOfMessage(0x101), 0);
    QVERIFY(dbc.warnings().isEmpty());
}

void TestCanDbc::signalsKeepFileOrder()
{
    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(dbc.loadFile(kVehicleFile));
    const DbcMessage& engine = dbc.message(0);
    QCOMPARE(engine.signalOrder, (QStringList{"VehicleSpeed", "Gear", "Torque", "AccelPedal"}));
    QCOMPARE(engine.signalMap.keys(), (QStringList{"AccelPedal", "Gear", "Torque", "VehicleSpeed"}));
    const QCanSignalDescription& torque = engine.signalMap.value("Torque").description;
    QCOMPARE(torque.startBit(), 31);
    QCOMPARE(torque.dataEndian(), QSysInfo::BigEndian);
    QCOMPARE(torque.dataFormat(), QtCanBus::DataFormat::SignedInteger);
    QVERIFY(engine.signalMap.value("Torque").layout.usable());
}

void TestCanDbc::attributes_data()
{
    QTest::addColumn<quint32>("id");
    QTest::addColumn<int>("cycle");

    // 256 is assigned 100, then 50 through its id with bit 31 set: the later line wins.
    QTest::newRow("masked id, later line wins") << 0x100u << 50;
    QTest::newRow("not an integer") << 0x200u << 20;
    QTest::newRow("never assigned, default not applied") << 0x300u << 20;
    QTest::newRow("extended id") << 0x18FF0010u << 1000;
}

void TestCanDbc::attributes()
{
    QFETCH(quint32, id);
    QFETCH(int, cycle);

    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(dbc.loadFile(kVehicleFile));
    QVERIFY(dbc.containsMessage(id));
    QCOMPARE(dbc.messageAttributeInt(dbc.indexOfMessage(id), QStringLiteral("GenMsgCycleTime")), cycle);
}

void TestCanDbc::signalAndStringAttributes()
{
    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(dbc.loadFile(kVehicleFile));
    QCOMPARE(dbc.message(0).signalMap.value("Gear").attributes, (QMap<QString, QString>{{"GenSigStartValue", "3"}}));
    QVERIFY(dbc.message(0).signalMap.value("Torque").attributes.isEmpty());
    // A string keeps its quotes and its blanks; BA_DEF_DEF_ creates nothing.
    QCOMPARE(dbc.message(2).attributes, (QMap<QString, QString>{{"GenMsgSendType", "\"Cyclic if active\""}}));
    QCOMPARE(dbc.message(1).attributes, (QMap<QString, QString>{{"GenMsgCycleTime", "100ms"}}));
    QCOMPARE(dbc.messageAttributeInt(2, QStringLiteral("GenMsgSendType")), 20);
}

void TestCanDbc::attributeLineEnds_data()
{
    QTest::addColumn<QByteArray>("lineEnd");

    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
}

void TestCanDbc::attributeLineEnds()
{
    QFETCH(QByteArray, lineEnd);

    QByteArray text = readFixture(kVehicleFile);
    text.append("BA_ \"GenMsgCycleTime\" BO_ 768 70;\n");
    text.replace("\n", lineEnd);
    QTemporaryDir dir;
    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(dbc.loadFile(writeFile(dir, "endings.dbc", text)));
    QCOMPARE(dbc.messageAttributeInt(2, QStringLiteral("GenMsgCycleTime")), 70);
    QCOMPARE(dbc.messageAttributeInt(0, QStringLiteral("GenMsgCycleTime")), 50);
    QCOMPARE(dbc.message(0).signalOrder.first(), QStringLiteral("VehicleSpeed"));

    // A lone CR does not end a line: the joined line's value is not an integer.
    QByteArray joined = readFixture(kVehicleFile);
    joined.append("BA_ \"GenMsgCycleTime\" BO_ 768 70;\rBA_ \"X\" BO_ 768 1;\n");
    QVERIFY(dbc.loadFile(writeFile(dir, "lonecr.dbc", joined)));
    QCOMPARE(dbc.messageAttributeInt(2, QStringLiteral("GenMsgCycleTime")), 20);
    QVERIFY(!dbc.message(2).attributes.contains("X"));
}

void TestCanDbc::failuresKeepModel_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("path");

    QTest::newRow("rejected by parser") << "Utf-8" << kRejectedFile;
    QTest::newRow("missing file") << "Utf-8" << QStringLiteral(CANBENCH_TEST_DATA "/none.dbc");
    QTest::newRow("empty encoding") << "" << kVehicleFile;
    QTest::newRow("encoding case differs") << "utf-8" << kVehicleFile;
}

void TestCanDbc::failuresKeepModel()
{
    QFETCH(QString, encoding);
    QFETCH(QString, path);

    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(dbc.loadFile(kVehicleFile));
    dbc.setEncoding(encoding);
    QVERIFY(!dbc.loadFile(path));
    QVERIFY(!dbc.errorString().isEmpty());
    QCOMPARE(idsOf(dbc), (QList<quint32>{0x100, 0x200, 0x300, 0x18FF0010}));
    QCOMPARE(dbc.message(0).signalMap.size(), 4);
    bool found = false;
    QCOMPARE(dbc.valueDescriptions(0x100, &found).value("Gear").value(3), QStringLiteral("D"));
    QVERIFY(found);
    QCOMPARE(dbc.messageAttributeInt(0, QStringLiteral("GenMsgCycleTime")), 50);
}

void TestCanDbc::encodings()
{
    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(dbc.loadFile(kVehicleFile));
    const auto comment = [&] { return dbc.message(0).signalMap.value("VehicleSpeed").description.comment(); };
    QCOMPARE(comment(), QStringLiteral("车速 (vehicle speed)"));

    // "ANSI" is the platform's local 8-bit decoding of the same bytes.
    dbc.setEncoding(QStringLiteral("ANSI"));
    QVERIFY(dbc.loadFile(kVehicleFile));
    QCOMPARE(comment(), QString::fromLocal8Bit("\xe8\xbd\xa6\xe9\x80\x9f (vehicle speed)"));

    // Latin-1 bytes are not UTF-8: replaced, but the file still loads.
    QByteArray latin = readFixture(kVehicleFile);
    latin.replace("\"km/h\"", "\"\xb0/h\"");
    QTemporaryDir dir;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(dbc.loadFile(writeFile(dir, "latin.dbc", latin)));
    QCOMPARE(dbc.message(0).signalMap.value("VehicleSpeed").description.physicalUnit(), QStringLiteral("\ufffd/h"));
}

void TestCanDbc::valueTables()
{
    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    bool found = true;
    QVERIFY(dbc.valueDescriptions(0x100, &found).isEmpty());
    QVERIFY(!found);
    QVERIFY(dbc.loadFile(kVehicleFile));
    const auto tables = dbc.valueDescriptions(0x300, &found);
    QVERIFY(found);
    QCOMPARE(tables.value("DoorState").value(2), QStringLiteral("Ajar"));
    dbc.valueDescriptions(0x200, &found);
    QVERIFY(!found);
}

void TestCanDbc::pointerIsMetaType()
{
    CanDBC dbc;
    QVERIFY(QMetaType::fromName("CanDBC*").isValid());
    QCOMPARE(QMetaType::fromName("CanDBC*"), QMetaType::fromType<CanDBC*>());
}

void TestCanDbc::frameFormat_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<bool>("canFd");
    QTest::addColumn<bool>("bitRateSwitch");
    QTest::addColumn<int>("frameBytes");

    const QString fixture = QStringLiteral(CANBENCH_TEST_DATA "/canfd.dbc");
    // The fixture's defaults: VFrameFormat "StandardCAN", CANFD_BRS "1".
    QTest::newRow("default format") << fixture << 0x100u << false << false << 8;
    QTest::newRow("StandardCAN_FD by index, default BRS") << fixture << 0x101u << true << true << 8;
    QTest::newRow("longer than 8 bytes") << fixture << 0x102u << true << true << 20;
    QTest::newRow("10 bytes go in 12") << fixture << 0x103u << true << true << 12;
    QTest::newRow("ExtendedCAN_FD, BRS 0") << fixture << 0x200u << true << false << 64;
    QTest::newRow("format as quoted text") << fixture << 0x105u << true << false << 8;
    const QString foobar = QStringLiteral(CANBENCH_DBC_CORPUS "/cantools/foobar.dbc");
    QTest::newRow("corpus ExtendedCAN, default ExtendedCAN_FD") << foobar << 0x12330u << false << false << 8;
    QTest::newRow("corpus ExtendedCAN_FD, no BRS attribute") << foobar << 0x12333u << true << false << 64;
}

void TestCanDbc::frameFormat()
{
    QFETCH(QString, file);
    QFETCH(quint32, id);
    QFETCH(bool, canFd);
    QFETCH(bool, bitRateSwitch);
    QFETCH(int, frameBytes);

    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("ANSI"));
    QVERIFY(dbc.loadFile(file));
    QVERIFY(dbc.containsMessage(id));
    const DbcMessage& message = dbc.message(dbc.indexOfMessage(id));
    QCOMPARE(message.canFd, canFd);
    QCOMPARE(message.bitRateSwitch, bitRateSwitch);
    QCOMPARE(message.frameBytes, frameBytes);
    // Every signal of these messages lies inside its frame, also those past byte 8.
    for (const DbcSignal& signal : message.signalMap)
        QVERIFY(signal.layout.usable());
}

QTEST_GUILESS_MAIN(TestCanDbc)
#include "tst_candbc.moc"
