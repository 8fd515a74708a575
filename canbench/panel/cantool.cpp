#include "canbench/panel/cantool.h"
#include "ui_cantool.h"

#include "canbench/device/vexcanfd.h"
#include "canbench/frames/frameconversions.h"
#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"
#include "canbench/panel/manualsend.h"
#include "canbench/sending/cansending.h"
#include "canbench/sending/singlecansending.h"

#include <QMetaMethod>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

const QString kWarningTitle = QStringLiteral("警告");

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

    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &CANTool::onReceiveData);

    m_sender = new CanSending(this);
    connect(m_sender, &CanSending::sendFinished, this, &CANTool::onSendFinished);
    connect(m_sender, &CanSending::sendOne, this, &CANTool::onSendOne);

    // A burst of batches is shown once per display interval instead of once per batch.
    m_displayTimer = new QTimer(this);
    m_displayTimer->setSingleShot(true);
    connect(m_displayTimer, &QTimer::timeout, this, &CANTool::showQueuedBatches);
    m_connection.vexCanFD()->setHandOffLimit(kHandOffLimit);
    connect(m_connection.vexCanFD(), &VexCanFD::recvedCANFDData, this,
            [this](const QList<ZCAN_ReceiveFD_Data>& frames, uint channel) { queueBatch({}, frames, channel); });
    connect(m_connection.vexCanFD(), &VexCanFD::recvedCANData, this,
            [this](const QList<ZCAN_Receive_Data>& frames, uint channel) { queueBatch(frames, {}, channel); });
    SingleCanSending::instance()->setVexCanFD(m_connection.vexCanFD());

    m_rateTimer = new QTimer(this);
    m_rateTimer->start(1000);
    connect(m_rateTimer, &QTimer::timeout, this, &CANTool::updateRates);
    refreshCounterLabels();
    updateRates();

    connect(SingleCanSending::instance(), &SingleCanSending::sigSendFrame, this, &CANTool::onQueuedFrameSent);
    connect(SingleCanSending::instance(), &SingleCanSending::sigSendFdFrame, this, &CANTool::onQueuedFdFrameSent);
}

CANTool::~CANTool()
{
    m_pollTimer->stop();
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
    ui->cBox_deviceID->addItems({"设备1", "设备2", "设备3", "设备4", "设备5"});
    // The family travels as item data, so a relabelled item still opens the right adapter.
    ui->cBox_deviceType->addItem(QStringLiteral("CAN FD"), int(CanDeviceType::CanFd));
    ui->cBox_deviceType->addItem(QStringLiteral("WCAN-1"), int(CanDeviceType::Wcan1));
    ui->cBox_deviceType->setCurrentIndex(1);
    ui->cBox_baudRate->addItems({"125Kbps", "250Kbps", "400Kbps", "500Kbps", "800Kbps", "1Mbps"});
    ui->cBox_baudRate->setCurrentIndex(3);
    ui->cBox_dataRate->addItems({"500Kbps", "800Kbps", "1Mbps", "2Mbps", "4Mbps", "5Mbps"});
    ui->cBox_dataRate->setCurrentIndex(5);

    ui->cBox_frameType->addItems({"数据帧", "远程帧"});
    ui->cBox_frameFormat->addItems({"标准帧", "扩展帧"});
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
        showWarning(this, kWarningTitle, QStringLiteral("CAN设备打开失败。\n请确定设备类型和设备索引是否正确。"));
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
}

void CANTool::on_btn_closeDevice_clicked()
{
    SingleCanSending::instance()->stopSending();
    // A periodic manual send could not be stopped once its button is disabled.
    m_sender->stop();
    m_sender->wait();
    if (m_sending)
        setSendButtonIdle();
    if (!can_close())
        showWarning(this, kWarningTitle, QStringLiteral("CAN设备关闭失败！"));
    setOpenState(false);
    m_pollTimer->stop();
    m_closed = 1;
    emit sigMenuOption(0);
}

void CANTool::setOpenState(bool open)
{
    ui->btn_openDevice->setText(open ? QStringLiteral("设备已开") : QStringLiteral("打开设备"));
    ui->btn_openDevice->setEnabled(!open);
    ui->btn_sendingData->setEnabled(open);
    ui->btn_closeDevice->setEnabled(open);
    ui->cBox_baudRate->setEnabled(!open);
    ui->cBox_dataRate->setEnabled(!open);
    ui->cBox_deviceID->setEnabled(!open);
    ui->cBox_deviceType->setEnabled(!open);
}

int CANTool::can_open()
{
    return m_connection.open(m_deviceType, m_deviceIndex);
}

int CANTool::can_start()
{
    const int started = m_connection.start(ui->cBox_baudRate->currentIndex(), ui->cBox_dataRate->currentIndex());
    if (started == 1 && m_connection.isPolled())
        m_pollTimer->start(10);
    return started;
}

bool CANTool::can_close()
{
    return m_connection.close();
}

void CANTool::onReceiveData()
{
    // Most ticks bring nothing: the clock is read only when a frame came.
    QTime now;
    QList<FrameRecord> records;
    bool counted = false;
    m_connection.poll([&](const VCI_CAN_OBJ& frame, int channel) {
        if (!now.isValid())
            now = QTime::currentTime();
        counted |= takeFrame(toDisplayFrame(frame, uint8_t(channel), FrameDirection::Received), now, records);
    });
    finishFrames(records, counted);
}

void CANTool::onRecvCanData(const QList<ZCAN_Receive_Data>& frames, uint channel)
{
    const QTime now = QTime::currentTime();
    QList<FrameRecord> records;
    bool counted = false;
    for (const ZCAN_Receive_Data& frame : frames)
        counted |= takeFrame(toDisplayFrame(frame, uint8_t(channel)), now, records);
    finishFrames(records, counted);
}

void CANTool::onRecvCanFDData(const QList<ZCAN_ReceiveFD_Data>& frames, uint channel)
{
    const QTime now = QTime::currentTime();
    QList<FrameRecord> records;
    bool counted = false;
    for (const ZCAN_ReceiveFD_Data& frame : frames)
        counted |= takeFrame(toDisplayFrame(frame, uint8_t(channel)), now, records);
    finishFrames(records, counted);
}

void CANTool::queueBatch(const QList<ZCAN_Receive_Data>& classic, const QList<ZCAN_ReceiveFD_Data>& fd, uint channel)
{
    m_pending.push_back({classic, fd, channel, QTime::currentTime()});
    if (m_displayTimer->isActive())
        return;
    const qint64 since = m_sinceDisplay.isValid() ? m_sinceDisplay.elapsed() : kDisplayIntervalMs;
    m_displayTimer->start(int(std::max<qint64>(0, kDisplayIntervalMs - since)));
}

// Pause and filters still act on each frame as it comes: the batches keep their order.
void CANTool::showQueuedBatches()
{
    m_sinceDisplay.start();
    std::vector<PendingBatch> batches;
    batches.swap(m_pending);
    QList<FrameRecord> records;
    bool counted = false;
    int taken = 0;
    for (const PendingBatch& batch : batches) {
        for (const ZCAN_Receive_Data& frame : batch.classic)
            counted |= takeFrame(toDisplayFrame(frame, uint8_t(batch.channel)), batch.time, records);
        for (const ZCAN_ReceiveFD_Data& frame : batch.fd)
            counted |= takeFrame(toDisplayFrame(frame, uint8_t(batch.channel)), batch.time, records);
        taken += int(batch.classic.size() + batch.fd.size());
    }
    m_connection.vexCanFD()->framesTaken(taken);
    finishFrames(records, counted);
}

// ------------------------------------------------------------------ frame table

void CANTool::onChangeDBC(CanDBC* dbc)
{
    m_frameTable->setDbc(dbc);
}

void CANTool::showFrame(const CanDisplayFrame& frame)
{
    QList<FrameRecord> records;
    const bool counted = takeFrame(frame, QTime::currentTime(), records);
    finishFrames(records, counted);
}

// Pause, filter, counting and the frame's row; a shown received frame also goes to the
// records. True when the receive counters changed.
bool CANTool::takeFrame(const CanDisplayFrame& frame, QTime time, QList<FrameRecord>& records)
{
    if (m_displayEnabled == 0 || !passesFilter(frame.identifier))
        return false;
    const FrameRecord record = m_frameTable->add(frame, time);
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
    return m_connection.vexCanFD()->droppedFrames();
}

void CANTool::refreshCounterLabels()
{
    ui->lab_recvCounter->setText(QStringLiteral("接收：") + QString::number(m_receiveTotal));
    // A trace is never silently incomplete: what the device had to drop is told here.
    const QString dropped = QStringLiteral("显示跟不上而丢弃的接收帧：") + QString::number(droppedTotal());
    if (ui->lab_recvCounter->toolTip() != dropped)
        ui->lab_recvCounter->setToolTip(dropped);
    ui->lab_sendCounter->setText(QStringLiteral("发送：") + QString::number(m_sendTotal));
}

void CANTool::updateRates()
{
    ui->lab_recvRate->setText(QStringLiteral("接收速率：") + QString::number(m_receivePerSecond)
                              + QStringLiteral("/s"));
    ui->lab_sendRate->setText(QStringLiteral("发送速率：") + QString::number(m_sendPerSecond) + QStringLiteral("/s"));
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
    ui->btn_sendingData->setText(QStringLiteral("停止发送"));
    ui->btn_sendingData->setStyleSheet(styleButtonActive);
    m_sender->setChannel(m_sendChannel);
    m_sender->setCountAndPeriod(m_sendCount, m_sendPeriod);
    m_sender->start();
}

bool CANTool::prepareSendFrame()
{
    ManualSendInput input;
    input.identifierText = ui->lEdit_sendID->text();
    input.standard = ui->cBox_frameFormat->currentText() == QStringLiteral("标准帧");
    input.dataFrame = ui->cBox_frameType->currentText() == QStringLiteral("数据帧");
    input.dataText = ui->lEdit_sendData->text();

    const QString warning =
        identifierRangeWarning(readSendIdentifier(input.identifierText), ui->cBox_frameFormat->currentIndex() == 0);
    if (!warning.isEmpty()) {
        showWarning(this, kWarningTitle, warning);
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
    ui->btn_sendingData->setText(QStringLiteral("发送数据"));
}

void CANTool::onSendFinished()
{
    setSendButtonIdle();
}

void CANTool::countSentFrame()
{
    ++m_sendPerSecond;
    ++m_sendTotal;
    refreshCounterLabels();
}

void CANTool::onSendOne()
{
    countSentFrame();
    const uint8_t channel = uint8_t(m_sendChannel);
    if (m_deviceType != CanDeviceType::CanFd)
        showFrame(toDisplayFrame(m_sendFrame, channel, FrameDirection::Sent));
    else if (m_fdFlag)
        showFrame(toDisplayFrame(m_fdSendFrame, channel, FrameDirection::Sent));
    else
        showFrame(toDisplayFrame(m_classicSendFrame, channel, FrameDirection::Sent));
}

void CANTool::onQueuedFrameSent(const VCI_CAN_OBJ& frame, int channel)
{
    countSentFrame();
    showFrame(toDisplayFrame(frame, uint8_t(channel), FrameDirection::Sent));
}

void CANTool::onQueuedFdFrameSent(const CanFdTransmitData& frame, int channel)
{
    countSentFrame();
    showFrame(toDisplayFrame(frame, uint8_t(channel), FrameDirection::Sent));
}
