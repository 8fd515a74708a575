// Nanoseconds per signal for packing and unpacking, Intel and Motorola, 1 to 64 bits, and
// microseconds per received frame through the display widget. Goal: unpacking under 50 ns
// per signal.

#include "canbench/dbc/candbc.h"
#include "canbench/dbc/signalcodec.h"
#include "canbench/dbcui/sdbcsigwidget.h"

#include <QApplication>
#include <QCanSignalDescription>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

volatile double sink;

QCanSignalDescription makeSignal(bool motorola, int start, int length)
{
    QCanSignalDescription signal;
    signal.setStartBit(quint16(start));
    signal.setBitLength(quint16(length));
    signal.setDataEndian(motorola ? QSysInfo::BigEndian : QSysInfo::LittleEndian);
    signal.setDataFormat(length % 2 ? QtCanBus::DataFormat::SignedInteger : QtCanBus::DataFormat::UnsignedInteger);
    signal.setFactor(0.5);
    signal.setOffset(-3);
    return signal;
}

// Every placement of the length that fits, so that all byte spans are exercised.
std::vector<SignalLayout> layoutsOf(bool motorola, int length)
{
    std::vector<SignalLayout> layouts;
    for (int start = 0; start < 64; ++start) {
        const SignalLayout layout = signalLayout(makeSignal(motorola, start, length));
        if (layout.usable())
            layouts.push_back(layout);
    }
    return layouts;
}

double nsPerCall(const std::vector<SignalLayout>& layouts, bool pack)
{
    uchar frame[8] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0};
    const int rounds = 2000000 / int(layouts.size()) + 1;
    QElapsedTimer timer;
    timer.start();
    double total = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const SignalLayout& layout : layouts) {
            if (pack) {
                packSignalValue(layout, double(r & 0xFF), frame);
            } else {
                double value;
                unpackSignalValue(layout, frame, &value);
                total += value;
            }
        }
        frame[r & 7] ^= uchar(r);
    }
    sink = total + frame[0];
    return double(timer.nsecsElapsed()) / (double(rounds) * double(layouts.size()));
}

QString displayDbc(const QTemporaryDir& dir)
{
    QString text = QStringLiteral("VERSION \"\"\n\nBU_: Ecu Tester\n\nBO_ 256 Status: 8 Ecu\n");
    for (int i = 0; i < 8; ++i)
        text += QStringLiteral(" SG_ Signal%1 : %2|8@1+ (0.5,0) [0|127.5] \"V\" Tester\n").arg(i).arg(i * 8);
    text += QStringLiteral("VAL_ 256 Signal0 0 \"Off\" 1 \"On\" ;\n");
    const QString path = dir.filePath("display.dbc");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return path;
}

double usPerFrame(SDbcSigWidget& widget, bool changing)
{
    const int frames = 20000;
    QByteArray bytes(8, 0);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        if (changing)
            bytes[i & 7] = char(i);
        widget.showFrameData(bytes);
    }
    return double(timer.nsecsElapsed()) / frames / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::printf("signal codec, ns per signal (every placement of each length)\n");
    std::printf("%6s %14s %14s %14s %14s\n", "bits", "intel unpack", "intel pack", "motorola unpack", "motorola pack");
    double worstUnpack = 0;
    for (int length = 1; length <= 64; ++length) {
        const auto intel = layoutsOf(false, length);
        const auto motorola = layoutsOf(true, length);
        const double iu = nsPerCall(intel, false), ip = nsPerCall(intel, true);
        const double mu = nsPerCall(motorola, false), mp = nsPerCall(motorola, true);
        worstUnpack = std::max({worstUnpack, iu, mu});
        if (length == 1 || length % 8 == 0 || length == 12 || length == 20)
            std::printf("%6d %14.2f %14.2f %15.2f %14.2f\n", length, iu, ip, mu, mp);
    }
    std::printf("worst unpack over 1..64 bits: %.2f ns per signal (goal < 50)\n\n", worstUnpack);

    QTemporaryDir dir;
    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    if (!dbc.loadFile(displayDbc(dir))) {
        std::printf("display database did not load\n");
        return 1;
    }
    SDbcSigWidget widget(SDbcSigWidget::DisplayMode);
    widget.setMessage(&dbc, 0);
    std::printf("display widget, 8 signals, us per showFrameData: %.2f changing, %.2f unchanged\n",
                usPerFrame(widget, true), usPerFrame(widget, false));
    return 0;
}
