/*
 * Drives SCANTracingW through its toolbar actions, its cache-size editor and its receive slots,
 * then checks the table model, the scroll bar and the saved files. Each test gets a fresh window
 * from init. init also installs a message box presenter that records every warning as title:text
 * in m_warnings and answers Ok, so no dialog blocks a test. Rows arrive either as text lists
 * through onRecvMessages or as FrameRecord batches through onRecvRecords, and they are recorded
 * only between the start and stop actions. Text saves are compared byte for byte, ASC saves are
 * read back through openTraceFile, and BLF saves are checked by their header fields.
 */
#include "canbench/windows/scantracingw.h"

#include "canbench/look/messageboxes.h"
#include "canbench/traces/tracefiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QtEndian>

#include <numeric>

namespace {

// Builds one full ten-column row whose first cell is the count n and whose other cells are fixed;
// the data cell ends with a space, which the saved files keep as is.
QStringList row(int n)
{
    return {QString::number(n),        "12:00:00.000", "1", "接收", "CAN", "0x100", "标准帧", "数据帧", "8",
            "00 00 00 00 00 00 00 00 "};
}

// Exact first line of a text or CSV save: every title, the last one included, is followed by a
// comma, and the line ends with a newline.
const QByteArray kHeader = "计数,时间,通道,接收/发送,协议,帧ID,帧格式,帧类型,数据长度,Data,\n";

} // namespace

class TestSCANTracingW : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsOnlyWhileStarted();
    void cacheKeepsTheLastRows_data();
    void cacheKeepsTheLastRows();
    void cacheSizeTexts_data();
    void cacheSizeTexts();
    void batchesRecordLikeSingleRows_data();
    void batchesRecordLikeSingleRows();
    void scrollingFollowsOnlyAtTheBottom_data();
    void scrollingFollowsOnlyAtTheBottom();
    void savesExactFileFormat();
    void savesTracesOfTheFrames();
    void saveExtensionRules_data();
    void saveExtensionRules();
    void existingOrUnwritableTargetIsReported();
    void fullOrReadOnlyDiskIsReported_data();
    void fullOrReadOnlyDiskIsReported();

private:
    // An empty texts list is replaced by row(n), so this helper can never send an empty list to
    // the window.
    void receive(int n, QStringList texts = {});
    void setCacheSize(const QString& text);
    // The helpers find widgets and actions by object name or text, so a renamed widget makes
    // findChild return null here.
    QTableView* table() { return m_window->findChild<QTableView*>("tabW_tracing"); }
    QVariant cell(int row, int column, int role = Qt::DisplayRole)
    {
        return table()->model()->data(table()->model()->index(row, column), role);
    }
    int rowCount() { return table()->model()->rowCount(); }
    // Matches the visible action text, not the object name, and returns null when no action
    // matches.
    QAction* action(const QString& text);

    // Held by pointer so that cleanup can destroy the window between tests and init can build a
    // new one.
    std::unique_ptr<SCANTracingW> m_window;
    QStringList m_warnings;
};

void TestSCANTracingW::init()
{
    m_window = std::make_unique<SCANTracingW>();
    m_warnings.clear();
    // The presenter records the request and answers Ok at once, so saves that warn run without
    // user input and the tests compare the recorded texts.
    setMessageBoxPresenter([this](const MessageBoxRequest& request) {
        m_warnings << request.title + ":" + request.text;
        return QMessageBox::Ok;
    });
}

void TestSCANTracingW::cleanup()
{
    // An empty presenter replaces the lambda that writes into this test's warning list before the
    // window is destroyed.
    setMessageBoxPresenter({});
    m_window.reset();
}

QAction* TestSCANTracingW::action(const QString& text)
{
    for (QAction* a : m_window->findChild<QToolBar*>("toolBar")->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

void TestSCANTracingW::receive(int n, QStringList texts)
{
    if (texts.isEmpty())
        texts = row(n);
    m_window->onRecvMessages(texts);
}

void TestSCANTracingW::setCacheSize(const QString& text)
{
    m_window->findChild<QLineEdit*>("lEdit_cacheSize")->setText(text);
    m_window->findChild<QPushButton*>("btn_setCacheSize")->click();
}

void TestSCANTracingW::recordsOnlyWhileStarted()
{
    // Before start, a received row is dropped and stop is disabled.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("记录"));
    receive(1);
    QCOMPARE(rowCount(), 0);
    QVERIFY(!action("stop")->isEnabled());

    // Start disables itself and enables stop; rows received after this point are recorded.
    action("start")->trigger();
    QVERIFY(!action("start")->isEnabled() && action("stop")->isEnabled());
    receive(2);
    receive(3, {"3", "t", "2"});  // a short list fills the cells it has
    QCOMPARE(rowCount(), 2);
    QCOMPARE(cell(0, 0).toString(), QStringLiteral("2"));
    // Cells are centered, and column 9, the data column, has its own background colour.
    QCOMPARE(cell(0, 0, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    QCOMPARE(cell(0, 9, Qt::BackgroundRole).value<QBrush>().color(), QColor(200, 200, 250));
    QCOMPARE(cell(1, 2).toString(), QStringLiteral("2"));
    // Row 1 got only three texts, so its fourth cell holds no value at all rather than an empty
    // string.
    QVERIFY(!cell(1, 3).isValid());

    action("stop")->trigger();
    receive(4);
    // After stop the rows already shown stay, and new rows are ignored again.
    QCOMPARE(rowCount(), 2);
}

void TestSCANTracingW::cacheKeepsTheLastRows_data()
{
    QTest::addColumn<QString>("cacheSize");
    QTest::addColumn<QStringList>("counts");

    // The table holds one row more than the cache size: with 3, rows 7 to 10 of rows 1 to 10
    // remain, while 0 and a lone minus sign keep none.
    QTest::newRow("cache 3 keeps the last four") << "3" << QStringList{"7", "8", "9", "10"};
    QTest::newRow("cache 0 records nothing") << "0" << QStringList{};
    QTest::newRow("lone sign gives 0") << "-" << QStringList{};
}

void TestSCANTracingW::cacheKeepsTheLastRows()
{
    QFETCH(QString, cacheSize);
    QFETCH(QStringList, counts);

    // The cache size is set before start, so the limit applies from the first row.
    setCacheSize(cacheSize);
    action("start")->trigger();
    for (int n = 1; n <= 10; ++n)
        receive(n);
    QStringList shown;
    for (int r = 0; r < rowCount(); ++r)
        shown << cell(r, 0).toString();
    QCOMPARE(shown, counts);
}

void TestSCANTracingW::cacheSizeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");

    QTest::newRow("positive") << "250" << 250;
    // 10000 is the size a new window starts with; an empty or negative text leaves it unchanged.
    QTest::newRow("empty changes nothing") << "" << 10000;
    QTest::newRow("negative changes nothing") << "-5" << 10000;
}

void TestSCANTracingW::cacheSizeTexts()
{
    QFETCH(QString, text);
    QFETCH(int, size);
    setCacheSize(text);
    QCOMPARE(m_window->cacheSize(), size);
}

void TestSCANTracingW::batchesRecordLikeSingleRows_data()
{
    QTest::addColumn<QString>("cacheSize");
    QTest::addColumn<int>("singly");     // rows taken one at a time first
    QTest::addColumn<QString>("lowered");  // cache size set after those, if any
    QTest::addColumn<QList<int>>("batches");

    // 12 rows against a cache of 100, so nothing is dropped.
    QTest::newRow("growing") << "100" << 0 << "" << QList<int>{5, 7};
    // 4 single rows, then batches of 20 and 3, make 27 rows against a cache of 10, so the first
    // batch by itself goes past the limit.
    QTest::newRow("batch crosses the cache size") << "10" << 4 << "" << QList<int>{20, 3};
    QTest::newRow("batch larger than the cache") << "3" << 0 << "" << QList<int>{50, 2};
    // 8 rows are held when the cache drops to 3, so rows must be removed before the batches of 4
    // and 1 arrive.
    QTest::newRow("cache lowered below the rows held") << "10" << 8 << "3" << QList<int>{4, 1};
}

// One window takes every row singly, the other the same rows in batches: both end with the
// same rows, in the same order, with the same texts.
void TestSCANTracingW::batchesRecordLikeSingleRows()
{
    QFETCH(QString, cacheSize);
    QFETCH(int, singly);
    QFETCH(QString, lowered);
    QFETCH(QList<int>, batches);

    // The batched window is m_window so that table() and the other helpers read it; the single
    // window is a local one.
    SCANTracingW& batched = *m_window;
    SCANTracingW single;
    QList<FrameRecord> records;
    // One record for each row: the single rows plus the sum of the batch sizes, for example 4 + 20
    // + 3 = 27.
    for (int n = 1; n <= singly + std::accumulate(batches.begin(), batches.end(), 0); ++n) {
        FrameRecord record;
        // Identifier, channel, data and protocol vary with n, so rows differ in several columns
        // and a wrong order shows up in the comparison.
        record.frame.identifier = quint32(0x100 + n % 7);
        record.frame.channel = uint8_t(n % 2);
        record.frame.length = 2;
        record.frame.data[0] = uint8_t(n);
        record.frame.protocol = n % 3 ? FrameProtocol::Can : FrameProtocol::CanFdBrs;
        record.count = n;
        record.frame.timeUs = 1700000000000000 + n * 1000;
        records << record;
    }
    // Both windows get the same cache size and are started, done directly because the helpers act
    // only on m_window.
    for (SCANTracingW* window : {&batched, &single}) {
        window->findChild<QLineEdit*>("lEdit_cacheSize")->setText(cacheSize);
        window->findChild<QPushButton*>("btn_setCacheSize")->click();
        for (QAction* a : window->findChild<QToolBar*>("toolBar")->actions())
            if (a->text() == "start")
                a->trigger();
    }
    int next = 0;
    for (; next < singly; ++next) {
        // frameRowTexts gives both windows the same texts, so the rows taken singly are the same
        // in each.
        QStringList texts = frameRowTexts(records[next]);
        single.onRecvMessages(texts);
        batched.onRecvMessages(texts);
    }
    // The lowered size is applied to both windows after the single rows and before any batch.
    if (!lowered.isEmpty()) {
        for (SCANTracingW* window : {&batched, &single}) {
            window->findChild<QLineEdit*>("lEdit_cacheSize")->setText(lowered);
            window->findChild<QPushButton*>("btn_setCacheSize")->click();
        }
    }
    for (int size : batches) {
        // The batch and the rows fed one by one cover the same records, records[next] to
        // records[next + size - 1].
        batched.onRecvRecords(records.mid(next, size));
        for (int i = 0; i < size; ++i) {
            QStringList texts = frameRowTexts(records[next + i]);
            single.onRecvMessages(texts);
        }
        next += size;
    }

    QAbstractItemModel* expected = single.findChild<QTableView*>("tabW_tracing")->model();
    QAbstractItemModel* got = table()->model();
    QCOMPARE(got->rowCount(), expected->rowCount());
    // The last row's count equals the number of records, for example 12 in the growing case.
    QCOMPARE(got->index(got->rowCount() - 1, 0).data().toInt(), records.size());  // ends with the last row
    // All ten columns are compared in text, alignment and background roles.
    for (int row = 0; row < got->rowCount(); ++row)
        for (int column = 0; column < 10; ++column)
            for (int role : {int(Qt::DisplayRole), int(Qt::TextAlignmentRole), int(Qt::BackgroundRole)})
                QCOMPARE(got->index(row, column).data(role), expected->index(row, column).data(role));
}

void TestSCANTracingW::scrollingFollowsOnlyAtTheBottom_data()
{
    QTest::addColumn<int>("rowsPerEvent");
    QTest::newRow("one row at a time") << 1;
    // A burst that overflows the view at once still leaves a view that was at the bottom.
    QTest::newRow("bursts") << 25;
}

void TestSCANTracingW::scrollingFollowsOnlyAtTheBottom()
{
    QFETCH(int, rowsPerEvent);
    // The window is shown so the table gets a real viewport and a scroll bar with a range.
    m_window->resize(955, 400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    action("start")->trigger();
    for (int n = 1; n <= 60; ++n) {
        receive(n);
        // Layout runs only every rowsPerEvent rows, so with 25 several rows arrive before the view
        // updates.
        if (n % rowsPerEvent == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    QScrollBar* bar = table()->verticalScrollBar();
    // Sixty rows overflow the 400-pixel-high view, and the view has followed them to the bottom.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    // Moving 100 units up leaves the bottom, so the next row must not move the view.
    bar->setValue(bar->maximum() - 100);
    const int held = bar->value();
    receive(61);
    QCoreApplication::processEvents();
    QCOMPARE(bar->value(), held);

    // A rotating table keeps the view where it was.
    setCacheSize("60");
    receive(62);
    QCoreApplication::processEvents();
    QCOMPARE(rowCount(), 61);
    QCOMPARE(bar->value(), held);
}

void TestSCANTracingW::savesExactFileFormat()
{
    QTemporaryDir dir;
    action("start")->trigger();
    const QString path = dir.filePath("empty");
    // saveTable adds the extension to the chosen name; with only started and no rows, the file
    // holds just the header.
    QVERIFY(m_window->saveTable(path, ".txt"));
    QFile empty(path + ".txt");
    QVERIFY(empty.open(QIODevice::ReadOnly));
    QCOMPARE(empty.readAll(), kHeader);

    receive(1);
    QStringList withCommas = row(2);
    // The comma in the data cell is written as is, with no quoting, as the expected second line
    // shows.
    withCommas[9] = "a,b";
    m_window->onRecvMessages(withCommas);
    QVERIFY(m_window->saveTable(dir.filePath("trace.csv"), ".csv"));
    QFile saved(dir.filePath("trace.csv"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(),
             kHeader
                 + "1,12:00:00.000,1,接收,CAN,0x100,标准帧,数据帧,8,00 00 00 00 00 00 00 00 ,\n"
                   "2,12:00:00.000,1,接收,CAN,0x100,标准帧,数据帧,8,a,b,\n");
    // A successful save reports nothing through the presenter.
    QVERIFY(m_warnings.isEmpty());
}

// The rows' frames with their own times, in the order recorded; rows of texts have no frame.
void TestSCANTracingW::savesTracesOfTheFrames()
{
    QList<FrameRecord> records(3);
    // The second record is earlier than the first but is written after it, so the order comes from
    // the recording and not from the times.
    records[0].frame = {0x123,           0, 0, 0, 2, FrameProtocol::Can, FrameDirection::Received, {0xde, 0xad},
                        1700000000123456};
    records[1].frame = {0x1abcdef,       0, 1, 1, 12, FrameProtocol::CanFdBrs, FrameDirection::Sent, {1, 2, 3},
                        1700000000123400};
    records[2].frame = {0x7ff, 1, 0, 0, 4, FrameProtocol::Can, FrameDirection::Received, {}, 1700000001000000};
    action("start")->trigger();
    m_window->onRecvRecords(records);
    // A text row with no frame behind it, which must not show up in any trace file.
    receive(4);
    QTemporaryDir dir;
    QVERIFY(m_window->saveTable(dir.filePath("trace"), ".log"));
    QFile log(dir.filePath("trace.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Lines give seconds and microseconds from timeUs, the channel as canN, the identifier in hex,
    // R or T for the direction, and the FD frame's data padded to its length of 12.
    QCOMPARE(log.readAll(),
             QByteArray("(1700000000.123456) can0 123#DEAD R\n"
                        "(1700000000.123400) can1 01ABCDEF##1010203000000000000000000 T\n"
                        "(1700000001.000000) can0 7FF#R4 R\n"));

    QVERIFY(m_window->saveTable(dir.filePath("trace"), ".asc"));
    QString error;
    // The ASC file is read back through openTraceFile, and each frame must match its record in
    // time, identifier, protocol, length and all 64 data bytes.
    const std::unique_ptr<TraceSource> asc = openTraceFile(dir.filePath("trace.asc"), error);
    QVERIFY2(asc, qPrintable(error));
    for (const FrameRecord& record : records) {
        const std::optional<CanDisplayFrame> frame = asc->next();
        QVERIFY(frame);
        QCOMPARE(frame->timeUs, record.frame.timeUs);
        QCOMPARE(frame->identifier, record.frame.identifier);
        QCOMPARE(frame->protocol, record.frame.protocol);
        QCOMPARE(frame->length, record.frame.length);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(frame->data), 64),
                 QByteArray(reinterpret_cast<const char*>(record.frame.data), 64));
    }
    // No fourth frame and no skipped lines: the text row left no line, and every written line
    // parses.
    QVERIFY(!asc->next());
    QCOMPARE(asc->skippedLines(), 0);

    // The BLF header, rewritten once the frames are written, counts them and the file.
    QVERIFY(m_window->saveTable(dir.filePath("trace"), ".blf"));
    QFile blf(dir.filePath("trace.blf"));
    QVERIFY(blf.open(QIODevice::ReadOnly));
    const QByteArray bytes = blf.readAll();
    QCOMPARE(bytes.left(4), QByteArray("LOGG"));
    // Offset 16 holds the file's total size as a little-endian 64-bit value, and offset 32 holds
    // the frame count, here 3.
    QCOMPARE(qFromLittleEndian<quint64>(bytes.constData() + 16), quint64(bytes.size()));
    QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 32), 3u);
    QVERIFY(m_warnings.isEmpty());
}

void TestSCANTracingW::saveExtensionRules_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("written");

    QTest::newRow("appended") << "trace" << ".txt" << "trace.txt";
    // An extension already present is kept even in capitals; another extension is kept too and the
    // chosen one is appended after it.
    QTest::newRow("present in capitals") << "trace.TXT" << ".txt" << "trace.TXT";
    QTest::newRow("other extension kept") << "trace.txt" << ".csv" << "trace.txt.csv";
    QTest::newRow("candump log appended") << "trace" << ".log" << "trace.log";
    QTest::newRow("ASC present") << "trace.asc" << ".asc" << "trace.asc";
}

void TestSCANTracingW::saveExtensionRules()
{
    QFETCH(QString, chosen);
    QFETCH(QString, extension);
    QFETCH(QString, written);
    QTemporaryDir dir;
    QVERIFY(m_window->saveTable(dir.filePath(chosen), extension));
    QVERIFY(QFile::exists(dir.filePath(written)));
}

void TestSCANTracingW::existingOrUnwritableTargetIsReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.txt");
    {
        // A file already at the target, which a save must leave untouched.
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old trace");
    }
    action("start")->trigger();
    receive(1);
    // The save is refused and the old content stays, with a single warning.
    QVERIFY(!m_window->saveTable(path, ".txt"));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("old trace"));
    QCOMPARE(m_warnings, QStringList{"警告:文件已存在，未保存！"});

    // A missing folder fails with the unwritable-file warning, and no file is created.
    QVERIFY(!m_window->saveTable(dir.filePath("no/such/folder/trace"), ".txt"));
    QCOMPARE(m_warnings.last(), QStringLiteral("警告:文件无法写入，未保存！"));
    QVERIFY(!QFile::exists(dir.filePath("no/such/folder/trace.txt")));
}

void TestSCANTracingW::fullOrReadOnlyDiskIsReported_data()
{
    QTest::addColumn<QString>("options");
    QTest::newRow("full disk") << "size=64k";
    QTest::newRow("read-only disk") << "ro,size=64k";
}

// A small file system of its own: the save fails, is reported, and leaves neither the
// trace nor a temporary file behind.
void TestSCANTracingW::fullOrReadOnlyDiskIsReported()
{
    QFETCH(QString, options);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Mounting a tmpfs needs root, so without it the test is skipped instead of failing.
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", options, "tmpfs", dir.path()}) != 0)
        QSKIP("mounting a small tmpfs needs root rights");
    // The guard unmounts even when a check returns early; it is destroyed before dir, so the mount
    // is gone before the directory is removed.
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {dir.path()}); });

    action("start")->trigger();
    // Ten cells of 100 characters each, about 1 kB per row.
    const QStringList longRow(10, QString(100, QLatin1Char('x')));
    for (int i = 0; i < 200; ++i) // about 200 kB, more than the disk holds
        receive(i, longRow);
    QVERIFY(!m_window->saveTable(dir.filePath("trace"), ".txt"));
    QCOMPARE(m_warnings, QStringList{"警告:文件无法写入，未保存！"});
    // The directory is listed with hidden entries included and must be empty: no trace file and no
    // temporary file remain.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

QTEST_MAIN(TestSCANTracingW)
#include "tst_scantracingw.moc"
