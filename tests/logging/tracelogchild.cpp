// Logs numbered frames to the trace file given (its extension chooses the format), 200
// every 10 ms, and prints how many the logger wrote, until it is killed.

#include "canbench/logging/tracelogger.h"
#include "loggedframes.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    TraceLogger logger;
    QString error;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const std::optional<TraceFormat> format = traceFormatForPath(path);
    if (!format || !logger.start(path, *format, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int64_t startUs = 1700000000000000;
    for (int next = 0;; next += 200) {
        logger.add(numberedFrames(next, 200, startUs));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::printf("%lld\n", static_cast<long long>(logger.status().frames));
        std::fflush(stdout);
    }
}
