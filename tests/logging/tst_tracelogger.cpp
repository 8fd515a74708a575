#include "canbench/logging/tracelogger.h"
#include "canbench/traces/tracefiles.h"
#include "loggedframes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

constexpr int64_t kStartUs = 1700000000000000;

// Reads the log back through the workbench's own reader, which the trace tests hold to
// python-can and can-utils.
std::vector<CanDisplayFrame> readBack(const QString& path, qint64* skipped = nullptr)
{
    QString error;
    std::unique_ptr<TraceSource> source = openTraceFile(path, error);
    std::vector<CanDisplayFrame> frames;
    if (!source)
        return frames;
    while (std::optional<CanDisplayFrame> frame = source->next())
        frames.push_back(*frame);
    if (skipped)
        *skipped = source->skippedLines();
    return frames;
}

bool sameFrame(const CanDisplayFrame& a, const CanDisplayFrame& b)
{
    return a.identifier == b.identifier && a.channel == b.channel && a.length == b.length
        && std::equal(a.data, a.data + a.length, b.data) && a.timeUs == b.timeUs;
}

// Makes the files of this process unable to grow past a size, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

} // namespace

class TestTraceLogger : public QObject {
    Q_OBJECT

private slots:
    void everyFrameIsLoggedInOrder_data();
    void everyFrameIsLoggedInOrder();
    void fullQueueDropsAndCounts();
    void fullDiskStopsAndKeepsTheFile();
    void unwritableFileIsRefused();

private:
    QTemporaryDir m_dir;
};

void TestTraceLogger::everyFrameIsLoggedInOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::newRow("candump log") << "trace.log" << int(TraceFormat::CandumpLog);
    QTest::newRow("ASC") << "trace.asc" << int(TraceFormat::VectorAsc);
}

void TestTraceLogger::everyFrameIsLoggedInOrder()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    const QString path = m_dir.filePath(name);
    TraceLogger logger;
    QString error;
    QVERIFY2(logger.start(path, TraceFormat(format), error), qPrintable(error));
    QVERIFY(logger.isRunning());
    std::vector<CanDisplayFrame> all;
    for (int batch = 0; batch < 5; ++batch) {
        const std::vector<CanDisplayFrame> frames = numberedFrames(batch * 1000, 1000, kStartUs);
        logger.add(frames);
        all.insert(all.end(), frames.begin(), frames.end());
    }
    // The writer hands the bytes to the system without waiting for the stop.
    QTRY_COMPARE(logger.status().frames, qint64(all.size()));
    QVERIFY(QFileInfo(path).size() > 0);
    logger.stop();
    QVERIFY(!logger.isRunning());
    QCOMPARE(logger.status().bytes, QFileInfo(path).size());
    QCOMPARE(logger.status().dropped, qint64(0));

    qint64 skipped = -1;
    const std::vector<CanDisplayFrame> read = readBack(path, &skipped);
    QCOMPARE(skipped, qint64(0));
    QCOMPARE(read.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i)
        QVERIFY2(sameFrame(read[i], all[i]), qPrintable(QStringLiteral("frame %1").arg(i)));
    // Frames after the stop go nowhere.
    logger.add(all);
    QCOMPARE(logger.status().frames, qint64(all.size()));
}

void TestTraceLogger::fullQueueDropsAndCounts()
{
    const QString path = m_dir.filePath(QStringLiteral("flood.log"));
    TraceLogger logger;
    QString error;
    QVERIFY(logger.start(path, TraceFormat::CandumpLog, error));
    logger.add(numberedFrames(0, int(TraceLogger::kQueueLimit) + 10, kStartUs));
    logger.stop();
    QCOMPARE(logger.status().dropped, qint64(10));
    QCOMPARE(logger.status().frames, qint64(TraceLogger::kQueueLimit));
    QCOMPARE(readBack(path).size(), TraceLogger::kQueueLimit);
}

// The file can grow to 64 KiB: logging stops with a reason once it cannot write, and the
// file keeps every whole line written before.
void TestTraceLogger::fullDiskStopsAndKeepsTheFile()
{
    const QString path = m_dir.filePath(QStringLiteral("full.log"));
    const rlim_t limit = 64 * 1024;
    TraceLogger logger;
    QSignalSpy failed(&logger, &TraceLogger::failed);
    {
        FileSizeLimit fileSizeLimit(limit);
        QString error;
        QVERIFY(logger.start(path, TraceFormat::CandumpLog, error));
        for (int batch = 0; batch < 100 && failed.isEmpty(); ++batch) {
            logger.add(numberedFrames(batch * 100, 100, kStartUs));
            QTest::qWait(5);
        }
        QTRY_COMPARE(failed.count(), 1);
        QTRY_VERIFY(!logger.isRunning());
        logger.stop();
    }
    QVERIFY(failed.first().first().toString().contains(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.size() > 0 && content.size() <= qsizetype(limit));
    QVERIFY(content.endsWith('\n'));
    qint64 skipped = -1;
    const std::vector<CanDisplayFrame> read = readBack(path, &skipped);
    QCOMPARE(skipped, qint64(0));
    QCOMPARE(qint64(content.count('\n')), qint64(read.size()));
    for (size_t i = 0; i < read.size(); ++i)
        QVERIFY(sameFrame(read[i], numberedFrame(int(i), kStartUs)));
}

void TestTraceLogger::unwritableFileIsRefused()
{
    TraceLogger logger;
    QString error;
    QVERIFY(!logger.start(m_dir.filePath(QStringLiteral("no/such/folder/trace.log")), TraceFormat::CandumpLog, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!logger.isRunning());
}

QTEST_GUILESS_MAIN(TestTraceLogger)
#include "tst_tracelogger.moc"
