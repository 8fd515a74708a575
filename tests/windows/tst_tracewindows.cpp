#include "canbench/look/messageboxes.h"
#include "canbench/replay/replayplayer.h"
#include "canbench/traces/tracefiles.h"
#include "canbench/windows/replaywindow.h"
#include "canbench/windows/tracelogwindow.h"
#include "tests/device/recordingvendorlibrary.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

CanDisplayFrame busFrame(uint32_t identifier, uint8_t channel, int64_t timeUs)
{
    CanDisplayFrame frame{};
    frame.identifier = identifier;
    frame.channel = channel;
    frame.length = 1;
    frame.data[0] = uint8_t(identifier);
    frame.timeUs = timeUs;
    return frame;
}

} // namespace

class TestTraceWindows : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void logWindowWritesEveryBusFrame();
    void logWindowRefusesAnUnknownType();
    void replayWindowPlaysACandumpLog();
    void replayWindowNeedsADeviceAndGoodIdentifiers();

private:
    void writeFile(const QString& path, const QByteArray& content);

    QTemporaryDir m_dir;
    QStringList m_warnings;
};

void TestTraceWindows::init()
{
    m_warnings.clear();
    setMessageBoxPresenter([this](const MessageBoxRequest& request) {
        m_warnings << request.text;
        return QMessageBox::Ok;
    });
}

void TestTraceWindows::cleanup()
{
    setMessageBoxPresenter({});
}

void TestTraceWindows::writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TestTraceWindows::logWindowWritesEveryBusFrame()
{
    TraceLogWindow window;
    QSignalSpy logging(&window, &TraceLogWindow::loggingChanged);
    const QString path = m_dir.filePath(QStringLiteral("bus.log"));
    window.setLogPath(path);
    window.findChild<QPushButton*>(QStringLiteral("logStart"))->click();
    QVERIFY(window.isLogging());
    window.onBusFrames(std::make_shared<const std::vector<CanDisplayFrame>>(
        std::vector<CanDisplayFrame>{busFrame(0x100, 0, 1700000000000000), busFrame(0x200, 1, 1700000000000100)}));
    window.onBusFrames(std::make_shared<const std::vector<CanDisplayFrame>>(
        std::vector<CanDisplayFrame>{busFrame(0x300, 0, 1700000000000200)}));
    QTRY_COMPARE(window.logger().status().frames, qint64(3));
    window.findChild<QPushButton*>(QStringLiteral("logStop"))->click();
    QCOMPARE(logging.count(), 2);
    QVERIFY(window.findChild<QLabel*>(QStringLiteral("logStatus"))->text().contains(QStringLiteral("3 帧")));

    QString error;
    std::unique_ptr<TraceSource> source = openTraceFile(path, error);
    QVERIFY2(source, qPrintable(error));
    QList<uint32_t> identifiers;
    while (std::optional<CanDisplayFrame> frame = source->next())
        identifiers << frame->identifier;
    QCOMPARE(identifiers, (QList<uint32_t>{0x100, 0x200, 0x300}));
    QVERIFY(m_warnings.isEmpty());
}

void TestTraceWindows::logWindowRefusesAnUnknownType()
{
    TraceLogWindow window;
    window.setLogPath(m_dir.filePath(QStringLiteral("bus.txt")));
    QVERIFY(!window.startLogging());
    QCOMPARE(m_warnings.size(), 1);
    window.setLogPath(m_dir.filePath(QStringLiteral("missing/folder/bus.log")));
    QVERIFY(!window.startLogging());
    QCOMPARE(m_warnings.size(), 2);
    QVERIFY(!window.isLogging());
}

// A log as candump -L writes it, with a line that is not a frame: played frame for frame,
// the line counted as skipped.
void TestTraceWindows::replayWindowPlaysACandumpLog()
{
    RecordingVendorLibrary library;
    QCOMPARE(library.openDevice(kUsbCan2DeviceType, 0, 0), 1u);
    ReplayPlayer player;
    player.setTarget({CanDeviceType::UsbCan2, 0, nullptr});
    ReplayWindow window(&player, traceFileOpener);
    const QString path = m_dir.filePath(QStringLiteral("candump.log"));
    writeFile(path,
              "(1700000000.000000) can0 123#1122\n"
              "(1700000000.010000) can1 1FFFFFFF#\n"
              "this is not a frame\n"
              "(1700000000.020000) can0 7FF#R\n");
    window.setTracePath(path);
    window.setDeviceOpen(true);
    auto* start = window.findChild<QPushButton*>(QStringLiteral("replayStart"));
    QVERIFY(start->isEnabled());
    start->click();
    QTRY_COMPARE(library.sent().size(), size_t(3));
    QTRY_VERIFY(start->isEnabled());
    const auto sent = library.sent();
    QCOMPARE(sent[0].frame.ID, 0x123u);
    QCOMPARE(sent[1].channel, 1);
    QCOMPARE(sent[1].frame.ExternFlag, uint8_t(1));
    QCOMPARE(sent[2].frame.RemoteFlag, uint8_t(1));
    const QString status = window.findChild<QLabel*>(QStringLiteral("replayStatus"))->text();
    QVERIFY2(status.contains(QStringLiteral("已发送：3")) && status.contains(QStringLiteral("跳过的行：1")),
             qPrintable(status));
    QVERIFY(m_warnings.isEmpty());
}

void TestTraceWindows::replayWindowNeedsADeviceAndGoodIdentifiers()
{
    ReplayPlayer player;
    ReplayWindow window(&player, traceFileOpener);
    auto* start = window.findChild<QPushButton*>(QStringLiteral("replayStart"));
    window.setTracePath(m_dir.filePath(QStringLiteral("gone.log")));
    QVERIFY(!start->isEnabled());
    window.setDeviceOpen(true);
    QVERIFY(start->isEnabled());

    window.findChild<QLineEdit*>(QStringLiteral("replayIdentifiers"))->setText(QStringLiteral("123 xyz"));
    start->click();
    QCOMPARE(m_warnings.size(), 1);
    window.findChild<QLineEdit*>(QStringLiteral("replayIdentifiers"))->clear();
    // The file does not exist: the reader's reason is shown and nothing plays.
    start->click();
    QCOMPARE(m_warnings.size(), 2);
    QVERIFY(!player.isPlaying());
}

QTEST_MAIN(TestTraceWindows)
#include "tst_tracewindows.moc"
