// Loading time of CanDBC against the DBC parser's own time for the same text: a generated
// file of 1,000 messages and 10,000 signals, and the largest file of the shared corpus.
// Goal: loading costs at most 1.5 times the parser.

#include "canbench/dbc/candbc.h"

#include <QCanDbcFileParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 9;

QByteArray generatedDbc(int messages, int signalsPerMessage)
{
    QString text = QStringLiteral("VERSION \"\"\n\nNS_ :\n\tCM_\n\tBA_DEF_\n\tBA_\n\tVAL_\n\nBS_:\n\n"
                                  "BU_: Engine Cluster Gateway\n\n");
    QString tail;
    for (int m = 0; m < messages; ++m) {
        const quint32 id = m % 3 ? 0x100 + m : 0x80000000u + 0x18FF0000u + m;
        text += QStringLiteral("BO_ %1 Message_%2: 8 Engine\n").arg(id).arg(m);
        for (int s = 0; s < signalsPerMessage; ++s) {
            const bool motorola = (m + s) % 2;
            const int start = motorola ? s * 6 + 5 : s * 6;
            text += QStringLiteral(" SG_ Signal_%1_%2 : %3|6@%4%5 (0.5,-2) [-2|29.5] \"unit\" Cluster,Gateway\n")
                        .arg(m)
                        .arg(s)
                        .arg(start)
                        .arg(motorola ? 0 : 1)
                        .arg(s % 3 ? '+' : '-');
        }
        text += QLatin1Char('\n');
        tail += QStringLiteral("CM_ SG_ %1 Signal_%2_0 \"Signal zero of message %2\";\n").arg(id).arg(m);
        tail += QStringLiteral("BA_ \"GenMsgCycleTime\" BO_ %1 %2;\n").arg(id).arg(10 * (m % 10 + 1));
        tail += QStringLiteral("BA_ \"GenSigStartValue\" SG_ %1 Signal_%2_1 0;\n").arg(id).arg(m);
        if (m % 4 == 0)
            tail += QStringLiteral("VAL_ %1 Signal_%2_2 0 \"Off\" 1 \"On\" 2 \"Error\" ;\n").arg(id).arg(m);
    }
    text +=
        QStringLiteral("BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\nBA_DEF_ SG_ \"GenSigStartValue\" INT 0 65535;\n");
    return (text + tail).toUtf8();
}

double elapsedMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool compare(const char* label, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    QCanDbcFileParser parser;
    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    bool parsed = false;
    bool loaded = false;
    // Interleaved, so that load from other processes falls on both alike.
    std::vector<double> parseTimes;
    std::vector<double> loadTimes;
    for (int i = 0; i < kRuns; ++i) {
        parseTimes.push_back(elapsedMs([&] { parsed = parser.parseData(text); }));
        loadTimes.push_back(elapsedMs([&] { loaded = dbc.loadFile(path); }));
    }
    const double parseMs = median(parseTimes);
    const double loadMs = median(loadTimes);
    int signalCount = 0;
    for (int i = 0; i < dbc.messageCount(); ++i)
        signalCount += int(dbc.message(i).signalMap.size());
    std::printf(
        "%s: %s\n  parser %s in %.2f ms; loadFile %s in %.2f ms (%d messages, %d signals); ratio %.2f (goal <= 1.5)\n",
        label, qPrintable(QFileInfo(path).fileName()), parsed ? "ok" : "FAILED", parseMs, loaded ? "ok" : "FAILED",
        loadMs, dbc.messageCount(), signalCount, loadMs / parseMs);
    return true;
}

QString largestCorpusFile()
{
    QString largest;
    qint64 size = -1;
    for (const char* folder : {"opendbc", "cantools"}) {
        QDir dir(QStringLiteral(CANBENCH_DBC_CORPUS "/") + QLatin1String(folder));
        for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.dbc")}, QDir::Files)) {
            if (info.size() > size) {
                size = info.size();
                largest = info.filePath();
            }
        }
    }
    return largest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The corpus files' parser warnings would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("canbench.dbc.debug=false"));
    QTemporaryDir dir;
    const QString generated = dir.filePath("generated.dbc");
    QFile file(generated);
    if (!file.open(QIODevice::WriteOnly) || file.write(generatedDbc(1000, 10)) < 0)
        return 1;
    file.close();
    std::printf("median of %d kRuns each\n", kRuns);
    compare("generated, 1,000 messages, 10,000 signals", generated);
    const QString largest = largestCorpusFile();
    if (largest.isEmpty() || !compare("largest corpus file", largest))
        std::printf("corpus not found\n");
    return 0;
}
