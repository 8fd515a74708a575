#include "canbench/panel/cantool.h"
#include "ui_cantool.h"

#include "canbench/device/polledreceiver.h"
#include "canbench/device/vexcanfd.h"
#include "canbench/frames/frameconversions.h"
#include "canbench/frames/frametime.h"
#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"
#include "canbench/panel/manualsend.h"
#include "canbench/sending/cansending.h"
#include "canbench/sending/singlecansending.h"

#include <QMetaMethod>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

namespace {

QStringList numberTexts(const int* values, int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QString::number(values[i]);
    return texts;
}

} // namespace

CANTool::CANTool(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CANTool>())
{
    ui->setupUi(this);
    fillControls();
    installValidators();
    m_frameTable = std::make_unique<FrameTable>(ui->tabW_dataWidget);
    ui->btn_sendingData->setEnabled(false);
    ui->btn_closeDevice->setEnabled(false);

    m_filterWindow = new SCanFilterWidget;
    applyLook();

    m_sender = new CanSending(this);
    m_sender->setSentFrames(&m_sentFrames);
    connect(m_sender, &CanSending::sendFinished, this, &CANTool::onSendFinished);

    // A burst of batches is shown once per display interval instead of once per batch.
    m_displayTimer = new QTimer(this);
    m_displayTimer->setSingleShot(true);
    connect(m_displayTimer, &QTimer::timeout, this, &CANTool::showQueuedFrames);
    VexCanFD* vexCanFD = m_connection.vexCanFD();
    vexCanFD->setHandOffLimit(kHandOffLimit);
    connect(vexCanFD, &VexCanFD::recvedCANFDData, this, &CANTool::queueBatch<ZCAN_ReceiveFD_Data>);
    connect(vexCanFD, &VexCanFD::recvedCANData, this, &CANTool::queueBatch<ZCAN_Receive_Data>);
    PolledReceiver* polledReceiver = m_connection.polledReceiver();
    polledReceiver->setHandOffLimit(kHandOffLimit);
    connect(polledReceiver, &PolledReceiver::framesReceived, this, &CANTool::queueFrames);
    connect(&m_sentFrames, &SentFrames::framesAvailable, this, &CANTool::scheduleDisplay);
    SingleCanSending* queue = SingleCanSending::instance();
    queue->setVexCanFD(vexCanFD);
    queue->setSentFrames(&m_sentFrames);
    m_replay.setSentFrames(&m_sentFrames);

    m_rateTimer = new QTimer(this);
    m_rateTimer->start(1000);
    connect(m_rateTimer, &QTimer::timeout, this, &CANTool::updateRates);
    refreshCounterLabels();
    updateRates();
}

CANTool::~CANTool()
{
    m_replay.stop();
    SingleCanSending::instance()->releaseSentFrames(&m_sentFrames);
    m_sender->stop();
    m_sender->wait();
    if (m_closed == 0) {
        SingleCanSending::instance()->stopSending();
        m_connection.close();
    }
    delete m_filterWindow;
}

void CANTool::fillControls()
{
    for (int device = 1; device <= 5; ++device)
        ui->cBox_deviceID->addItem(tr("设备%1").arg(device));
    // The family travels as item data, so a relabelled item still opens the right adapter.
    ui->cBox_deviceType->addItem(QStringLiteral("CAN FD"), int(CanDeviceType::CanFd));
    ui->cBox_deviceType->addItem(QStringLiteral("WCAN-1"), int(CanDeviceType::Wcan1));
    ui->cBox_deviceType->setCurrentIndex(1);
    ui->cBox_baudRate->addItems({"125Kbps", "250Kbps", "400Kbps", "500Kbps", "800Kbps", "1Mbps"});
    ui->cBox_baudRate->setCurrentIndex(3);
    ui->cBox_dataRate->addItems({"500Kbps", "800Kbps", "1Mbps", "2Mbps", "4Mbps", "5Mbps"});
    ui->cBox_dataRate->setCurrentIndex(5);

    ui->cBox_frameType->addItems({tr("数据帧"), tr("远程帧")});
    ui->cBox_frameFormat->addItems({tr("标准帧"), tr("扩展帧")});
    // Its first item, "CAN", fills cBox_DLC through on_cBox_FD_can_currentTextChanged.
    ui->cBox_FD_can->addItems({"CAN", "CAN FD"});
    ui->cBox_sendChennal->addItems({"CAN1", "CAN2"});

    for (QWidget* fdOnly : {static_cast<QWidget*>(ui->cBox_dataRate), static_cast<QWidget*>(ui->cBox_FD_can),
                            static_cast<QWidget*>(ui->check_FD_br), static_cast<QWidget*>(ui->cBox_DLC)})
        fdOnly->setEnabled(false);
}

void CANTool::installValidators()
{
    ui->lEdit_sendID->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[A-Fa-f0-9]+$")), ui->lEdit_sendID));
    ui->lEdit_sendID->setMaxLength(8);
    const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    ui->lEdit_sendTime->setValidator(new QRegularExpressionValidator(digits, ui->lEdit_sendTime));
    ui->lEdit_sendCount->setValidator(new QRegularExpressionValidator(digits, ui->lEdit_sendCount));
}

void CANTool::applyLook()
{
    applyLabelLook(this);
    applyButtonLook(this);
    applyComboBoxStyle(this);
    applyLineEditLook(this);
    applyTableLook(this);
}

// ------------------------------------------------------------------ device

void CANTool::on_cBox_deviceType_currentTextChanged(const QString&)
{
    const bool fd = chosenDeviceType() == CanDeviceType::CanFd;
    ui->cBox_dataRate->setEnabled(fd);
    ui->cBox_FD_can->setEnabled(fd);
    ui->check_FD_br->setEnabled(fd);
    ui->cBox_DLC->setEnabled(fd);
    if (fd)
        on_cBox_FD_can_currentTextChanged(ui->cBox_FD_can->currentText());
}

// Nothing for an item without a family: the previous family stays.
std::optional<CanDeviceType> CANTool::chosenDeviceType() const
{
    bool isFamily = false;
    const int type = ui->cBox_deviceType->currentData().toInt(&isFamily);
    if (!isFamily)
        return std::nullopt;
    return CanDeviceType(type);
}

void CANTool::on_btn_openDevice_clicked()
{
    if (const std::optional<CanDeviceType> type = chosenDeviceType())
        m_deviceType = *type;
    m_deviceIndex = ui->cBox_deviceID->currentIndex();

    if (can_open() != 1 || can_start() != 1) {
        m_closed = 1;
        showWarning(this, tr("警告"), tr("CAN设备打开失败。\n请确定设备类型和设备索引是否正确。"));
        return;
    }
    setOpenState(true);
    m_closed = 0;
    emit sigMenuOption(1);
    m_sender->setDevice(m_deviceType, m_deviceIndex);
    m_sender->setVexCanFD(m_connection.vexCanFD());
    SingleCanSending* queue = SingleCanSending::instance();
    queue->setDevice(m_deviceType, m_deviceIndex);
    queue->startSending();
    m_replay.setTarget({m_deviceType, m_deviceIndex, m_connection.vexCanFD()});
}

void CANTool::on_btn_closeDevice_clicked()
{
    m_replay.stop();
    SingleCanSending::instance()->stopSending();
    // A periodic manual send could not be stopped once its button is disabled.
    m_sender->stop();
    m_sender->wait();
    if (m_sending)
        setSendButtonIdle();
    if (!can_close())
        showWarning(this, tr("警告"), tr("CAN设备关闭失败！"));
    setOpenState(false);
    m_closed = 1;
    emit sigMenuOption(0);
}

void CANTool::setOpenState(bool open)
{
    ui->btn_openDevice->setText(open ? tr("设备已开") : tr("打开设备"));
    ui->btn_openDevice->setEnabled(!open);
    ui->btn_sendingData->setEnabled(open);
    ui->btn_closeDevice->setEnabled(open);
    ui->cBox_baudRate->setEnabled(!open);
    ui->cBox_dataRate->setEnabled(!open);
    ui->cBox_deviceID->setEnabled(!open);
    ui->cBox_deviceType->setEnabled(!open);
}

BusBitRates CANTool::busBitRates() const
{
    return {nominalBitRate(ui->cBox_baudRate->currentIndex()), dataBitRate(ui->cBox_dataRate->currentIndex())};
}

int CANTool::can_open()
{
    return m_connection.open(m_deviceType, m_deviceIndex);
}

int CANTool::can_start()
{
    const int started = m_connection.start(ui->cBox_baudRate->currentIndex(), ui->cBox_dataRate->currentIndex());
    if (started == 1)
        m_connection.startReceiving();
    return started;
}

bool CANTool::can_close()
{
    return m_connection.close();
}

namespace {

// A record without a time, handed to the panel directly, is taken now.
template <typename Record>
CanDisplayFrame receivedFrame(const Record& record, uint channel, int64_t nowUs)
{
    CanDisplayFrame frame = toDisplayFrame(record, uint8_t(channel));
    frame.timeUs = record.timeStamp ? int64_t(record.timeStamp) : nowUs;
    return frame;
}

} // namespace

void CANTool::onRecvCanData(const QList<ZCAN_Receive_Data>& frames, uint channel)
{
    showBatch(frames, channel);
}

void CANTool::onRecvCanFDData(const QList<ZCAN_ReceiveFD_Data>& frames, uint channel)
{
    showBatch(frames, channel);
}

template <typename Record>
void CANTool::showBatch(const QList<Record>& batch, uint channel)
{
    const int64_t now = frameClockNowUs();
    std::vector<CanDisplayFrame> frames;
    frames.reserve(size_t(batch.size()));
    QList<FrameRecord> records;
    bool counted = false;
    for (const Record& record : batch) {
        frames.push_back(receivedFrame(record, channel, now));
        counted |= takeFrame(frames.back(), records);
    }
    finishFrames(records, counted);
    publishBusFrames(std::move(frames), {});
}

template <typename Record>
void CANTool::queueBatch(const QList<Record>& batch, uint channel)
{
    const int64_t now = frameClockNowUs();
    for (const Record& record : batch)
        m_pendingFrames.push_back(receivedFrame(record, channel, now));
    m_pendingFromVexCanFD += int(batch.size());
    scheduleDisplay();
}

void CANTool::queueFrames(const QList<CanDisplayFrame>& frames)
{
    m_pendingFrames.insert(m_pendingFrames.end(), frames.begin(), frames.end());
    m_pendingFromPolling += int(frames.size());
    scheduleDisplay();
}

void CANTool::scheduleDisplay()
{
    if (m_displayTimer->isActive())
        return;
    const qint64 since = m_sinceDisplay.isValid() ? m_sinceDisplay.elapsed() : kDisplayIntervalMs;
    m_displayTimer->start(int(std::max<qint64>(0, kDisplayIntervalMs - since)));
}

// Pause and filters still act on each frame as it comes. The receive threads hand over
// each channel's classic and FD frames apart: shown in the order of their times, they
// read as they were on the bus.
void CANTool::showQueuedFrames()
{
    m_sinceDisplay.start();
    std::vector<CanDisplayFrame> frames;
    frames.swap(m_pendingFrames);
    std::stable_sort(frames.begin(), frames.end(),
                     [](const CanDisplayFrame& a, const CanDisplayFrame& b) { return a.timeUs < b.timeUs; });
    QList<FrameRecord> records;
    bool counted = false;
    for (const CanDisplayFrame& frame : frames)
        counted |= takeFrame(frame, records);
    m_connection.vexCanFD()->framesTaken(std::exchange(m_pendingFromVexCanFD, 0));
    m_connection.polledReceiver()->framesTaken(std::exchange(m_pendingFromPolling, 0));
    SentFrames::Taken sent = m_sentFrames.take();
    counted |= takeSentFrames(sent.entries);
    finishFrames(records, counted);
    publishBusFrames(std::move(frames), std::move(sent.frames));
}

void CANTool::publishBusFrames(std::vector<CanDisplayFrame> received, std::vector<CanDisplayFrame> sent)
{
    if ((received.empty() && sent.empty()) || !isSignalConnected(QMetaMethod::fromSignal(&CANTool::sigBusFrames)))
        return;
    auto all = std::make_shared<std::vector<CanDisplayFrame>>();
    all->reserve(received.size() + sent.size());
    std::merge(received.begin(), received.end(), sent.begin(), sent.end(), std::back_inserter(*all),
               [](const CanDisplayFrame& a, const CanDisplayFrame& b) { return a.timeUs < b.timeUs; });
    emit sigBusFrames(BusFrames(std::move(all)));
}

// Every sent frame is counted; a shown one goes to its identifier's sent row.
bool CANTool::takeSentFrames(const std::vector<SentFrames::Entry>& entries)
{
    bool sent = false;
    for (const SentFrames::Entry& entry : entries) {
        m_sendPerSecond += int(entry.count);
        m_sendTotal += int(entry.count);
        sent = true;
        if (m_displayEnabled != 0 && passesFilter(entry.last.identifier))
            m_frameTable->add(entry.last, int(entry.count));
    }
    return sent;
}

// ------------------------------------------------------------------ frame table

void CANTool::onChangeDBC(CanDBC* dbc)
{
    m_frameTable->setDbc(dbc);
}

// Pause, filter, counting and the frame's row; a shown received frame also goes to the
// records. True when the receive counters changed.
bool CANTool::takeFrame(const CanDisplayFrame& frame, QList<FrameRecord>& records)
{
    if (m_displayEnabled == 0 || !passesFilter(frame.identifier))
        return false;
    const FrameRecord record = m_frameTable->add(frame);
    if (frame.direction != FrameDirection::Received)
        return false;
    ++m_receivePerSecond;
    ++m_receiveTotal;
    records.append(record);
    return true;
}

// Once per batch: the table, the counter labels and the record window catch up.
void CANTool::finishFrames(QList<FrameRecord>& records, bool counted)
{
    m_frameTable->publish();
    if (counted)
        refreshCounterLabels();
    if (records.isEmpty())
        return;
    emit sigRecvRecords(records);
    if (isSignalConnected(QMetaMethod::fromSignal(&CANTool::sigRecvMsgs))) {
        for (const FrameRecord& record : std::as_const(records)) {
            QStringList texts = frameRowTexts(record);
            emit sigRecvMsgs(texts);
        }
    }
}

bool CANTool::passesFilter(quint32 identifier) const
{
    if (m_filterMode == 1)
        return !m_blacklist.contains(identifier);
    if (m_filterMode == 2)
        return m_whitelist.contains(identifier);
    return true;
}

quint64 CANTool::droppedTotal() const
{
    return m_connection.vexCanFD()->droppedFrames() + m_connection.polledReceiver()->droppedFrames();
}

void CANTool::refreshCounterLabels()
{
    ui->lab_recvCounter->setText(tr("接收：") + QString::number(m_receiveTotal));
    // A trace is never silently incomplete: what the device had to drop is told here.
    const QString dropped = tr("显示跟不上而丢弃的接收帧：") + QString::number(droppedTotal());
    if (ui->lab_recvCounter->toolTip() != dropped)
        ui->lab_recvCounter->setToolTip(dropped);
    ui->lab_sendCounter->setText(tr("发送：") + QString::number(m_sendTotal));
}

void CANTool::updateRates()
{
    ui->lab_recvRate->setText(tr("接收速率：") + QString::number(m_receivePerSecond) + QStringLiteral("/s"));
    ui->lab_sendRate->setText(tr("发送速率：") + QString::number(m_sendPerSecond) + QStringLiteral("/s"));
    m_receivePerSecond = 0;
    m_sendPerSecond = 0;
    refreshCounterLabels();  // drops may have happened without a frame being counted
}

void CANTool::on_chB_isReceive_stateChanged(int arg1)
{
    m_displayEnabled = arg1 == 0 ? 1 : 0;
}

void CANTool::on_btn_cleanUp_clicked()
{
    m_frameTable->clear();
}

void CANTool::on_Btn_counterReset_clicked()
{
    m_frameTable->resetCounts();
    m_sendTotal = 0;
    m_receiveTotal = 0;
    refreshCounterLabels();
    emit sigCountersReset();
}

void CANTool::on_chB_isBlacklist_stateChanged(int arg1)
{
    if (arg1 != 0) {
        m_filterMode = 1;
        if (ui->chB_isWhitelist->isChecked())
            ui->chB_isWhitelist->setChecked(false);
    } else if (!ui->chB_isWhitelist->isChecked()) {
        m_filterMode = 0;
    }
}

void CANTool::on_chB_isWhitelist_stateChanged(int arg1)
{
    if (arg1 != 0) {
        m_filterMode = 2;
        if (ui->chB_isBlacklist->isChecked())
            ui->chB_isBlacklist->setChecked(false);
    } else if (!ui->chB_isBlacklist->isChecked()) {
        m_filterMode = 0;
    }
}

void CANTool::on_btn_filter_clicked()
{
    m_filterWindow->bindWhitelist(&m_whitelist);
    m_filterWindow->bindBlacklist(&m_blacklist);
    m_filterWindow->setWindowModality(Qt::ApplicationModal);
    m_filterWindow->show();
}

// ------------------------------------------------------------------ manual sending

void CANTool::on_cBox_FD_can_currentTextChanged(const QString& arg1)
{
    ui->cBox_DLC->clear();
    if (arg1 == QStringLiteral("CAN"))
        ui->cBox_DLC->addItems(numberTexts(kClassicLengths, int(std::size(kClassicLengths))));
    else
        ui->cBox_DLC->addItems(numberTexts(kFdLengths, int(std::size(kFdLengths))));
    ui->cBox_DLC->setCurrentIndex(7);
}

void CANTool::on_btn_sendingData_clicked()
{
    if (m_sending) {
        m_sender->stop();
        setSendButtonIdle();
        return;
    }
    if (!prepareSendFrame())
        return;
    m_sending = true;
    ui->btn_sendingData->setText(tr("停止发送"));
    ui->btn_sendingData->setStyleSheet(styleButtonActive);
    m_sender->setChannel(m_sendChannel);
    m_sender->setCountAndPeriod(m_sendCount, m_sendPeriod);
    m_sender->start();
}

bool CANTool::prepareSendFrame()
{
    ManualSendInput input;
    input.identifierText = ui->lEdit_sendID->text();
    input.standard = ui->cBox_frameFormat->currentIndex() == 0;
    input.dataFrame = ui->cBox_frameType->currentIndex() == 0;
    input.dataText = ui->lEdit_sendData->text();

    const QString warning =
        identifierRangeWarning(readSendIdentifier(input.identifierText), ui->cBox_frameFormat->currentIndex() == 0);
    if (!warning.isEmpty()) {
        showWarning(this, tr("警告"), warning);
        return false;
    }
    m_sendCount = readSendNumber(ui->lEdit_sendCount->text());
    m_sendPeriod = readSendNumber(ui->lEdit_sendTime->text());
    m_sendChannel = ui->cBox_sendChennal->currentIndex();

    if (m_deviceType != CanDeviceType::CanFd) {
        m_sendFrame = buildClassicSendFrame(input);
        m_sender->setFrame(m_sendFrame);
        return true;
    }
    m_fdFlag = ui->cBox_FD_can->currentText() == QStringLiteral("CAN") ? 0 : 1;
    const int length = ui->cBox_DLC->currentText().toInt();
    m_sender->setFdFlag(m_fdFlag);
    if (m_fdFlag) {
        m_fdSendFrame = buildFdSendFrame(input, length, ui->check_FD_br->isChecked());
        m_sender->setFdRecord(m_fdSendFrame);
    } else {
        m_classicSendFrame = buildFdFamilyClassicFrame(input, length);
        m_sender->setClassicRecord(m_classicSendFrame);
    }
    return true;
}

void CANTool::setSendButtonIdle()
{
    m_sending = false;
    ui->btn_sendingData->setStyleSheet(styleButton);
    ui->btn_sendingData->setText(tr("发送数据"));
}

// The last frames sent are shown with the finish, not an interval later.
void CANTool::onSendFinished()
{
    setSendButtonIdle();
    showQueuedFrames();
}
