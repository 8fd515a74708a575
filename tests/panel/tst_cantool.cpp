/*
 * Drives the CANTool panel through its widgets, found by object name, against an emulated WCAN-1
 * adapter, a recording vendor library and a virtual CAN bus, and checks what the table, counters,
 * signals and warnings show. Each case gets a fresh panel from init(), with the emulated adapter
 * reset and message boxes answered by a presenter that records them in m_warnings as "title:text".
 * initTestCase() sets the bus up once and makes sure the witness listener has joined it, which
 * writeWitnessed() relies on to know a frame has crossed the bus. Frames reach the panel in three
 * ways: passed straight to onRecvCanData, injected through the bus bridge, or written by peers on
 * the virtual bus. cleanup() destroys the panel, then removes the presenter and any injected
 * adapter failure, so no case inherits another's fault.
 */
#include "canbench/panel/cantool.h"

#include "busbridge/canbusbridge.h"
#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"
#include "canbench/sending/cansending.h"
#include "canbench/sending/singlecansending.h"
#include "tests/device/recordingvendorlibrary.h"
#include "tests/support/virtualbus.h"
#include "tvusbcan.h"
#include "tvusbcan/emulator/emulatedadapter.h"

#include <QApplication>
#include <QCanBus>
#include <QCanBusFrame>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <cstring>

using tvusb::EmulatedAdapter;

namespace {

// Builds a received frame with the given identifier and the two-byte payload 12 34. The {}
// value-initialises every other field to zero. Tests look for this payload as the text "12 34 " in
// the data column.
ZCAN_Receive_Data received(quint32 id)
{
    ZCAN_Receive_Data frame{};
    frame.canId = id;
    frame.dataLen = 2;
    frame.data[0] = 0x12;
    frame.data[1] = 0x34;
    return frame;
}

} // namespace

// Each private slot is one Qt Test case. Each *_data slot supplies the rows that the case of the
// same name fetches with QFETCH, and the case runs once per row.
class TestCanTool : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void closedAndOpenStates_data();
    void closedAndOpenStates();
    void deviceTypeSwitchesFdControls();
    void busBitRatesAreTheChosenOnes();
    void lengthListHoldsTheClassicLengths();
    void openFailureWarns_data();
    void openFailureWarns();
    void closeFailureWarnsAndCloses();
    void pauseHidesAndDoesNotCount();
    void filterModes();
    void countersAndReset();
    void batchCountsEveryFrameAndShowsTheLast();
    void deviceBurstReachesTableAndRecords();
    void framesCarryTheirOwnTime();
    void busFramesHoldEveryFrameWhateverIsShown();
    void polledAdapterIsReadOffTheGuiThread();
    void identifierOutOfRangeSendsNothing();
    void manualSendReachesTheBus_data();
    void manualSendReachesTheBus();
    void countZeroSendsUntilStopped();
    void queuedCanFdFramesShowAsSent();
    void closingStopsAPeriodicSend();
    void receivedFramesAppear_data();
    void receivedFramesAppear();
    void adapterFailures_data();
    void adapterFailures();
    void adapterUnpluggedWhileOpen();
    void busBridgeFailures_data();
    void busBridgeFailures();
    void busServerGone_data();
    void busServerGone();

private:
    // Looks a widget of the panel up by object name and type. findChild gives null when either
    // does not match, and callers use the result directly.
    template <typename T>
    T* child(const char* name)
    {
        return m_panel->findChild<T*>(QLatin1String(name));
    }
    void chooseFamily(const QString& label);
    void openDevice();
    // The panel's frame table. text() reads a cell through the model as a string, and rowCount()
    // counts model rows, so both see what the model holds rather than what is scrolled into view.
    QTableView* table() { return child<QTableView>("tabW_dataWidget"); }
    QString text(int row, int column)
    {
        return table()->model()->data(table()->model()->index(row, column)).toString();
    }
    int rowCount() { return table()->model()->rowCount(); }
    int rowWithId(const QString& idText, const QString& direction);
    bool senderStopped();
    // Writes a frame from a peer on interface 0 until the witness has seen it: by then it
    // has crossed the bus towards every member, the device included. The bus drops what a
    // member sends before it has registered, hence the repeats.
    bool writeWitnessed(QCanBusDevice& peer, const QCanBusFrame& frame);

    // Set up once for the whole run. Each peer(n) call hands back a separate device on interface
    // n, owned by the caller.
    VirtualBus m_bus;
    // A listener on interface 0 that has joined the bus for good.
    std::unique_ptr<QCanBusDevice> m_witness;
    // Rebuilt in init() and destroyed in cleanup(), so every case starts with a closed device, an
    // empty table and zeroed counters.
    std::unique_ptr<CANTool> m_panel;
    // One entry per message box raised during the case, in the "title:text" form built by the
    // presenter installed in init().
    QStringList m_warnings;
};

void TestCanTool::initTestCase()
{
    QVERIFY(m_bus.setUp());
    m_witness = m_bus.peer(0);
    // A second member on the same interface. Its frame reaching the witness proves that the
    // witness has registered. The bus drops frames sent to a member before it has registered, and
    // later writeWitnessed calls depend on the witness being registered.
    const auto prober = m_bus.peer(0);
    QVERIFY(m_witness && prober);
    QVERIFY(writeWitnessed(*prober, QCanBusFrame(0x7FE, {})));
}

void TestCanTool::init()
{
    // The emulated adapter is shared by all cases. It is reset before each panel is built so the
    // new panel opens against the adapter's starting state.
    tvusb::emulatedAdapter().reset();
    m_warnings.clear();
    // Answers every box with Ok at once, so the code paths that warn carry on instead of waiting
    // on a modal dialog. Tests then compare m_warnings.
    setMessageBoxPresenter([this](const MessageBoxRequest& request) {
        m_warnings << request.title + ":" + request.text;
        return QMessageBox::Ok;
    });
    m_panel = std::make_unique<CANTool>();
}

void TestCanTool::cleanup()
{
    // The panel is destroyed while the presenter is still installed, so a box raised during its
    // teardown still lands in m_warnings rather than being shown.
    m_panel.reset();
    setMessageBoxPresenter({});
    // Clears any failure step a case injected, including one left behind when a check returned
    // early from that case.
    tvusb::emulatedAdapter().failAt(EmulatedAdapter::Step::None);
}

// The panel's manual sender is a thread: once it has ended, nothing more can be sent, so
// tests that assert that sending stopped wait for that instead of sleeping.
bool TestCanTool::senderStopped()
{
    // Polls for up to 5 s. findChild takes the first CanSending among the panel's descendants.
    return QTest::qWaitFor([this] { return !m_panel->findChild<CanSending*>()->isRunning(); }, 5000);
}

bool TestCanTool::writeWitnessed(QCanBusDevice& peer, const QCanBusFrame& frame)
{
    // Drains whatever the witness already holds, so only a frame that arrives after this call
    // counts as seen.
    m_witness->readAllFrames();
    // Tries at most 100 times, waiting 50 ms after each write, which is about 5 s in all. A write
    // the peer refuses ends the loop at once with false.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!peer.writeFrame(frame))
            return false;
        if (QTest::qWaitFor([this] { return m_witness->framesAvailable() > 0; }, 50))
            return true;
    }
    return false;
}

// Selecting by text fires the combo's change signals as a user's choice would, which switches the
// family-dependent controls.
void TestCanTool::chooseFamily(const QString& label)
{
    child<QComboBox>("cBox_deviceType")->setCurrentText(label);
}

void TestCanTool::openDevice()
{
    child<QPushButton>("btn_openDevice")->click();
}

int TestCanTool::rowWithId(const QString& idText, const QString& direction)
{
    // Scans from the top and returns the first row whose column 5 equals the identifier text and
    // whose column 3 equals the direction text. The identifier text is lower-case hex with a 0x
    // prefix, as in 0x18daf110. Returns -1 when no row matches or the table is empty.
    for (int row = 0; row < rowCount(); ++row)
        if (text(row, 5) == idText && text(row, 3) == direction)
            return row;
    return -1;
}

void TestCanTool::closedAndOpenStates_data()
{
    QTest::addColumn<QString>("family");
    // The default family and the CAN FD family. Both must toggle the same controls on open and
    // close.
    QTest::newRow("WCAN-1") << "WCAN-1";
    QTest::newRow("CAN FD") << "CAN FD";
}

void TestCanTool::closedAndOpenStates()
{
    QFETCH(QString, family);
    // Spied before the first click. Opening emits sigMenuOption with 1 and closing emits it with
    // 0, so exactly two emissions are expected.
    QSignalSpy menu(m_panel.get(), &CANTool::sigMenuOption);
    auto* open = child<QPushButton>("btn_openDevice");
    auto* close = child<QPushButton>("btn_closeDevice");
    auto* send = child<QPushButton>("btn_sendingData");
    const char* combos[] = {"cBox_baudRate", "cBox_deviceID", "cBox_deviceType"};

    // These are the defaults before any choice: the WCAN-1 family at 500Kbps, with only the open
    // button enabled.
    QCOMPARE(child<QComboBox>("cBox_deviceType")->currentText(), QStringLiteral("WCAN-1"));
    QCOMPARE(child<QComboBox>("cBox_baudRate")->currentText(), QStringLiteral("500Kbps"));
    QCOMPARE(open->text(), QStringLiteral("打开设备"));
    QVERIFY(open->isEnabled() && !close->isEnabled() && !send->isEnabled());
    QCOMPARE(open->styleSheet(), styleButton);
    QCOMPARE(open->minimumHeight(), 30);

    chooseFamily(family);
    openDevice();
    // The joined warnings are printed when this check fails, which shows the reason the open
    // failed.
    QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join('\n')));
    QCOMPARE(open->text(), QStringLiteral("设备已开"));
    QVERIFY(!open->isEnabled() && close->isEnabled() && send->isEnabled());
    for (const char* name : combos)
        QVERIFY(!child<QComboBox>(name)->isEnabled());
    // The data-rate combo is disabled while the device is open, even for the CAN FD family, which
    // enables it when closed.
    QVERIFY(!child<QComboBox>("cBox_dataRate")->isEnabled());
    QVERIFY(m_panel->isDeviceOpen());

    close->click();
    QCOMPARE(open->text(), QStringLiteral("打开设备"));
    QVERIFY(open->isEnabled() && !close->isEnabled() && !send->isEnabled());
    // Closing re-enables the three settings combos so the device can be reconfigured.
    for (const char* name : combos)
        QVERIFY(child<QComboBox>(name)->isEnabled());
    QCOMPARE(menu.size(), 2);
    QCOMPARE(menu[0][0].toInt(), 1);
    QCOMPARE(menu[1][0].toInt(), 0);
}

void TestCanTool::deviceTypeSwitchesFdControls()
{
    // Under the default WCAN-1 family, the data rate, the protocol and the length list start
    // disabled.
    const char* fdControls[] = {"cBox_dataRate", "cBox_FD_can", "cBox_DLC"};
    for (const char* name : fdControls)
        QVERIFY(!child<QWidget>(name)->isEnabled());
    chooseFamily("CAN FD");
    for (const char* name : fdControls)
        QVERIFY(child<QWidget>(name)->isEnabled());
    QVERIFY(child<QCheckBox>("check_FD_br")->isEnabled());

    child<QComboBox>("cBox_FD_can")->setCurrentText("CAN FD");
    // With the protocol set to CAN FD, the length list grows to 15 entries and keeps 8 selected.
    QCOMPARE(child<QComboBox>("cBox_DLC")->count(), 15);
    QCOMPARE(child<QComboBox>("cBox_DLC")->currentText(), QStringLiteral("8"));
    child<QComboBox>("cBox_dataRate")->setCurrentIndex(2);

    chooseFamily("WCAN-1");
    for (const char* name : fdControls)
        QVERIFY(!child<QWidget>(name)->isEnabled());
    // Switching back to WCAN-1 disables the FD controls but keeps the data-rate index that was
    // chosen.
    QCOMPARE(child<QComboBox>("cBox_dataRate")->currentIndex(), 2);
}

// Every rate the combo boxes offer reaches the bus load as the number its text names.
void TestCanTool::busBitRatesAreTheChosenOnes()
{
    // Turns combo text into bits per second. "500Kbps" chops its 4-character unit to 500 and
    // multiplies by 1000, giving 500000. "2Mbps" gives 2 × 1000000. Any text not ending in Mbps is
    // taken as kbps.
    const auto bitsPerSecond = [](QString text) {
        const qint64 unit = text.endsWith(QLatin1String("Mbps")) ? 1000000 : 1000;
        text.chop(4);
        return text.toLongLong() * unit;
    };
    auto* nominal = child<QComboBox>("cBox_baudRate");
    auto* data = child<QComboBox>("cBox_dataRate");
    // Checks the default first, before any index is changed, because the loop below ends on the
    // last entry.
    QCOMPARE(m_panel->busBitRates().nominal, qint64(500000));
    // Every entry is selected in turn, so an entry whose text and bit rate disagree fails with its
    // own text in the message.
    for (int i = 0; i < nominal->count(); ++i) {
        nominal->setCurrentIndex(i);
        QCOMPARE(m_panel->busBitRates().nominal, bitsPerSecond(nominal->currentText()));
    }
    for (int i = 0; i < data->count(); ++i) {
        data->setCurrentIndex(i);
        QCOMPARE(m_panel->busBitRates().data, bitsPerSecond(data->currentText()));
    }
}

void TestCanTool::lengthListHoldsTheClassicLengths()
{
    auto* lengths = child<QComboBox>("cBox_DLC");
    // The eight classic CAN lengths, in this order, with 8 selected by default.
    const QStringList classic{"1", "2", "3", "4", "5", "6", "7", "8"};
    const auto items = [lengths] {
        QStringList texts;
        for (int i = 0; i < lengths->count(); ++i)
            texts << lengths->itemText(i);
        return texts;
    };
    QCOMPARE(items(), classic);
    QCOMPARE(lengths->currentText(), QStringLiteral("8"));

    chooseFamily("CAN FD");
    // Going to the CAN FD protocol and back must rebuild the list to the eight classic lengths
    // with 8 selected, not leave the FD lengths in place.
    child<QComboBox>("cBox_FD_can")->setCurrentText("CAN FD");
    child<QComboBox>("cBox_FD_can")->setCurrentText("CAN");
    QCOMPARE(items(), classic);
    QCOMPARE(lengths->currentText(), QStringLiteral("8"));
}

void TestCanTool::openFailureWarns_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QByteArray>("bus");
    // An empty bus string means that no adapter is emulated. Otherwise CANBENCH_CANBUS names a
    // plugin that QCanBus cannot load.
    QTest::newRow("WCAN-1 without an adapter") << "WCAN-1" << QByteArray();
    QTest::newRow("unknown CAN bus plugin") << "CAN FD" << QByteArray("nosuchplugin:can0,can1");
}

void TestCanTool::openFailureWarns()
{
    QFETCH(QString, family);
    QFETCH(QByteArray, bus);
    // The current value is saved so that later cases open against the same bus as before.
    const QByteArray previousBus = qgetenv("CANBENCH_CANBUS");
    if (bus.isEmpty())
        tvusb::emulatedAdapter().setAdapterCount(0);
    else
        qputenv("CANBENCH_CANBUS", bus);
    QSignalSpy menu(m_panel.get(), &CANTool::sigMenuOption);

    chooseFamily(family);
    openDevice();
    // Restored straight after the open and before any check, so a failing QCOMPARE that returns
    // early does not leave the bogus plugin in the environment.
    qputenv("CANBENCH_CANBUS", previousBus);
    QCOMPARE(m_warnings, QStringList{"警告:CAN设备打开失败。\n请确定设备类型和设备索引是否正确。"});
    QVERIFY(!m_panel->isDeviceOpen());
    QVERIFY(child<QPushButton>("btn_openDevice")->isEnabled());
    // A failed open emits no sigMenuOption.
    QVERIFY(menu.isEmpty());

    // The panel stays usable: the next open succeeds.
    tvusb::emulatedAdapter().setAdapterCount(1);
    m_warnings.clear();
    // This open uses the restored environment and a present adapter, so it succeeds for both rows.
    openDevice();
    QVERIFY(m_warnings.isEmpty());
    QVERIFY(m_panel->isDeviceOpen());
}

void TestCanTool::closeFailureWarnsAndCloses()
{
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    // Only the close step fails. The panel must still warn and end up in the closed state.
    tvusb::emulatedAdapter().failAt(EmulatedAdapter::Step::Close);
    child<QPushButton>("btn_closeDevice")->click();
    QCOMPARE(m_warnings, QStringList{"警告:CAN设备关闭失败！"});
    QVERIFY(!m_panel->isDeviceOpen());
    QVERIFY(child<QPushButton>("btn_openDevice")->isEnabled());
    // The driver stays open until a close succeeds; the next case starts from a closed one.
    tvusb::emulatedAdapter().failAt(EmulatedAdapter::Step::None);
    // With the fault cleared, the driver's close is called directly and must report 0.
    QCOMPARE(zcan_close(), 0);
}

void TestCanTool::pauseHidesAndDoesNotCount()
{
    QList<QStringList> rows;
    // sigRecvMsgs passes one string row per frame shown, so counting emissions counts frames that
    // got past the pause.
    connect(m_panel.get(), &CANTool::sigRecvMsgs, this, [&rows](QStringList& texts) { rows << texts; });
    // With the receive box checked, the display is paused. A frame is then neither shown, nor
    // counted, nor signalled.
    child<QCheckBox>("chB_isReceive")->setChecked(true);
    m_panel->onRecvCanData({received(0x100)}, 0);
    QCOMPARE(rowCount(), 0);
    QCOMPARE(m_panel->receiveTotal(), 0);
    QCOMPARE(rows.size(), 0);

    child<QCheckBox>("chB_isReceive")->setChecked(false);
    // Two frames with the same identifier share one row with count 2, but each emits its own
    // signal. Entry 9 is the data text. Entry 2 is "2", matching the channel argument 1 counted
    // from one.
    m_panel->onRecvCanData({received(0x100), received(0x100)}, 1);
    QCOMPARE(rowCount(), 1);
    QCOMPARE(text(0, 0), QStringLiteral("2"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].value(9), QStringLiteral("12 34 "));
    QCOMPARE(rows[1].value(2), QStringLiteral("2"));
}

void TestCanTool::filterModes()
{
    // The filter dialog is a top-level window, found by scanning the visible top-level widgets for
    // one of its type.
    child<QPushButton>("btn_filter")->click();
    SCanFilterWidget* dialog = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* filter = qobject_cast<SCanFilterWidget*>(window); filter && filter->isVisible())
            dialog = filter;
    QVERIFY(dialog);
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    // Identifiers are typed as hex text: 7df goes on the black list and 100 on the white list.
    dialog->findChild<QLineEdit*>("lineEdit_black")->setText("7df");
    dialog->findChild<QPushButton*>("btn_addblack")->click();
    dialog->findChild<QLineEdit*>("lineEdit_white")->setText("100");
    dialog->findChild<QPushButton*>("btn_addwhite")->click();
    dialog->hide();

    auto* black = child<QCheckBox>("chB_isBlacklist");
    auto* white = child<QCheckBox>("chB_isWhitelist");
    black->setChecked(true);
    // With the black list on, 0x7DF is dropped while 0x200 is shown, and only the shown frame is
    // counted.
    m_panel->onRecvCanData({received(0x7DF), received(0x200)}, 0);
    QCOMPARE(rowWithId("0x7df", "接收"), -1);
    QVERIFY(rowWithId("0x200", "接收") >= 0);
    QCOMPARE(m_panel->receiveTotal(), 1);

    white->setChecked(true);  // checking one box unchecks the other; its mode wins
    QVERIFY(!black->isChecked());
    // With the white list on, only 0x100, which is on the list, passes. 0x300 is dropped.
    m_panel->onRecvCanData({received(0x300), received(0x100)}, 0);
    QCOMPARE(rowWithId("0x300", "接收"), -1);
    QVERIFY(rowWithId("0x100", "接收") >= 0);

    white->setChecked(false);
    // With neither list on, every frame passes, including the black-listed 0x7DF.
    m_panel->onRecvCanData({received(0x7DF)}, 0);
    QVERIFY(rowWithId("0x7df", "接收") >= 0);
}

void TestCanTool::countersAndReset()
{
    // Three frames give a receive counter of 3 while the send counter stays at 0. The rate label
    // is only checked for its prefix, because its value depends on timing.
    m_panel->onRecvCanData({received(0x1), received(0x1), received(0x2)}, 0);
    QCOMPARE(child<QLabel>("lab_recvCounter")->text(), QStringLiteral("接收：3"));
    QCOMPARE(child<QLabel>("lab_sendCounter")->text(), QStringLiteral("发送：0"));
    QVERIFY(child<QLabel>("lab_recvRate")->text().startsWith(QStringLiteral("接收速率：")));

    // Resetting zeroes the counters and the count column of existing rows but keeps the rows. The
    // next frame on row 0 then counts 1.
    child<QPushButton>("Btn_counterReset")->click();
    QCOMPARE(child<QLabel>("lab_recvCounter")->text(), QStringLiteral("接收：0"));
    QCOMPARE(text(0, 0), QStringLiteral("0"));
    m_panel->onRecvCanData({received(0x1)}, 0);
    QCOMPARE(text(0, 0), QStringLiteral("1"));

    // Clearing empties the table but leaves the receive total at 1.
    child<QPushButton>("btn_cleanUp")->click();
    QCOMPARE(rowCount(), 0);
    QCOMPARE(m_panel->receiveTotal(), 1);
}

void TestCanTool::batchCountsEveryFrameAndShowsTheLast()
{
    QList<QList<FrameRecord>> bursts;
    connect(m_panel.get(), &CANTool::sigRecvRecords, this,
            [&bursts](const QList<FrameRecord>& records) { bursts << records; });
    auto* white = child<QCheckBox>("chB_isWhitelist");
    QList<ZCAN_Receive_Data> batch;
    // Every tenth frame, where i % 10 == 9, has identifier 0x200, which makes 100 frames; the
    // other 900 have 0x100. data[0] holds i truncated to 8 bits, so frame 998 carries 0xe6 and
    // frame 999 carries 0xe7.
    for (int i = 0; i < 1000; ++i) {
        ZCAN_Receive_Data frame = received(i % 10 == 9 ? 0x200 : 0x100);
        frame.data[0] = uint8_t(i);
        batch << frame;
    }
    m_panel->onRecvCanData(batch, 1);
    // The table keeps one row per identifier, showing its total and the data of its last frame.
    QCOMPARE(rowCount(), 2);
    QCOMPARE(text(0, 0), QStringLiteral("900"));
    QCOMPARE(text(0, 9), QStringLiteral("e6 34 "));  // frame 998
    QCOMPARE(text(1, 0), QStringLiteral("100"));
    QCOMPARE(text(1, 9), QStringLiteral("e7 34 "));  // frame 999
    QCOMPARE(child<QLabel>("lab_recvCounter")->text(), QStringLiteral("接收：1000"));

    // One burst with every frame, in order, each with its own running count.
    QCOMPARE(bursts.size(), 1);
    QCOMPARE(bursts[0].size(), 1000);
    for (int i = 0; i < 1000; ++i) {
        QCOMPARE(bursts[0][i].frame.data[0], uint8_t(i));
        // Each record carries its identifier's running count. For 0x200 it is i / 10 + 1, so i = 9
        // gives 1. For 0x100 it is the frames so far minus the 0x200 ones: i = 10 gives 10 − 1 + 1
        // = 10, and i = 998 gives 998 − 99 + 1 = 900.
        QCOMPARE(bursts[0][i].count, i % 10 == 9 ? i / 10 + 1 : i - i / 10 + 1);
    }

    // The white list acts on each frame of a batch.
    white->setChecked(true);
    // Nothing was added to the white list in this case, so with the list on all three frames are
    // rejected. The total stays at 1000.
    m_panel->onRecvCanData({received(0x100), received(0x300), received(0x100)}, 0);
    QCOMPARE(rowCount(), 2);
    QCOMPARE(m_panel->receiveTotal(), 1000);
}

// Frames from the bus go through the device's batches and the display interval: every
// one counted and recorded, in order, none dropped.
void TestCanTool::deviceBurstReachesTableAndRecords()
{
    QList<FrameRecord> records;
    connect(m_panel.get(), &CANTool::sigRecvRecords, this,
            [&records](const QList<FrameRecord>& burst) { records << burst; });
    chooseFamily("CAN FD");
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    QList<QCanBusFrame> frames;
    // 3000 frames alternate between 0x456 on even i and 0x123 on odd i, and the payload byte is i
    // % 256, so the order of the records can be checked.
    for (int i = 0; i < 3000; ++i)
        frames << QCanBusFrame(i % 2 ? 0x123 : 0x456, QByteArray(1, char(i % 256)));
    canbus::CanBusBridge::instance().injectFrames(0, frames);

    // Allows up to 10 s for the bridge, the device batches and the display interval to deliver
    // every frame.
    QTRY_COMPARE_WITH_TIMEOUT(m_panel->receiveTotal(), 3000, 10000);
    QCOMPARE(records.size(), 3000);
    for (int i = 0; i < 3000; ++i)
        QCOMPARE(records[i].frame.data[0], uint8_t(i % 256));
    const int row = rowWithId("0x123", "接收");
    // 0x123 gets the 1500 odd frames. Its last is 2999, and 2999 % 256 = 183, which shows as "b7
    // ".
    QCOMPARE(text(row, 0), QStringLiteral("1500"));
    QCOMPARE(text(row, 9), QStringLiteral("%1 ").arg(2999 % 256, 2, 16, QLatin1Char('0')));
    // Nothing was dropped on the way, and the counter's tooltip reports a zero as its last figure.
    QCOMPARE(m_panel->droppedTotal(), quint64(0));
    QVERIFY(child<QLabel>("lab_recvCounter")->toolTip().endsWith(QStringLiteral("：0")));
}

// A burst taken from the device at once keeps the adapter's times: frames 1 ms apart on
// the bus show times 1 ms apart, in the table and in the records.
void TestCanTool::framesCarryTheirOwnTime()
{
    QList<FrameRecord> records;
    connect(m_panel.get(), &CANTool::sigRecvRecords, this,
            [&records](const QList<FrameRecord>& burst) { records << burst; });
    chooseFamily("CAN FD");
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    QList<QCanBusFrame> frames;
    for (int i = 0; i < 5; ++i) {
        QCanBusFrame frame(0x400 + i, QByteArray(1, char(i)));
        // The frames are stamped 7 s plus i ms on the bus, so their spacing is exactly 1000 µs.
        frame.setTimeStamp(QCanBusFrame::TimeStamp::fromMicroSeconds(7000000 + 1000 * i));
        frames << frame;
    }
    canbus::CanBusBridge::instance().injectFrames(0, frames);

    QTRY_COMPARE(m_panel->receiveTotal(), 5);
    QCOMPARE(records.size(), 5);
    for (int i = 1; i < 5; ++i)
        QCOMPARE(int(records[i].frame.timeUs - records[i - 1].frame.timeUs), 1000);
    QTime previous;
    for (int i = 0; i < 5; ++i) {
        const QTime shown =
            QTime::fromString(text(rowWithId(QStringLiteral("0x%1").arg(0x400 + i, 0, 16), "接收"), 1), "hh:mm:ss.zzz");
        QVERIFY(shown.isValid());
        if (i > 0)
            QCOMPARE((previous.msecsTo(shown) + 86400000) % 86400000, 1);
        previous = shown;
    }
}

// The adapter is read on a thread of its own: a receive call that waits (USB-CAN2's waits
// up to 100 ms) never stalls the window.
// Whatever takes every frame (a log, the statistics) gets the received frames while the
// display is paused and filtered, and the sent ones, each pass in the order of their times.
void TestCanTool::busFramesHoldEveryFrameWhateverIsShown()
{
    // Sorting checks each pass on its own; the order across passes is checked by the payload loop
    // below.
    const auto byTime = [](const CanDisplayFrame& a, const CanDisplayFrame& b) { return a.timeUs < b.timeUs; };
    std::vector<CanDisplayFrame> seen;
    bool passesInOrder = true;
    connect(m_panel.get(), &CANTool::sigBusFrames, this, [&](const BusFrames& frames) {
        // Each emission must already be in time order. One unsorted pass makes passesInOrder false
        // for good.
        passesInOrder &= std::is_sorted(frames->begin(), frames->end(), byTime);
        seen.insert(seen.end(), frames->begin(), frames->end());
    });
    QSignalSpy resets(m_panel.get(), &CANTool::sigCountersReset);
    chooseFamily("CAN FD");
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    // The display is paused before any traffic, yet sigBusFrames must still carry every frame.
    child<QCheckBox>("chB_isReceive")->setChecked(true);
    QList<QCanBusFrame> frames;
    for (int i = 0; i < 500; ++i)
        frames << QCanBusFrame(0x200, QByteArray(1, char(i % 256)));
    canbus::CanBusBridge::instance().injectFrames(0, frames);
    // Sends 20 frames with identifier 0x321 every 1 ms. The send fields take hex text.
    child<QLineEdit>("lEdit_sendID")->setText("321");
    child<QLineEdit>("lEdit_sendTime")->setText("1");
    child<QLineEdit>("lEdit_sendCount")->setText("20");
    child<QPushButton>("btn_sendingData")->click();

    const auto count = [&seen](FrameDirection direction) {
        return std::count_if(seen.begin(), seen.end(),
                             [direction](const CanDisplayFrame& frame) { return frame.direction == direction; });
    };
    QTRY_COMPARE_WITH_TIMEOUT(count(FrameDirection::Received), 500, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(count(FrameDirection::Sent), 20, 10000);
    // Paused, the panel counts nothing received, even though all 500 frames reached sigBusFrames.
    QCOMPARE(m_panel->receiveTotal(), 0);
    int next = 0;
    for (const CanDisplayFrame& frame : seen) {
        // Received frames must arrive in injection order, so their payload bytes run 0, 1, 2 and
        // on; sent frames are recognised by their identifier.
        if (frame.direction == FrameDirection::Received)
            QCOMPARE(frame.data[0], uint8_t(next++ % 256));
        else
            QCOMPARE(frame.identifier, 0x321u);
    }
    QVERIFY(passesInOrder);

    child<QPushButton>("Btn_counterReset")->click();
    // Resetting the counters emits sigCountersReset exactly once.
    QCOMPARE(resets.count(), 1);
}

void TestCanTool::polledAdapterIsReadOffTheGuiThread()
{
    // The library records which threads called receive, so the test can check where the adapter is
    // read.
    RecordingVendorLibrary library;
    // Adds a USB-CAN2 entry with its device type as item data, then selects it by that text.
    child<QComboBox>("cBox_deviceType")->addItem(QStringLiteral("USB-CAN2"), int(CanDeviceType::UsbCan2));
    chooseFamily("USB-CAN2");
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    // A queued frame: identifier 0x321, length 2, data AB CD, with every other field zero.
    library.queueReceived(1, VCI_CAN_OBJ{0x321, 0, 0, 0, 0, 0, 2, {0xAB, 0xCD}, {}});

    QTRY_COMPARE(m_panel->receiveTotal(), 1);
    QCOMPARE(text(0, 9), QStringLiteral("ab cd "));
    QVERIFY(!library.receiveThreads().isEmpty());
    // The adapter was read, and never on the thread that runs the test and the window.
    QVERIFY(!library.receiveThreads().contains(QThread::currentThreadId()));
    // Closes while the library is still in scope, before it is destroyed at the end of the
    // function.
    child<QPushButton>("btn_closeDevice")->click();
}

void TestCanTool::identifierOutOfRangeSendsNothing()
{
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    // The witness is used here because it has already joined interface 0, where the default
    // channel sends.
    QCanBusDevice* listener = m_witness.get();
    listener->readAllFrames();
    // 800 is hex 0x800, one past the 0x7FF limit of a standard identifier. The send is refused
    // with a warning, and the button keeps its idle text.
    child<QLineEdit>("lEdit_sendID")->setText("800");
    child<QPushButton>("btn_sendingData")->click();
    QCOMPARE(m_warnings, QStringList{"警告:发送失败，标准帧ID范围为0~0x7FF！"});
    QCOMPARE(child<QPushButton>("btn_sendingData")->text(), QStringLiteral("发送数据"));
    // A valid frame sent next is the first one the listener sees: the bus keeps the order.
    child<QLineEdit>("lEdit_sendID")->setText("123");
    // A single valid frame. If anything had been sent for 0x800, it would reach the listener
    // first.
    child<QLineEdit>("lEdit_sendCount")->setText("1");
    child<QPushButton>("btn_sendingData")->click();
    QTRY_VERIFY_WITH_TIMEOUT(listener->framesAvailable() > 0, 5000);
    QCOMPARE(listener->readFrame().frameId(), 0x123u);
}

void TestCanTool::manualSendReachesTheBus_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("fd");

    // The WCAN-1 row types 10 bytes but expects 8 on the bus; the same holds for classic CAN under
    // the CAN FD family. With CAN FD and a length of 12, the 10 typed bytes are padded with two
    // zero bytes.
    QTest::newRow("WCAN-1, 10 bytes typed") << "WCAN-1" << "" << "" << QByteArray::fromHex("1122334455667788") << false;
    QTest::newRow("CAN FD family, classic")
        << "CAN FD" << "CAN" << "8" << QByteArray::fromHex("1122334455667788") << false;
    QTest::newRow("CAN FD, 12 bytes padded")
        << "CAN FD" << "CAN FD" << "12" << QByteArray::fromHex("112233445566778899aa0000") << true;
}

void TestCanTool::manualSendReachesTheBus()
{
    QFETCH(QString, family);
    QFETCH(QString, protocol);
    QFETCH(QString, length);
    QFETCH(QByteArray, payload);
    QFETCH(bool, fd);

    // Listens on interface 1, the interface that send channel index 1 goes to.
    auto listener = m_bus.peer(1);
    QVERIFY(listener);
    chooseFamily(family);
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    // Protocol and length exist only for the CAN FD rows; the WCAN-1 row leaves them empty.
    if (!protocol.isEmpty()) {
        child<QComboBox>("cBox_FD_can")->setCurrentText(protocol);
        child<QComboBox>("cBox_DLC")->setCurrentText(length);
    }
    child<QComboBox>("cBox_sendChennal")->setCurrentIndex(1);
    // Frame-format index 1 gives an extended identifier, so 18DAF110 is sent as 29-bit.
    child<QComboBox>("cBox_frameFormat")->setCurrentIndex(1);
    child<QLineEdit>("lEdit_sendID")->setText("18DAF110");
    child<QLineEdit>("lEdit_sendData")->setText("11 22 33 44 55 66 77 88 99 aa");
    child<QLineEdit>("lEdit_sendTime")->setText("10");
    // Three frames, 10 ms apart.
    child<QLineEdit>("lEdit_sendCount")->setText("3");
    auto* send = child<QPushButton>("btn_sendingData");
    send->click();
    // While sending, the button shows its stop text and the active style.
    QCOMPARE(send->text(), QStringLiteral("停止发送"));
    QCOMPARE(send->styleSheet(), styleButtonActive);

    // All three frames must arrive within 5 s. Only the first is inspected, since they are sent
    // alike.
    QTRY_COMPARE_WITH_TIMEOUT(listener->framesAvailable(), 3, 5000);
    const QCanBusFrame frame = listener->readFrame();
    QCOMPARE(frame.frameId(), 0x18DAF110u);
    QVERIFY(frame.hasExtendedFrameFormat());
    QCOMPARE(frame.payload(), payload);
    QCOMPARE(frame.hasFlexibleDataRateFormat(), fd);

    // Once the count is reached, the button returns to its idle text and style by itself.
    QTRY_COMPARE(send->text(), QStringLiteral("发送数据"));
    QCOMPARE(send->styleSheet(), styleButton);
    const int row = rowWithId("0x18daf110", "发送");
    QVERIFY(row >= 0);
    QCOMPARE(text(row, 0), QStringLiteral("3"));
    // Column 2 shows the channel counted from one, so index 1 shows as "2". Column 0 shows 3 sends
    // on the row.
    QCOMPARE(text(row, 2), QStringLiteral("2"));
    QCOMPARE(m_panel->sendTotal(), 3);
    QCOMPARE(m_panel->receiveTotal(), 0);
}

// What the tables' rows send through the transmit queue shows in the table as sent, a
// CAN FD frame with its protocol and its whole payload.
void TestCanTool::queuedCanFdFramesShowAsSent()
{
    chooseFamily("CAN FD");
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    // A 12-byte frame with fdFlags 1 and only its last byte, index 11, set to 0xab.
    CanFdTransmitData frame{};
    frame.canId = 0x321;
    frame.dataLen = 12;
    frame.fdFlags = 1;
    frame.data[11] = 0xab;
    SingleCanSending::instance()->addFdFrame(frame, 0);
    QTRY_VERIFY(rowWithId("0x321", "发送") >= 0);
    const int row = rowWithId("0x321", "发送");
    QCOMPARE(text(row, ColumnProtocol), QStringLiteral("CANFD 加速"));
    QCOMPARE(text(row, ColumnLength), QStringLiteral("12"));
    // The data text must start with eleven "00 " followed by ab, which shows that the whole
    // 12-byte payload was kept.
    QVERIFY(text(row, ColumnData).startsWith(QStringLiteral("00 ").repeated(11) + QStringLiteral("ab")));
    QCOMPARE(m_panel->sendTotal(), 1);
}

void TestCanTool::countZeroSendsUntilStopped()
{
    auto listener = m_bus.peer(0);
    QVERIFY(listener);
    openDevice();
    child<QLineEdit>("lEdit_sendTime")->setText("5");
    // A count of 0 keeps sending every 5 ms until stopped. The test waits for at least 5 frames,
    // then stops it.
    child<QLineEdit>("lEdit_sendCount")->setText("0");
    auto* send = child<QPushButton>("btn_sendingData");
    send->click();
    QTRY_VERIFY_WITH_TIMEOUT(listener->framesAvailable() >= 5, 5000);
    QCOMPARE(send->text(), QStringLiteral("停止发送"));
    send->click();
    QCOMPARE(send->text(), QStringLiteral("发送数据"));
    // The button text changes at once; the sender thread is awaited separately, because frames
    // could still go out until it has ended.
    QVERIFY(senderStopped());
}

void TestCanTool::closingStopsAPeriodicSend()
{
    openDevice();
    child<QLineEdit>("lEdit_sendCount")->setText("0");
    child<QLineEdit>("lEdit_sendTime")->setText("5");
    auto* send = child<QPushButton>("btn_sendingData");
    send->click();
    // Waits until at least one frame has been counted, so the close really interrupts a running
    // send.
    QTRY_VERIFY(m_panel->sendTotal() > 0);
    child<QPushButton>("btn_closeDevice")->click();
    QCOMPARE(send->text(), QStringLiteral("发送数据"));
    // After closing, the send button is idle and disabled, and the sender thread must end on its
    // own.
    QVERIFY(!send->isEnabled());
    QVERIFY(senderStopped());
}

void TestCanTool::receivedFramesAppear_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("CAN FD") << "CAN FD";
    QTest::newRow("WCAN-1") << "WCAN-1";
}

void TestCanTool::receivedFramesAppear()
{
    QFETCH(QString, family);
    chooseFamily(family);
    openDevice();
    auto peer = m_bus.peer(1);
    QVERIFY(peer);
    QCanBusFrame frame(0x321, QByteArray::fromHex("cafe"));
    // A single write is enough here, because the device has joined the bus during the open.
    QVERIFY(peer->writeFrame(frame));
    QTRY_VERIFY_WITH_TIMEOUT(rowWithId("0x321", "接收") >= 0, 5000);
    const int row = rowWithId("0x321", "接收");
    // The frame came from interface 1, which shows as channel "2".
    QCOMPARE(text(row, 2), QStringLiteral("2"));
    QCOMPARE(text(row, 9), QStringLiteral("ca fe "));
    QCOMPARE(m_panel->receiveTotal(), 1);
}

void TestCanTool::adapterFailures_data()
{
    QTest::addColumn<int>("step");
    // The Step values are stored as int, because the rows carry them through QTest columns.
    QTest::newRow("receive fails") << int(EmulatedAdapter::Step::Read);
    QTest::newRow("transmit refused") << int(EmulatedAdapter::Step::Write);
}

// A WCAN-1 adapter that fails every receive or transmit: the panel keeps running, counts
// nothing it did not send, and closes and reopens.
void TestCanTool::adapterFailures()
{
    QFETCH(int, step);
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    // The failure is injected after the open, so only receiving or transmitting fails.
    tvusb::emulatedAdapter().failAt(EmulatedAdapter::Step(step));
    auto peer = m_bus.peer(0);
    QVERIFY(peer);
    // The witnessed frame has crossed the bus, so the panel's device was offered it while reads
    // were failing.
    QVERIFY(writeWitnessed(*peer, QCanBusFrame(0x321, QByteArray::fromHex("cafe"))));
    child<QLineEdit>("lEdit_sendTime")->setText("5");
    child<QLineEdit>("lEdit_sendCount")->setText("3");
    auto* send = child<QPushButton>("btn_sendingData");
    // The baseline is taken before the click, so three new attempts of the failing step must
    // follow it.
    const uint64_t attempts = tvusb::emulatedAdapter().attempts(EmulatedAdapter::Step(step));
    send->click();
    QTRY_VERIFY_WITH_TIMEOUT(tvusb::emulatedAdapter().attempts(EmulatedAdapter::Step(step)) >= attempts + 3, 5000);
    if (EmulatedAdapter::Step(step) == EmulatedAdapter::Step::Write) {
        // Refused frames are retried, not counted, until the user stops.
        QCOMPARE(m_panel->sendTotal(), 0);
        QCOMPARE(send->text(), QStringLiteral("停止发送"));
        send->click();
    } else {
        // A failing receive shows and counts nothing. The three sends still complete on their own.
        QCOMPARE(m_panel->receiveTotal(), 0);
    }
    QTRY_COMPARE(send->text(), QStringLiteral("发送数据"));

    // With the fault cleared, a close and reopen must give a working device that shows the next
    // frame from the bus.
    tvusb::emulatedAdapter().failAt(EmulatedAdapter::Step::None);
    child<QPushButton>("btn_closeDevice")->click();
    QVERIFY(!m_panel->isDeviceOpen());
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    QVERIFY(peer->writeFrame(QCanBusFrame(0x322, QByteArray::fromHex("beef"))));
    QTRY_VERIFY_WITH_TIMEOUT(rowWithId("0x322", "接收") >= 0, 5000);
}

// Pulled out while open: receiving and sending fail quietly, closing works, and once the
// adapter is back it opens and receives again.
void TestCanTool::adapterUnpluggedWhileOpen()
{
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    auto peer = m_bus.peer(0);
    QVERIFY(peer);
    // The adapter count drops to 0 while the device is open, which the emulator treats as the
    // adapter being pulled out.
    tvusb::emulatedAdapter().setAdapterCount(0);
    QVERIFY(writeWitnessed(*peer, QCanBusFrame(0x321, QByteArray::fromHex("cafe"))));
    child<QLineEdit>("lEdit_sendCount")->setText("2");
    child<QLineEdit>("lEdit_sendTime")->setText("5");
    const auto attempts = [] {
        return tvusb::emulatedAdapter().attempts(EmulatedAdapter::Step::Read)
            + tvusb::emulatedAdapter().attempts(EmulatedAdapter::Step::Write);
    };
    const uint64_t before = attempts();
    child<QPushButton>("btn_sendingData")->click();
    // Six new read or write attempts in total show that both paths keep trying after the adapter
    // is gone.
    QTRY_VERIFY_WITH_TIMEOUT(attempts() >= before + 6, 5000);
    QCOMPARE(m_panel->sendTotal(), 0);
    QCOMPARE(rowWithId("0x321", "接收"), -1);

    child<QPushButton>("btn_closeDevice")->click();
    QVERIFY(!m_panel->isDeviceOpen());
    openDevice();
    // Opening fails while no adapter is present.
    QVERIFY(!m_panel->isDeviceOpen());
    QCOMPARE(m_warnings.size(), 1); // the open failure, as for any missing adapter

    tvusb::emulatedAdapter().setAdapterCount(1);
    m_warnings.clear();
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    QVERIFY(peer->writeFrame(QCanBusFrame(0x322, QByteArray::fromHex("beef"))));
    QTRY_VERIFY_WITH_TIMEOUT(rowWithId("0x322", "接收") >= 0, 5000);
    QVERIFY(m_warnings.isEmpty());
}

void TestCanTool::busBridgeFailures_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("call");
    using Call = canbus::CanBusBridge::Call;
    // Four calls for each of the two families, eight rows in all, named by family and failing
    // call.
    for (const QString family : {"CAN FD", "WCAN-1"}) {
        QTest::addRow("%s, receive fails", qPrintable(family)) << family << int(Call::Receive);
        QTest::addRow("%s, transmit refused", qPrintable(family)) << family << int(Call::Transmit);
        QTest::addRow("%s, connect fails", qPrintable(family)) << family << int(Call::Connect);
        QTest::addRow("%s, create fails", qPrintable(family)) << family << int(Call::Create);
    }
}

// The bus behind either family fails at one call while the device is open: the panel
// keeps running and nothing is shown that did not arrive; closing and reopening work.
void TestCanTool::busBridgeFailures()
{
    QFETCH(QString, family);
    QFETCH(int, call);
    canbus::CanBusBridge& bridge = canbus::CanBusBridge::instance();
    // Clears the injected failure however the case ends, including an early return from a failed
    // check.
    const auto healthy = qScopeGuard([&] { bridge.failAt(canbus::CanBusBridge::Call::None); });
    auto peer = m_bus.peer(0);
    QVERIFY(peer);
    chooseFamily(family);
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());

    bridge.failAt(canbus::CanBusBridge::Call(call));
    QVERIFY(writeWitnessed(*peer, QCanBusFrame(0x321, QByteArray::fromHex("cafe"))));
    child<QLineEdit>("lEdit_sendCount")->setText("3");
    child<QLineEdit>("lEdit_sendTime")->setText("5");
    auto* send = child<QPushButton>("btn_sendingData");
    // Receive and transmit go on being tried while the device is open; the others were
    // tried when it opened.
    using Call = canbus::CanBusBridge::Call;
    // Connect and create fail only when the bus is joined, so their rows count transmit attempts
    // instead.
    const Call tried = Call(call) == Call::Receive ? Call::Receive : Call::Transmit;
    const uint64_t attempts = bridge.attempts(tried);
    send->click();
    QTRY_VERIFY_WITH_TIMEOUT(bridge.attempts(tried) >= attempts + 3, 5000);
    // A refused transmit keeps the button in its stop state while frames are retried. Otherwise
    // the three sends finish by themselves.
    if (send->text() == QStringLiteral("停止发送"))
        send->click(); // refused frames are retried until stopped
    QTRY_COMPARE(send->text(), QStringLiteral("发送数据"));
    if (canbus::CanBusBridge::Call(call) == canbus::CanBusBridge::Call::Receive)
        QCOMPARE(m_panel->receiveTotal(), 0);
    child<QPushButton>("btn_closeDevice")->click();
    QVERIFY(!m_panel->isDeviceOpen());

    // Reopening while the bus cannot be joined shows the failure and stays closed.
    const bool joinFails = canbus::CanBusBridge::Call(call) == canbus::CanBusBridge::Call::Connect
        || canbus::CanBusBridge::Call(call) == canbus::CanBusBridge::Call::Create;
    m_warnings.clear();
    openDevice();
    QCOMPARE(m_panel->isDeviceOpen(), !joinFails);
    QCOMPARE(m_warnings.size(), joinFails ? 1 : 0);
    if (m_panel->isDeviceOpen())
        child<QPushButton>("btn_closeDevice")->click();

    bridge.failAt(canbus::CanBusBridge::Call::None);
    m_warnings.clear();
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    // Writes every 50 ms until the row appears, because frames sent before the reopened device
    // joins the bus are dropped.
    QVERIFY(QTest::qWaitFor([&] {
        peer->writeFrame(QCanBusFrame(0x322, QByteArray::fromHex("beef")));
        QTest::qWait(50);
        return rowWithId("0x322", "接收") >= 0;
    }, 5000));
    QVERIFY(m_warnings.isEmpty());
}

void TestCanTool::busServerGone_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("WCAN-1") << "WCAN-1";
    QTest::newRow("CAN FD") << "CAN FD";
}

// The virtual bus is served by another process that dies while the device is open: the
// panel keeps running, sending finds no bus, and closing and reopening work.
void TestCanTool::busServerGone()
{
    QFETCH(QString, family);
    // Listening on port 0 makes the system pick a free port. It is released here so the bus server
    // can take it.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString bus = QStringLiteral("tcp://127.0.0.1:%1/can").arg(port);
    QProcess server;
    // Starts a second process that serves the virtual bus at interface 0 of this URL. The case is
    // skipped when the tool cannot be started.
    server.start(QStringLiteral("canbusutil6"), {"-l", "virtualcan", bus + "0"});
    if (!server.waitForStarted(5000))
        QSKIP("canbusutil6 (the bus server of another process) is not installed");
    // The server is up once a TCP connect to its port succeeds within 100 ms; the check is polled
    // for up to 5 s.
    const auto serverListens = [port] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(100);
    };
    QVERIFY(QTest::qWaitFor(serverListens, 5000));

    const QByteArray previousBus = qgetenv("CANBENCH_CANBUS");
    // Points the panel at the virtualcan plugin with two interfaces at this server. The scope
    // guard restores the old value on any exit.
    qputenv("CANBENCH_CANBUS", ("virtualcan:" + bus + "0," + bus + "1").toUtf8());
    const auto restoreBus = qScopeGuard([&] { qputenv("CANBENCH_CANBUS", previousBus); });
    chooseFamily(family);
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());

    // Kills the server while the device is open; the test waits for the process to end before
    // sending.
    server.kill();
    QVERIFY(server.waitForFinished(5000));
    child<QLineEdit>("lEdit_sendCount")->setText("3");
    child<QLineEdit>("lEdit_sendTime")->setText("5");
    auto* send = child<QPushButton>("btn_sendingData");
    // At least one new transmit attempt shows that sending ran into the missing bus.
    const uint64_t transmits = canbus::CanBusBridge::instance().attempts(canbus::CanBusBridge::Call::Transmit);
    send->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        canbus::CanBusBridge::instance().attempts(canbus::CanBusBridge::Call::Transmit) > transmits, 5000);
    // Closing must work with the server gone, leaving the send button idle.
    child<QPushButton>("btn_closeDevice")->click();
    QVERIFY(!m_panel->isDeviceOpen());
    QCOMPARE(send->text(), QStringLiteral("发送数据"));

    // No bus to join: the start failure is shown and the device stays closed.
    m_warnings.clear();
    // With no server, opening shows one warning and leaves the device closed.
    openDevice();
    QVERIFY(!m_panel->isDeviceOpen());
    QCOMPARE(m_warnings.size(), 1);

    // Once the bus is back, the device opens and hears it again.
    server.start(QStringLiteral("canbusutil6"), {"-l", "virtualcan", bus + "0"});
    QVERIFY(server.waitForStarted(5000));
    QVERIFY(QTest::qWaitFor(serverListens, 5000));
    m_warnings.clear();
    openDevice();
    QVERIFY(m_panel->isDeviceOpen());
    QVERIFY(m_warnings.isEmpty());
    // A peer on interface 1 of the restarted server, with CAN FD on. The test waits for it to
    // connect before writing.
    std::unique_ptr<QCanBusDevice> peer(QCanBus::instance()->createDevice("virtualcan", bus + "1"));
    QVERIFY(peer);
    peer->setConfigurationParameter(QCanBusDevice::CanFdKey, QVariant(true));
    peer->connectDevice();
    QTRY_COMPARE(peer->state(), QCanBusDevice::ConnectedState);
    // A frame sent while the new connection settles may be lost; one of several arrives.
    QVERIFY(QTest::qWaitFor([&] {
        peer->writeFrame(QCanBusFrame(0x2A5, QByteArray::fromHex("0102")));
        QTest::qWait(100);
        return rowWithId("0x2a5", "接收") >= 0;
    }, 10000));
    // Closes the panel's device and drops the peer before killing the server, so neither is left
    // connected to a dying process.
    child<QPushButton>("btn_closeDevice")->click();
    peer.reset();
    server.kill();
    server.waitForFinished(5000);
}

// Builds the QApplication that the widgets need and runs every slot. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestCanTool)
#include "tst_cantool.moc"
