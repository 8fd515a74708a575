#include "canbench/dbc/signalcodec.h"
#include "canbench/frames/frametext.h"

#include <QCanSignalDescription>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

QCanSignalDescription makeSignal(bool motorola, int start, int length, bool isSigned, double factor = 1,
                                 double offset = 0)
{
    QCanSignalDescription signal;
    signal.setName(QStringLiteral("s"));
    signal.setStartBit(quint16(start));
    signal.setBitLength(quint16(length));
    signal.setDataEndian(motorola ? QSysInfo::BigEndian : QSysInfo::LittleEndian);
    signal.setDataFormat(isSigned ? QtCanBus::DataFormat::SignedInteger : QtCanBus::DataFormat::UnsignedInteger);
    signal.setFactor(factor);
    signal.setOffset(offset);
    return signal;
}

QString textOf(const uchar* frame)
{
    return bytesToHexText(QByteArray(reinterpret_cast<const char*>(frame), 8), 8).trimmed();
}

// The frame bits a signal owns: pack all ones (-1 as a signed field) into an empty frame.
quint64 ownedBits(const SignalLayout& layout)
{
    uchar frame[8] = {};
    SignalLayout ones = layout;
    ones.factor = 1;
    ones.offset = 0;
    ones.kind = SignalLayout::Kind::Signed;
    packSignalValue(ones, -1.0, frame);
    quint64 bits;
    std::memcpy(&bits, frame, 8);
    return bits;
}

// The frame bits a field occupies, least significant field bit first, walked bit by bit
// along the DBC numbering; empty when the field leaves the frame's bytes.
std::vector<int> fieldBits(bool motorola, int start, int length, int frameBytes)
{
    std::vector<int> bits;
    int bit = start;
    for (int k = 0; k < length; ++k) {
        if (bit < 0 || bit >= frameBytes * 8)
            return {};
        bits.push_back(bit);
        bit = !motorola ? bit + 1 : bit % 8 == 0 ? bit + 15 : bit - 1;
    }
    if (motorola)
        std::reverse(bits.begin(), bits.end());
    return bits;
}

bool frameBit(const uchar* bytes, int bit)
{
    return (bytes[bit / 8] >> (bit % 8)) & 1;
}

} // namespace

class TestSignalCodec : public QObject {
    Q_OBJECT

private slots:
    void workedExamples_data();
    void workedExamples();
    void packKeepsOtherBits_data();
    void packKeepsOtherBits();
    void fullWidthSignals_data();
    void fullWidthSignals();
    void signedFortyBits();
    void canFdFrames_data();
    void canFdFrames();
    void everyFieldOfALongFrame_data();
    void everyFieldOfALongFrame();
    void outsideFrameIsSkipped_data();
    void outsideFrameIsSkipped();
    void floats();
    void wrapsHugeValues();
    void refusedFactorIsUnscaled_data();
    void refusedFactorIsUnscaled();
    void decimalsForFactor_data();
    void decimalsForFactor();
    void valueTableKey_data();
    void valueTableKey();
    void rawValuesPackUnscaled();
    void signalRange_data();
    void signalRange();
};

void TestSignalCodec::workedExamples_data()
{
    QTest::addColumn<bool>("motorola");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("physical");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<double>("unpacked");

    QTest::newRow("intel 0|8") << false << 0 << 8 << false << 1.0 << 0.0 << 18.0 << "12 00 00 00 00 00 00 00" << 18.0;
    QTest::newRow("intel 4|12") << false << 4 << 12 << false << 1.0 << 0.0 << 2748.0 << "c0 ab 00 00 00 00 00 00"
                                << 2748.0;
    QTest::newRow("intel 12|20 three bytes")
        << false << 12 << 20 << false << 1.0 << 0.0 << 703710.0 << "00 e0 cd ab 00 00 00 00" << 703710.0;
    QTest::newRow("intel 48|16") << false << 48 << 16 << false << 1.0 << 0.0 << 4660.0 << "00 00 00 00 00 00 34 12"
                                 << 4660.0;
    QTest::newRow("motorola 7|16") << true << 7 << 16 << false << 1.0 << 0.0 << 4660.0 << "12 34 00 00 00 00 00 00"
                                   << 4660.0;
    QTest::newRow("motorola 11|12") << true << 11 << 12 << false << 1.0 << 0.0 << 2748.0 << "00 0a bc 00 00 00 00 00"
                                    << 2748.0;
    QTest::newRow("motorola 13|20") << true << 13 << 20 << false << 1.0 << 0.0 << 703710.0 << "00 2a f3 78 00 00 00 00"
                                    << 703710.0;
    QTest::newRow("motorola 3|4 single byte")
        << true << 3 << 4 << false << 1.0 << 0.0 << 5.0 << "05 00 00 00 00 00 00 00" << 5.0;
    QTest::newRow("motorola 7|8 exactly one byte")
        << true << 7 << 8 << false << 1.0 << 0.0 << 171.0 << "ab 00 00 00 00 00 00 00" << 171.0;
    QTest::newRow("motorola 39|12 signed")
        << true << 39 << 12 << true << 1.0 << 0.0 << -1.0 << "00 00 00 00 ff f0 00 00" << -1.0;
    QTest::newRow("intel signed scaled") << false << 8 << 8 << true << 0.5 << -10.0 << -20.0
                                         << "00 ec 00 00 00 00 00 00" << -20.0;
    QTest::newRow("half rounds up") << false << 0 << 8 << false << 0.5 << 0.0 << 1.25 << "03 00 00 00 00 00 00 00"
                                    << 1.5;
    QTest::newRow("negative half rounds down")
        << false << 0 << 8 << true << 0.5 << 0.0 << -1.25 << "fd 00 00 00 00 00 00 00" << -1.5;
    QTest::newRow("wraps without clamping")
        << false << 0 << 4 << false << 1.0 << 0.0 << 300.0 << "0c 00 00 00 00 00 00 00" << 12.0;
    QTest::newRow("negative into unsigned wraps")
        << false << 0 << 8 << false << 1.0 << 0.0 << -1.0 << "ff 00 00 00 00 00 00 00" << 255.0;
}

void TestSignalCodec::workedExamples()
{
    QFETCH(bool, motorola);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, isSigned);
    QFETCH(double, factor);
    QFETCH(double, offset);
    QFETCH(double, physical);
    QFETCH(QString, frame);
    QFETCH(double, unpacked);

    const SignalLayout layout = signalLayout(makeSignal(motorola, start, length, isSigned, factor, offset));
    uchar bytes[8] = {};
    QVERIFY(packSignalValue(layout, physical, bytes));
    QCOMPARE(textOf(bytes), frame);
    double value = 0;
    QVERIFY(unpackSignalValue(layout, bytes, &value));
    QCOMPARE(value, unpacked);
}

// Every start and length of both orders that fits: a signal packed into a frame of random
// bytes changes exactly its own bits and unpacks to what was packed.
void TestSignalCodec::packKeepsOtherBits_data()
{
    QTest::addColumn<bool>("motorola");
    QTest::newRow("intel") << false;
    QTest::newRow("motorola") << true;
}

void TestSignalCodec::packKeepsOtherBits()
{
    QFETCH(bool, motorola);
    QRandomGenerator random(42);
    int checked = 0;
    for (int length = 1; length <= 64; ++length) {
        for (int start = 0; start < 64; ++start) {
            const SignalLayout layout = signalLayout(makeSignal(motorola, start, length, false));
            if (!layout.usable())
                continue;
            const quint64 owned = ownedBits(layout);
            QCOMPARE(qPopulationCount(owned), length);
            quint64 before = random.generate64();
            uchar frame[8];
            std::memcpy(frame, &before, 8);
            const quint64 raw = random.generate64() & layout.mask & ((quint64(1) << 52) - 1);
            QVERIFY(packSignalValue(layout, double(raw), frame));
            quint64 after;
            std::memcpy(&after, frame, 8);
            if ((after & ~owned) != (before & ~owned))
                QFAIL(qPrintable(QStringLiteral("start %1 length %2 changed other bits").arg(start).arg(length)));
            double value = -1;
            QVERIFY(unpackSignalValue(layout, frame, &value));
            QCOMPARE(value, double(raw));
            ++checked;
        }
    }
    // Intel fits for start + length <= 64; Motorola likewise counted from the top.
    QCOMPARE(checked, 64 * 65 / 2);
}

void TestSignalCodec::fullWidthSignals_data()
{
    QTest::addColumn<bool>("motorola");
    QTest::addColumn<int>("start");
    QTest::newRow("intel start 0") << false << 0;
    QTest::newRow("motorola start 7") << true << 7;
}

void TestSignalCodec::fullWidthSignals()
{
    QFETCH(bool, motorola);
    QFETCH(int, start);

    const SignalLayout unsignedLayout = signalLayout(makeSignal(motorola, start, 64, false));
    QCOMPARE(unsignedLayout.mask, ~quint64(0));
    QCOMPARE(ownedBits(unsignedLayout), ~quint64(0));
    uchar frame[8] = {};
    QVERIFY(packSignalValue(unsignedLayout, 18446744073709549568.0, frame)); // 2^64 - 2048
    QCOMPARE(textOf(frame), motorola ? QString("ff ff ff ff ff ff f8 00") : QString("00 f8 ff ff ff ff ff ff"));
    double value = 0;
    QVERIFY(unpackSignalValue(unsignedLayout, frame, &value));
    QCOMPARE(value, 18446744073709549568.0);

    const SignalLayout signedLayout = signalLayout(makeSignal(motorola, start, 64, true));
    std::memset(frame, 0, 8);
    QVERIFY(packSignalValue(signedLayout, -2.0, frame));
    QCOMPARE(textOf(frame), motorola ? QString("ff ff ff ff ff ff ff fe") : QString("fe ff ff ff ff ff ff ff"));
    QVERIFY(unpackSignalValue(signedLayout, frame, &value));
    QCOMPARE(value, -2.0);
}

void TestSignalCodec::signedFortyBits()
{
    const SignalLayout layout = signalLayout(makeSignal(false, 8, 40, true));
    const uchar frame[8] = {0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x55, 0x55};
    double value = 0;
    QVERIFY(unpackSignalValue(layout, frame, &value));
    QCOMPARE(value, -545460846593.0); // 0x80FFFFFFFF - 2^40
    const uchar positive[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0};
    QVERIFY(unpackSignalValue(layout, positive, &value));
    QCOMPARE(value, 549755813887.0);
}

void TestSignalCodec::canFdFrames_data()
{
    QTest::addColumn<bool>("motorola");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<double>("raw");
    QTest::addColumn<QString>("bytes"); // the frame's bytes from byte 56 on, or from 0 for "whole"

    // Byte 63 is bits 504..511.
    QTest::newRow("intel last byte") << false << 504 << 8 << 64 << 171.0 << "00 00 00 00 00 00 00 ab";
    QTest::newRow("motorola last byte") << true << 511 << 8 << 64 << 171.0 << "00 00 00 00 00 00 00 ab";
    QTest::newRow("intel bytes 62-63") << false << 500 << 12 << 64 << 2748.0 << "00 00 00 00 00 00 c0 ab";
    QTest::newRow("motorola bytes 62-63") << true << 499 << 12 << 64 << 2748.0 << "00 00 00 00 00 00 0a bc";
    QTest::newRow("intel in a 12-byte frame") << false << 80 << 16 << 12 << 4660.0 << "whole";
    // 64 bits from bit 4 of byte 1 (Intel) or from bit 3 of byte 1 down (Motorola) cover
    // nine bytes. The value is 0xFEDCBA9876543000, exact as a double.
    QTest::newRow("intel 64 bits over nine bytes") << false << 12 << 64 << 16 << 18364758544493064192.0 << "whole";
    QTest::newRow("motorola 64 bits over nine bytes") << true << 11 << 64 << 16 << 18364758544493064192.0 << "whole";
}

// Fields anywhere in a CAN FD frame, also past byte 8 and over nine bytes.
void TestSignalCodec::canFdFrames()
{
    QFETCH(bool, motorola);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, frameBytes);
    QFETCH(double, raw);
    QFETCH(QString, bytes);

    const SignalLayout layout = signalLayout(makeSignal(motorola, start, length, false), frameBytes);
    QVERIFY(layout.usable());
    QVERIFY(!signalLayout(makeSignal(motorola, start, length, false)).usable());
    std::vector<uchar> frame(size_t(frameBytes), 0);
    QVERIFY(packRawValue(layout, raw, frame.data()));
    const QByteArray packed(reinterpret_cast<const char*>(frame.data()), frameBytes);
    if (bytes != QStringLiteral("whole"))
        QCOMPARE(bytesToHexText(packed.mid(56), 8).trimmed(), bytes);
    // The field's bits, walked one by one, hold the value.
    quint64 field = 0;
    const std::vector<int> bits = fieldBits(motorola, start, length, frameBytes);
    for (int k = 0; k < length; ++k)
        field |= quint64(frameBit(frame.data(), bits[size_t(k)])) << k;
    QCOMPARE(double(field), raw);
    double unpacked = 0;
    QVERIFY(unpackRawValue(layout, frame.data(), &unpacked));
    QCOMPARE(unpacked, raw);
}

void TestSignalCodec::everyFieldOfALongFrame_data()
{
    QTest::addColumn<bool>("motorola");
    QTest::newRow("intel") << false;
    QTest::newRow("motorola") << true;
}

// Every start and length in a 64-byte frame of random bytes: usable exactly when the field
// lies in the frame, packing changes only the field's bits, and unpacking reads them back.
void TestSignalCodec::everyFieldOfALongFrame()
{
    QFETCH(bool, motorola);
    QRandomGenerator random(7);
    int usable = 0;
    for (int length = 1; length <= 64; ++length) {
        for (int start = 0; start < 512; ++start) {
            const std::vector<int> bits = fieldBits(motorola, start, length, kMaxFrameBytes);
            const SignalLayout layout = signalLayout(makeSignal(motorola, start, length, false), kMaxFrameBytes);
            QCOMPARE(layout.usable(), !bits.empty());
            if (bits.empty())
                continue;
            ++usable;
            uchar before[kMaxFrameBytes];
            for (uchar& b : before)
                b = uchar(random.bounded(256));
            uchar frame[kMaxFrameBytes];
            std::memcpy(frame, before, sizeof frame);
            const quint64 raw = random.generate64() & layout.mask & ((quint64(1) << 52) - 1);
            QVERIFY(packRawValue(layout, double(raw), frame));
            bool owned[kMaxFrameBytes * 8] = {};
            for (int k = 0; k < length; ++k) {
                const int bit = bits[size_t(k)];
                owned[bit] = true;
                if (frameBit(frame, bit) != ((raw >> k) & 1))
                    QFAIL(qPrintable(QStringLiteral("start %1 length %2: bit %3").arg(start).arg(length).arg(k)));
            }
            for (int bit = 0; bit < kMaxFrameBytes * 8; ++bit) {
                if (!owned[bit] && frameBit(frame, bit) != frameBit(before, bit))
                    QFAIL(qPrintable(
                        QStringLiteral("start %1 length %2 changed bit %3").arg(start).arg(length).arg(bit)));
            }
            double value = -1;
            QVERIFY(unpackRawValue(layout, frame, &value));
            QCOMPARE(value, double(raw));
        }
    }
    // Either order: 512 - length + 1 places for each length.
    QCOMPARE(usable, 64 * 513 - 64 * 65 / 2);
}

void TestSignalCodec::outsideFrameIsSkipped_data()
{
    QTest::addColumn<bool>("motorola");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    QTest::newRow("intel past byte 7") << false << 60 << 8;
    QTest::newRow("intel in byte 9") << false << 72 << 8;
    QTest::newRow("motorola past byte 7") << true << 59 << 8;
    QTest::newRow("motorola start beyond frame") << true << 71 << 4;
    QTest::newRow("empty") << false << 0 << 0;
    QTest::newRow("longer than 64") << false << 0 << 65;
}

void TestSignalCodec::outsideFrameIsSkipped()
{
    QFETCH(bool, motorola);
    QFETCH(int, start);
    QFETCH(int, length);

    const SignalLayout layout = signalLayout(makeSignal(motorola, start, length, false));
    QVERIFY(!layout.usable());
    uchar frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    QVERIFY(!packSignalValue(layout, 255, frame));
    QCOMPARE(textOf(frame), QStringLiteral("01 02 03 04 05 06 07 08"));
    double value = 99;
    QVERIFY(!unpackSignalValue(layout, frame, &value));
    QCOMPARE(value, 99.0);
}

void TestSignalCodec::floats()
{
    QCanSignalDescription single = makeSignal(false, 32, 32, false, 2, 1);
    single.setDataFormat(QtCanBus::DataFormat::Float);
    uchar frame[8] = {};
    QVERIFY(packSignalValue(signalLayout(single), 4.0, frame)); // raw 1.5f = 0x3fc00000
    QCOMPARE(textOf(frame), QStringLiteral("00 00 00 00 00 00 c0 3f"));
    double value = 0;
    QVERIFY(unpackSignalValue(signalLayout(single), frame, &value));
    QCOMPARE(value, 4.0);

    QCanSignalDescription dbl = makeSignal(true, 7, 64, false);
    dbl.setDataFormat(QtCanBus::DataFormat::Double);
    QVERIFY(packSignalValue(signalLayout(dbl), -0.1, frame));
    QCOMPARE(textOf(frame), QStringLiteral("bf b9 99 99 99 99 99 9a"));
    QVERIFY(unpackSignalValue(signalLayout(dbl), frame, &value));
    QCOMPARE(value, -0.1);

    // No bit rule for a float that is not 32 bits wide, or for text.
    single.setBitLength(16);
    QVERIFY(!signalLayout(single).usable());
    single.setDataFormat(QtCanBus::DataFormat::AsciiString);
    QVERIFY(!signalLayout(single).usable());
}

void TestSignalCodec::wrapsHugeValues()
{
    const SignalLayout layout = signalLayout(makeSignal(false, 0, 16, true));
    const double cases[] = {1e30, -1e30, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 18446744073709551616.0 + 4096.0 * 3};
    for (double physical : cases) {
        uchar frame[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        QVERIFY(packSignalValue(layout, physical, frame));
        QCOMPARE(textOf(frame).mid(6), QStringLiteral("ff ff ff ff ff ff"));
    }
    uchar frame[8] = {};
    QVERIFY(packSignalValue(layout, 65536.0 * 1e6 + 0x1234, frame));
    QCOMPARE(textOf(frame), QStringLiteral("34 12 00 00 00 00 00 00"));
}

void TestSignalCodec::refusedFactorIsUnscaled_data()
{
    QTest::addColumn<double>("factor");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("nearly zero") << 1e-100;
}

// The description refuses such factors and keeps NaN ("no factor"); the codec once packed
// 0 and unpacked NaN for every value of such a signal.
void TestSignalCodec::refusedFactorIsUnscaled()
{
    QFETCH(double, factor);
    const SignalLayout layout = signalLayout(makeSignal(false, 0, 8, false, factor, 2));
    uchar frame[8] = {};
    QVERIFY(packSignalValue(layout, 20, frame));
    QCOMPARE(textOf(frame), QStringLiteral("12 00 00 00 00 00 00 00"));
    double physical = 0;
    QVERIFY(unpackSignalValue(layout, frame, &physical));
    QCOMPARE(physical, 20.0);
}

void TestSignalCodec::decimalsForFactor_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("decimals");

    QTest::newRow("1") << 1.0 << 0;
    QTest::newRow("0.5") << 0.5 << 1;
    QTest::newRow("0.05") << 0.05 << 2;
    QTest::newRow("0.125") << 0.125 << 3;
    QTest::newRow("0.0001") << 0.0001 << 4;
    QTest::newRow("1e-05") << 1e-05 << 5;
    QTest::newRow("2.5e-06") << 2.5e-06 << 6;
    QTest::newRow("1e+06") << 1e+06 << 6;
    QTest::newRow("100000") << 100000.0 << 0;
}

void TestSignalCodec::decimalsForFactor()
{
    QFETCH(double, factor);
    QFETCH(int, decimals);
    QCOMPARE(::decimalsForFactor(factor), decimals);
}

void TestSignalCodec::valueTableKey_data()
{
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<double>("raw");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("key");

    QTest::newRow("unsigned") << false << 3.0 << true << 3u;
    QTest::newRow("unsigned largest key") << false << 4294967295.0 << true << 4294967295u;
    QTest::newRow("unsigned beyond 32 bits") << false << 4294967298.0 << false << 0u;
    QTest::newRow("signed -1 as the loader keeps it") << true << -1.0 << true << 4294967295u;
    QTest::newRow("signed lowest key") << true << -2147483648.0 << true << 2147483648u;
    QTest::newRow("signed beyond 31 bits") << true << 2147483648.0 << false << 0u;
    QTest::newRow("fraction") << true << 3.5 << false << 0u;
    QTest::newRow("NaN") << true << std::nan("") << false << 0u;
}

// Keys name raw values, and a key read back names the raw value it was found for.
void TestSignalCodec::valueTableKey()
{
    QFETCH(bool, isSigned);
    QFETCH(double, raw);
    QFETCH(bool, ok);
    QFETCH(quint32, key);

    const SignalLayout layout = signalLayout(makeSignal(false, 0, 64, isSigned));
    quint32 result = 0;
    QCOMPARE(::valueTableKey(layout, raw, &result), ok);
    QCOMPARE(result, key);
    if (ok)
        QCOMPARE(rawValueOfKey(layout, key), raw);
}

// A table entry packs its raw value, untouched by factor and offset; -1 of a signed
// field is all ones.
void TestSignalCodec::rawValuesPackUnscaled()
{
    const SignalLayout layout = signalLayout(makeSignal(false, 8, 8, true, 0.5, 10));
    uchar frame[8] = {};
    QVERIFY(packRawValue(layout, rawValueOfKey(layout, 4294967295u), frame));
    QCOMPARE(textOf(frame), QStringLiteral("00 ff 00 00 00 00 00 00"));
    double raw = 0;
    QVERIFY(unpackRawValue(layout, frame, &raw));
    QCOMPARE(raw, -1.0);
    double physical = 0;
    QVERIFY(unpackSignalValue(layout, frame, &physical));
    QCOMPARE(physical, 9.5);
}

void TestSignalCodec::signalRange_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("fileMinimum");
    QTest::addColumn<double>("fileMaximum");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    QTest::newRow("unsigned 8") << 0 << 8 << false << 1.0 << 0.0 << 0.0 << 0.0 << 0.0 << 255.0;
    QTest::newRow("signed 8") << 0 << 8 << true << 1.0 << 0.0 << 0.0 << 0.0 << -128.0 << 127.0;
    QTest::newRow("signed 1") << 0 << 1 << true << 1.0 << 0.0 << 0.0 << 0.0 << -1.0 << 0.0;
    QTest::newRow("scaled") << 0 << 12 << false << 0.5 << -10.0 << 0.0 << 0.0 << -10.0 << 2037.5;
    QTest::newRow("signed scaled") << 0 << 8 << true << 0.5 << 10.0 << 0.0 << 0.0 << -54.0 << 73.5;
    QTest::newRow("negative factor") << 0 << 4 << false << -2.0 << 0.0 << 0.0 << 0.0 << -30.0 << 0.0;
    QTest::newRow("signed negative factor") << 0 << 8 << true << -1.0 << 0.0 << 0.0 << 0.0 << -127.0 << 128.0;
    QTest::newRow("unsigned 53") << 0 << 53 << false << 1.0 << 0.0 << 0.0 << 0.0 << 0.0 << 9007199254740991.0;
    QTest::newRow("unsigned 54") << 0 << 54 << false << 1.0 << 0.0 << 0.0 << 0.0 << 0.0 << 18014398509481982.0;
    QTest::newRow("unsigned 64") << 0 << 64 << false << 1.0 << 0.0 << 0.0 << 0.0 << 0.0 << 18446744073709549568.0;
    QTest::newRow("signed 64") << 0 << 64 << true << 1.0 << 0.0 << 0.0 << 0.0 << -9223372036854775808.0
                               << 9223372036854774784.0;
    QTest::newRow("given range") << 0 << 8 << false << 1.0 << 0.0 << 0.0 << 100.0 << 0.0 << 100.0;
    QTest::newRow("given range below zero") << 0 << 8 << true << 1.0 << 0.0 << -5.0 << 0.0 << -5.0 << 0.0;
    QTest::newRow("field outside the frame") << 60 << 8 << false << 1.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
}

// [0|0] stands for the field's whole range, and both ends pack as themselves.
void TestSignalCodec::signalRange()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, isSigned);
    QFETCH(double, factor);
    QFETCH(double, offset);
    QFETCH(double, fileMinimum);
    QFETCH(double, fileMaximum);
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    QCanSignalDescription signal = makeSignal(false, start, length, isSigned, factor, offset);
    signal.setRange(fileMinimum, fileMaximum);
    const SignalLayout layout = signalLayout(signal);
    const SignalRange range = ::signalRange(signal, layout);
    QCOMPARE(range.minimum, minimum);
    QCOMPARE(range.maximum, maximum);
    if (!layout.usable())
        return;
    for (double end : {range.minimum, range.maximum}) {
        uchar frame[8] = {};
        QVERIFY(packSignalValue(layout, end, frame));
        double unpacked = 0;
        QVERIFY(unpackSignalValue(layout, frame, &unpacked));
        QCOMPARE(unpacked, end);
    }
}

QTEST_GUILESS_MAIN(TestSignalCodec)
#include "tst_signalcodec.moc"
