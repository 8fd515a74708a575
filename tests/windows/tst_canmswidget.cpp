#include "canbench/windows/canmswidget.h"

#include "canbench/frames/framemetatypes.h"
#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"
#include "canbench/sending/singlecansending.h"
#include "openadapter.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <limits>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

} // namespace

class TestCanMSWidget : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void formAndNewRows();
    void cellTexts_data();
    void cellTexts();
    void newRowSendsPeriodically();
    void editsChangeTheNextFrames();
    void onceSendsOneFrame();
    void editDuringOnceStaysOneFrame();
    void identifiersAboveStandardStayStandard();
    void periodBelowOneMsIsRefused();
    void periodEditedBelowOneMsStopsTheSend();
    void closingStopsEverySender();

private:
    QTableView* view() { return m_window->findChild<QTableView*>("tableView"); }
    QAbstractItemModel* model() { return view()->model(); }
    template <typename T>
    T* cell(int row, int column)
    {
        return qobject_cast<T*>(view()->indexWidget(model()->index(row, column)));
    }
    int addRow();

    OpenAdapter m_adapter;
    std::unique_ptr<QCanBusDevice> m_can0;
    std::unique_ptr<QCanBusDevice> m_can1;
    std::unique_ptr<CanMSWidget> m_window;
    // What the transmit queues sent, handed over to the test's thread.
    QList<VCI_CAN_OBJ> m_queued;
    QStringList m_boxes;  // "title:text" of every message box
};

namespace {

const QString kPeriodWarning = QStringLiteral("警告:发送周期无效，无法周期发送。\n周期须为不小于1的整数（ms）。");

} // namespace

void TestCanMSWidget::initTestCase()
{
    registerFrameMetaTypes();
    QVERIFY(m_adapter.open());
    m_can0 = m_adapter.listener(0);
    m_can1 = m_adapter.listener(1);
    QVERIFY(m_can0 && m_can1);
    connect(SingleCanSending::instance(), &SingleCanSending::sigSendFrame, this,
            [this](VCI_CAN_OBJ frame) { m_queued << frame; }, Qt::QueuedConnection);
}

void TestCanMSWidget::cleanupTestCase()
{
    m_adapter.close();
}

void TestCanMSWidget::init()
{
    m_boxes.clear();
    setMessageBoxPresenter([this](const MessageBoxRequest& request) {
        m_boxes << request.title + ":" + request.text;
        return QMessageBox::Ok;
    });
    m_window = std::make_unique<CanMSWidget>();
}

void TestCanMSWidget::cleanup()
{
    m_window.reset();
    setMessageBoxPresenter({});
    OpenAdapter::settle({m_can0.get(), m_can1.get()});
    m_queued.clear();
}

int TestCanMSWidget::addRow()
{
    m_window->findChild<QPushButton*>("btn_addRow")->click();
    return model()->rowCount() - 1;
}

void TestCanMSWidget::formAndNewRows()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("CanMSWidget"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("CAN多发"));
    QVERIFY(!m_window->windowIcon().isNull());
    auto* add = m_window->findChild<QPushButton*>("btn_addRow");
    QCOMPARE(add->text(), QStringLiteral("添加"));
    QCOMPARE(add->styleSheet(), styleButton);
    const QStringList headers{"CAN ID(0x)", "数据(0x)", "通道", "周期", "周期发送", "单次发送"};
    for (int column = 0; column < headers.size(); ++column)
        QCOMPARE(model()->headerData(column, Qt::Horizontal).toString(), headers[column]);
    QCOMPARE(view()->columnWidth(1), 200);
    QVERIFY(view()->verticalHeader()->isHidden());

    QCOMPARE(addRow(), 0);
    QCOMPARE(addRow(), 1);
    QCOMPARE(model()->index(1, 0).data().toString(), QStringLiteral("100"));
    QCOMPARE(model()->index(1, 1).data().toString(), QStringLiteral("00 00 00 00 00 00 00 00"));
    QCOMPARE(model()->index(1, 3).data().toString(), QStringLiteral("20"));
    QCOMPARE(view()->rowHeight(1), 40);
    auto* channel = cell<QComboBox>(1, 2);
    QCOMPARE(channel->count(), 2);
    QCOMPARE(channel->currentText(), QStringLiteral("1"));
    QCOMPARE(channel->styleSheet(), styleComboBox);
    auto* send = cell<QPushButton>(1, 4);
    auto* once = cell<QPushButton>(1, 5);
    QCOMPARE(send->text(), QStringLiteral("send"));
    QCOMPARE(once->text(), QStringLiteral("once"));
    for (QWidget* widget : {static_cast<QWidget*>(channel), static_cast<QWidget*>(send), static_cast<QWidget*>(once)})
        QCOMPARE(widget->property("S_row").toInt(), 1);
    QCOMPARE(send->property("S_status").toInt(), 0);
}

void TestCanMSWidget::cellTexts_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("period");
    QTest::addColumn<uint>("frameId");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("channelIndex");
    QTest::addColumn<int>("periodMs");

    QTest::newRow("defaults") << "100" << "00 00 00 00 00 00 00 00" << "1" << "20" << 0x100u << QByteArray(8, 0) << 0
                              << 20;
    QTest::newRow("second channel") << "7ff" << "01 02" << "2" << "5" << 0x7FFu << bytes({1, 2}) << 1 << 5;
    QTest::newRow("abc period") << "1" << "" << "1" << "abc" << 0x1u << QByteArray() << 0 << 0;
    QTest::newRow("id not hex") << "xyz" << "ff" << "1" << "10" << 0u << bytes({0xff}) << 0 << 10;
    QTest::newRow("id beyond 32 bits") << "1ffffffff" << "ff" << "1" << "10" << 0u << bytes({0xff}) << 0 << 10;
    QTest::newRow("above 0x7ff") << "18daf110" << "aa" << "1" << "10" << 0x18DAF110u << bytes({0xaa}) << 0 << 10;
    QTest::newRow("ten bytes cut") << "123" << "01 02 03 04 05 06 07 08 09 0a" << "1" << "10" << 0x123u
                                   << bytes({1, 2, 3, 4, 5, 6, 7, 8}) << 0 << 10;
    // Single digits and stray letters follow the frame-text digit rule: no crash, a byte each.
    // "1" less than the lowest int once overflowed (undefined behaviour).
    QTest::newRow("lowest int channel") << "1" << "" << "-2147483648" << "10" << 0x1u << QByteArray()
                                        << std::numeric_limits<int>::min() << 10;
    QTest::newRow("odd pieces") << "123" << "5 g1" << "1" << "10" << 0x123u << bytes({0x4f, 0xf1}) << 0 << 10;
}

void TestCanMSWidget::cellTexts()
{
    QFETCH(QString, id);
    QFETCH(QString, data);
    QFETCH(QString, channel);
    QFETCH(QString, period);
    QFETCH(uint, frameId);
    QFETCH(QByteArray, payload);
    QFETCH(int, channelIndex);
    QFETCH(int, periodMs);

    const RowFrameSettings settings = rawRowSettings(id, data, channel, period);
    QCOMPARE(settings.frame.ID, frameId);
    QCOMPARE(settings.frame.ExternFlag, uint8_t(0));
    QCOMPARE(settings.frame.RemoteFlag, uint8_t(0));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(settings.frame.Data), settings.frame.DataLen), payload);
    QCOMPARE(settings.channel, channelIndex);
    QCOMPARE(settings.periodMs, periodMs);
}

void TestCanMSWidget::newRowSendsPeriodically()
{
    const int row = addRow();
    auto* send = cell<QPushButton>(row, 4);
    auto* once = cell<QPushButton>(row, 5);
    send->click();
    QCOMPARE(send->property("S_status").toInt(), 1);
    QCOMPARE(send->styleSheet(), styleButtonActive);
    QVERIFY(!once->isEnabled());

    const QList<QCanBusFrame> frames = waitForFrames(*m_can0, 5);
    QVERIFY(frames.size() >= 5);
    for (const QCanBusFrame& frame : frames) {
        QCOMPARE(frame.frameId(), 0x100u);
        QVERIFY(!frame.hasExtendedFrameFormat());
        QCOMPARE(frame.payload(), QByteArray(8, 0));
    }
    QCOMPARE(m_can1->framesAvailable(), 0);

    send->click();
    QCOMPARE(send->property("S_status").toInt(), 0);
    QCOMPARE(send->styleSheet(), QString());
    QVERIFY(once->isEnabled());
    OpenAdapter::settle({m_can0.get()});
    QTest::qWait(100);
    QCOMPARE(m_can0->framesAvailable(), 0);
}

void TestCanMSWidget::editsChangeTheNextFrames()
{
    const int row = addRow();
    model()->setData(model()->index(row, 3), QStringLiteral("5"));
    cell<QPushButton>(row, 4)->click();
    QVERIFY(!waitForFrames(*m_can0, 1).isEmpty());

    model()->setData(model()->index(row, 1), QStringLiteral("11 22 33"));
    QVERIFY(QTest::qWaitFor([&] {
        const QList<QCanBusFrame> frames = m_can0->readAllFrames();
        return !frames.isEmpty() && frames.last().payload() == bytes({0x11, 0x22, 0x33});
    }, 5000));

    cell<QComboBox>(row, 2)->setCurrentText(QStringLiteral("2"));
    const QList<QCanBusFrame> moved = waitForFrames(*m_can1, 3);
    QVERIFY(moved.size() >= 3);
    QCOMPARE(moved.last().payload(), bytes({0x11, 0x22, 0x33}));
    // Nothing more on the first channel once the queue has passed the change.
    OpenAdapter::settle({m_can0.get()});
    QTest::qWait(50);
    QCOMPARE(m_can0->framesAvailable(), 0);
}

void TestCanMSWidget::onceSendsOneFrame()
{
    const int row = addRow();
    model()->setData(model()->index(row, 0), QStringLiteral("2a"));
    auto* send = cell<QPushButton>(row, 4);
    cell<QPushButton>(row, 5)->click();
    const QList<QCanBusFrame> frames = waitForFrames(*m_can0, 1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].frameId(), 0x2Au);
    QCOMPARE(send->property("S_status").toInt(), 0);
    QTest::qWait(100);
    QCOMPARE(m_can0->framesAvailable(), 0);
}

// An edit while a single send waits for its period updates that frame and keeps it single.
void TestCanMSWidget::editDuringOnceStaysOneFrame()
{
    const int row = addRow();
    model()->setData(model()->index(row, 3), QStringLiteral("300"));
    cell<QPushButton>(row, 5)->click();
    model()->setData(model()->index(row, 1), QStringLiteral("77"));
    cell<QComboBox>(row, 2)->setCurrentText(QStringLiteral("2"));
    const QList<QCanBusFrame> frames = waitForFrames(*m_can1, 1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].payload(), bytes({0x77}));
    QTest::qWait(700);
    QCOMPARE(m_can1->framesAvailable(), 0);
}

void TestCanMSWidget::identifiersAboveStandardStayStandard()
{
    const int row = addRow();
    model()->setData(model()->index(row, 0), QStringLiteral("800"));
    cell<QPushButton>(row, 5)->click();
    QTRY_COMPARE(m_queued.size(), 1);
    QCOMPARE(m_queued[0].ID, 0x800u);
    QCOMPARE(m_queued[0].ExternFlag, uint8_t(0));
}

// Back-to-back frames without end would flood the bus: "send" refuses, "once" still sends.
void TestCanMSWidget::periodBelowOneMsIsRefused()
{
    const int row = addRow();
    model()->setData(model()->index(row, 3), QStringLiteral("0"));
    auto* send = cell<QPushButton>(row, 4);
    send->click();
    QCOMPARE(m_boxes, QStringList{kPeriodWarning});
    QCOMPARE(send->property("S_status").toInt(), 0);
    QVERIFY(cell<QPushButton>(row, 5)->isEnabled());
    QTest::qWait(100);
    QCOMPARE(m_can0->framesAvailable(), 0);

    cell<QPushButton>(row, 5)->click();
    QCOMPARE(waitForFrames(*m_can0, 1).size(), 1);
}

// A running send takes edits from its next frame on: a period edited to 0 stops it instead.
void TestCanMSWidget::periodEditedBelowOneMsStopsTheSend()
{
    const int row = addRow();
    auto* send = cell<QPushButton>(row, 4);
    send->click();
    QVERIFY(!waitForFrames(*m_can0, 1).isEmpty());
    model()->setData(model()->index(row, 3), QStringLiteral("0"));
    QCOMPARE(m_boxes, QStringList{kPeriodWarning});
    QCOMPARE(send->property("S_status").toInt(), 0);
    QVERIFY(cell<QPushButton>(row, 5)->isEnabled());
    OpenAdapter::settle({m_can0.get()});
    QTest::qWait(100);
    QCOMPARE(m_can0->framesAvailable(), 0);
}

void TestCanMSWidget::closingStopsEverySender()
{
    for (int i = 0; i < 3; ++i) {
        const int row = addRow();
        model()->setData(model()->index(row, 3), QStringLiteral("1"));
        cell<QPushButton>(row, 4)->click();
    }
    QTRY_VERIFY(m_queued.size() >= 10);
    m_window.reset();
    OpenAdapter::settle({m_can0.get()});
    const qsizetype sent = m_queued.size();
    QTest::qWait(100);
    QCOMPARE(m_queued.size(), sent);
}

QTEST_MAIN(TestCanMSWidget)
#include "tst_canmswidget.moc"
