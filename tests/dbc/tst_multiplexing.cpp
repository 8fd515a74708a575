#include "canbench/dbc/candbc.h"
#include "canbench/frames/frametext.h"

#include <QTest>

#include <memory>
#include <vector>

namespace {

const QString kFixture = QStringLiteral(CANBENCH_TEST_DATA "/multiplexed.dbc");
const QString kCorpusFile = QStringLiteral(CANBENCH_DBC_CORPUS "/cantools/multiplex.dbc");

std::unique_ptr<CanDBC> load(const QString& path)
{
    auto dbc = std::make_unique<CanDBC>();
    dbc->setEncoding(QStringLiteral("ANSI"));
    return dbc->loadFile(path) ? std::move(dbc) : nullptr;
}

// The names of the signals a frame with these bytes carries, in the file's order.
QStringList carried(const DbcMessage& message, const QString& bytesText)
{
    std::vector<uchar> frame(size_t(message.frameBytes), 0);
    const QByteArray bytes = hexTextToBytes(bytesText);
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), message.frameBytes), frame.begin());
    std::vector<bool> present;
    SignalPresence(message).evaluate(frame.data(), present);
    QStringList names;
    for (int i = 0; i < message.signalOrder.size(); ++i) {
        if (present[size_t(i)])
            names << message.signalOrder[i];
    }
    return names;
}

} // namespace

class TestMultiplexing : public QObject {
    Q_OBJECT

private slots:
    void carriedSignals_data();
    void carriedSignals();
    void badInputIsSkipped();
    void plainMessagesAreNotMultiplexed();
};

void TestMultiplexing::carriedSignals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QStringList>("names");

    const QStringList always{"Page", "Always"};
    // Simple multiplexing: Page in byte 0 selects Speed (1) or Fuel and Range (2).
    QTest::newRow("page 0") << kFixture << 0x100u << "00" << always;
    QTest::newRow("page 1") << kFixture << 0x100u << "01 ff ff ff" << QStringList{"Speed", "Page", "Always"};
    QTest::newRow("page 2") << kFixture << 0x100u << "02" << QStringList{"Fuel", "Range", "Page", "Always"};
    QTest::newRow("page 3") << kFixture << 0x100u << "03" << always;
    // Nested: Mode (low nibble) selects Temp and Wide (0), Wide (2..5) or the switch Sub (1),
    // and Sub (high nibble) selects Low (1..3) or High (4, 8..9) only while it is selected.
    QTest::newRow("mode 0") << kFixture << 0x200u << "00" << QStringList{"Mode", "Temp", "Wide"};
    QTest::newRow("mode 1, sub 2") << kFixture << 0x200u << "21" << QStringList{"Mode", "Sub", "Low"};
    QTest::newRow("mode 1, sub 9") << kFixture << 0x200u << "91" << QStringList{"Mode", "Sub", "High"};
    QTest::newRow("mode 1, sub 5") << kFixture << 0x200u << "51" << QStringList{"Mode", "Sub"};
    QTest::newRow("mode 3, sub bits 2") << kFixture << 0x200u << "23" << QStringList{"Mode", "Wide"};
    QTest::newRow("mode 6") << kFixture << 0x200u << "06" << QStringList{"Mode"};
    // CAN FD: pages past byte 8; Beyond and the switch Aside lie outside the 24 bytes.
    QTest::newRow("fd page 1") << kFixture << 0x400u << "01" << QStringList{"Kind", "Far"};
    QTest::newRow("fd page 2") << kFixture << 0x400u << "02" << QStringList{"Kind", "Near"};
    // The corpus file: Multiplexor in bits 2..7; BIT_L, BIT_G, BIT_C and BIT_J say m8 and
    // list 8, 16 and 24 with SG_MUL_VAL_, the others are m24.
    const QStringList extended{"BIT_L", "BIT_G", "BIT_C", "BIT_J", "Multiplexor"};
    QTest::newRow("corpus 0") << kCorpusFile << 0x123456u << "00" << QStringList{"Multiplexor"};
    QTest::newRow("corpus 8") << kCorpusFile << 0x123456u << "20" << extended;
    QTest::newRow("corpus 16") << kCorpusFile << 0x123456u << "40" << extended;
    QTest::newRow("corpus 24") << kCorpusFile << 0x123456u << "60"
                               << QStringList{"BIT_K", "BIT_D", "BIT_B", "BIT_F", "BIT_H", "BIT_E",
                                              "BIT_A", "BIT_L", "BIT_G", "BIT_C", "BIT_J", "Multiplexor"};
}

void TestMultiplexing::carriedSignals()
{
    QFETCH(QString, file);
    QFETCH(quint32, id);
    QFETCH(QString, bytes);
    QFETCH(QStringList, names);

    const std::unique_ptr<CanDBC> dbc = load(file);
    QVERIFY(dbc);
    QVERIFY(dbc->containsMessage(id));
    const DbcMessage& message = dbc->message(dbc->indexOfMessage(id));
    QVERIFY(SignalPresence(message).isMultiplexed());
    QCOMPARE(carried(message, bytes), names);
}

// A switch that does not exist, a multiplexed signal in a message without a switch,
// switches that select each other, a signal past its frame and a signal whose switch is
// past it: each is listed and never carried; the rest of the message still is.
void TestMultiplexing::badInputIsSkipped()
{
    const std::unique_ptr<CanDBC> dbc = load(kFixture);
    QVERIFY(dbc);
    QCOMPARE(dbc->skippedSignals(),
             (QStringList{
                 "Signal Typo of message 0x100 is skipped: multiplexor switch Pagee is not in the message",
                 "Signal Lost of message 0x300 is skipped: the message has no multiplexor switch",
                 "Signal Beyond of message 0x400 is skipped: it lies outside the message's 24 bytes",
                 "Signal Aside of message 0x400 is skipped: it lies outside the message's 24 bytes",
                 "Signal Below of message 0x400 is skipped: multiplexor switch Aside is skipped",
                 "Signal Ping of message 0x500 is skipped: its multiplexor switches form a loop",
                 "Signal Pong of message 0x500 is skipped: its multiplexor switches form a loop",
                 "Signal Echo of message 0x500 is skipped: its multiplexor switches form a loop",
             }));
    const DbcMessage& orphan = dbc->message(dbc->indexOfMessage(0x300));
    QCOMPARE(carried(orphan, "01 02"), QStringList{"Kept"});
    const DbcMessage& loop = dbc->message(dbc->indexOfMessage(0x500));
    QCOMPARE(carried(loop, "01 01 01 01"), QStringList{"Top"});
    QCOMPARE(SignalPresence(loop).skipReason(0), QString());
}

void TestMultiplexing::plainMessagesAreNotMultiplexed()
{
    const std::unique_ptr<CanDBC> dbc = load(QStringLiteral(CANBENCH_TEST_DATA "/vehicle.dbc"));
    QVERIFY(dbc);
    const DbcMessage& engine = dbc->message(0);
    QVERIFY(!SignalPresence(engine).isMultiplexed());
    QCOMPARE(carried(engine, "ff ff ff ff ff ff ff ff"), engine.signalOrder);
    // A classic message's signal past its eight bytes is listed too; its field stays empty.
    QCOMPARE(dbc->skippedSignals(),
             QStringList{"Signal Beyond of message 0x18ff0010 is skipped: it lies outside the message's 8 bytes"});
}

QTEST_GUILESS_MAIN(TestMultiplexing)
#include "tst_multiplexing.moc"
