#include "canbench/busstats/framebits.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

CanDisplayFrame makeFrame(FrameProtocol protocol, quint32 id, bool extended, const QByteArray& payload, int length = -1,
                          bool remote = false)
{
    CanDisplayFrame frame{};
    frame.identifier = id;
    frame.extended = extended ? 1 : 0;
    frame.remote = remote ? 1 : 0;
    frame.protocol = protocol;
    frame.length = uint8_t(length < 0 ? payload.size() : length);
    std::copy(payload.cbegin(), payload.cend(), frame.data);
    return frame;
}

} // namespace

class TestFrameBits : public QObject {
    Q_OBJECT

private slots:
    void workedFrames_data();
    void workedFrames();
    void classicStuffingStaysWithinItsBound();
    void crc15CheckValue();
};

// Each row's bit stream is written out in its comment: 0 is dominant, [x] a stuff bit.
// Classic frames add 13 bits after the CRC; CAN FD frames 12 at the nominal rate, and
// stuff count 4, CRC 17 or 21, fixed stuff bits 6 or 7 and the CRC delimiter 1 at the data
// rate.
void TestFrameBits::workedFrames_data()
{
    QTest::addColumn<CanDisplayFrame>("frame");
    QTest::addColumn<int>("nominal");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("stuff");
    QTest::addColumn<qint64>("nominalRate");
    QTest::addColumn<qint64>("dataRate");
    QTest::addColumn<qint64>("ns");

    const auto can = FrameProtocol::Can;
    const auto fd = FrameProtocol::CanFd;
    const auto brs = FrameProtocol::CanFdBrs;

    // SOF, id 0x000, RTR, IDE, r0 and DLC 0000 are 19 zeros, whose CRC-15 is 0: 34 zeros,
    // 00000[1]00000[1]00000[1]00000[1]00000[1]00000[1]0000: 6 stuff bits, 34 + 6 + 13 = 53.
    // No standard data frame without data has more (IDE and r0 keep the bound of
    // floor(33 / 4) = 8 out of reach). 53 bits at 500 kbit/s: 106 us.
    QTest::newRow("classic, most stuffed frame without data")
        << makeFrame(can, 0x000, false, {}) << 53 << 0 << 6 << qint64(500000) << qint64(500000) << qint64(106000);
    // 0 10101010101 000 1000, then 01010101 eight times: no five equal bits. CRC-15
    // 0x1b04 = 0011011 00000[1] 100. 98 + 1 + 13 = 112 bits, 112 us at 1 Mbit/s.
    QTest::newRow("classic, alternating bits") << makeFrame(can, 0x555, false, QByteArray(8, 0x55)) << 112 << 0 << 1
                                               << qint64(1000000) << qint64(1000000) << qint64(112000);
    // SOF and id 0x104: 0 001 00000[1]100, RTR, IDE, r0: 000[1], DLC 0000; CRC 0x75df =
    // 1110101110 11111[0]: a stuff bit also after the CRC's last bit. 34 + 3 + 13 = 50 bits,
    // 100 us at 500 kbit/s.
    QTest::newRow("classic, stuff bit after the CRC")
        << makeFrame(can, 0x104, false, {}) << 50 << 0 << 3 << qint64(500000) << qint64(500000) << qint64(100000);
    // 0, then 31 ones (id A, SRR, IDE, id B): 11111[0] six times and 1; RTR, r1, r0 and DLC
    // 0000 are 7 zeros: 00000[1]00; CRC 0x1c88 = 001110010001000 adds no run of five.
    // 54 + 7 + 13 = 74 bits, 296 us at 250 kbit/s.
    QTest::newRow("classic extended, id 0x1fffffff")
        << makeFrame(can, 0x1FFFFFFF, true, {}) << 74 << 0 << 7 << qint64(250000) << qint64(250000) << qint64(296000);
    // Remote frame, DLC 8 and no data field: 0 11111[0]11111[0]1 RTR 1, IDE 0, r0 0, DLC
    // 1000, CRC 0x20ed = 0 1 00000[1] 11101101. 34 + 3 + 13 = 50 bits, 400 us at 125 kbit/s.
    QTest::newRow("classic remote, DLC 8") << makeFrame(can, 0x7FF, false, {}, 8, true) << 50 << 0 << 3
                                           << qint64(125000) << qint64(125000) << qint64(400000);
    // 0 10101010101 RRS 0 IDE 0 FDF 1 res 0 BRS 1 | ESI 0 DLC 1000, 01010101 eight times:
    // no five equal bits. Nominal 17 + 12 = 29; data phase 1 + 4 + 64 + 4 + 17 + 6 + 1 = 97.
    // 29 x 2 us + 97 x 0.5 us = 106.5 us at 500 kbit/s and 2 Mbit/s.
    QTest::newRow("CAN FD 8 bytes with BRS") << makeFrame(brs, 0x555, false, QByteArray(8, 0x55)) << 29 << 97 << 6
                                             << qint64(500000) << qint64(2000000) << qint64(106500);
    // The same bits without BRS: all 126 at 500 kbit/s, 252 us.
    QTest::newRow("CAN FD 8 bytes without BRS") << makeFrame(fd, 0x555, false, QByteArray(8, 0x55)) << 126 << 0 << 6
                                                << qint64(500000) << qint64(2000000) << qint64(252000);
    // DLC 1111, 64 bytes of 01010101: CRC-21 and 7 fixed stuff bits. Data phase 1 + 4 + 512
    // + 4 + 21 + 7 + 1 = 550; 29 x 2 us + 550 x 0.2 us = 168 us at 500 kbit/s and 5 Mbit/s.
    QTest::newRow("CAN FD 64 bytes with BRS") << makeFrame(brs, 0x555, false, QByteArray(64, 0x55)) << 29 << 550 << 7
                                              << qint64(500000) << qint64(5000000) << qint64(168000);
    // SOF, id 0x000, RRS and IDE: 00000[1]00000[1]0000, FDF 1 res 0 BRS 1 | ESI 0 DLC 1001,
    // then 96 zeros: a stuff bit after zeros 5, 10, ..., 95 (19, at the data rate).
    // Nominal 17 + 2 + 12 = 31; data phase 1 + 4 + 96 + 19 + 4 + 17 + 6 + 1 = 148; stuff
    // 2 + 19 + 6 = 27. 31 x 2 us + 148 x 0.5 us = 136 us.
    QTest::newRow("CAN FD 12 zero bytes, stuffed in both phases")
        << makeFrame(brs, 0x000, false, QByteArray(12, 0)) << 31 << 148 << 27 << qint64(500000) << qint64(2000000)
        << qint64(136000);
    // ... BRS 1 | ESI 0 DLC 0001, data 11100000: the five zeros that end the data field would
    // call for a stuff bit; the fixed stuff bit before the stuff count stands in for it.
    // Data phase 1 + 4 + 8 + 4 + 17 + 6 + 1 = 41.
    QTest::newRow("CAN FD, five equal bits end the data field")
        << makeFrame(brs, 0x555, false, QByteArray(1, char(0xE0))) << 29 << 41 << 6 << qint64(500000) << qint64(2000000)
        << qint64(78500);
    // 0 11000110110 SRR 1 IDE 1 101111000100010000 (id 0x18daf110), RRS 0: the 0000 that
    // ends id B and RRS take a stuff bit; FDF 1 res 0 BRS 0 ESI 0 DLC 1011 (20 bytes), then
    // 10101010 twenty times. 36 + 1 + 12 = 49, data phase 1 + 4 + 160 + 4 + 21 + 7 + 1 =
    // 198, all at 500 kbit/s without BRS: 247 bits, 494 us.
    QTest::newRow("CAN FD extended, 20 bytes without BRS")
        << makeFrame(fd, 0x18DAF110, true, QByteArray(20, char(0xAA))) << 247 << 0 << 8 << qint64(500000)
        << qint64(2000000) << qint64(494000);
    // Ten bytes go as twelve (DLC 1001), the last two zero: after the last 01010101, 16
    // zeros take stuff bits after zeros 5, 10 and 15. Data phase 1 + 4 + 96 + 3 + 4 + 17 + 6
    // + 1 = 132; 58 us + 66 us = 124 us.
    QTest::newRow("CAN FD 10 bytes sent as 12") << makeFrame(brs, 0x555, false, QByteArray(10, 0x55)) << 29 << 132 << 9
                                                << qint64(500000) << qint64(2000000) << qint64(124000);
}

void TestFrameBits::workedFrames()
{
    QFETCH(CanDisplayFrame, frame);
    QFETCH(int, nominal);
    QFETCH(int, data);
    QFETCH(int, stuff);
    QFETCH(qint64, nominalRate);
    QFETCH(qint64, dataRate);
    QFETCH(qint64, ns);

    const FrameBits bits = frameBits(frame);
    QCOMPARE(bits.nominal, nominal);
    QCOMPARE(bits.data, data);
    QCOMPARE(bits.stuff, stuff);
    QCOMPARE(frameDurationNs(frame, {nominalRate, dataRate}), ns);
}

// Random classic frames: the stuff bits stay within floor((g + 8n - 1) / 4), g = 34 for a
// standard and 54 for an extended identifier, and every other bit is where the frame
// format puts it.
void TestFrameBits::classicStuffingStaysWithinItsBound()
{
    QRandomGenerator random(11);
    for (int i = 0; i < 20000; ++i) {
        const bool extended = random.bounded(2);
        const bool remote = random.bounded(8) == 0;
        const int length = random.bounded(9);
        QByteArray payload(length, 0);
        for (char& byte : payload)
            byte = char(random.bounded(256));
        // Runs of equal bytes make long runs of equal bits more likely.
        if (random.bounded(2))
            payload.fill(char(random.bounded(2) ? 0 : 0xFF));
        const quint32 id = random.generate() & (extended ? 0x1FFFFFFF : 0x7FF);
        const CanDisplayFrame frame = makeFrame(FrameProtocol::Can, id, extended, payload, length, remote);
        const FrameBits bits = frameBits(frame);
        const int stuffed = (extended ? 54 : 34) + (remote ? 0 : 8 * length);
        QVERIFY(bits.stuff <= (stuffed - 1) / 4);
        QCOMPARE(bits.nominal, stuffed + 13 + bits.stuff);
        QCOMPARE(bits.data, 0);
    }
}

// The catalogue's check value of CRC-15/CAN: the CRC of the ASCII bytes "123456789".
void TestFrameBits::crc15CheckValue()
{
    std::vector<uint8_t> bits;
    for (char c : QByteArrayLiteral("123456789"))
        for (int bit = 7; bit >= 0; --bit)
            bits.push_back(uint8_t((c >> bit) & 1));
    QCOMPARE(canCrc15(bits.data(), int(bits.size())), uint16_t(0x059E));
}

QTEST_GUILESS_MAIN(TestFrameBits)
#include "tst_framebits.moc"
