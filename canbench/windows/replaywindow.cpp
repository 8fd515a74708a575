/*
 * Builds the replay form and drives a ReplayPlayer from it. startReplay gathers the identifiers,
 * speed, loop and channel map into ReplaySettings and starts the player with an opener for the
 * chosen path. While a replay runs, a 100 ms timer copies the player's progress into the bar and
 * the status line. The player's finished signal stops the timer and refreshes the window, and
 * updateButtons enables the controls from the device state, the play state and the path. Speed
 * changes go straight to the player, even during a replay.
 */
#include "canbench/windows/replaywindow.h"
#include "filerow.h"

#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"
#include "canbench/replay/replayplayer.h"
#include "filerow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The bar runs from 0 to 1000, so a file share of 0.25 shows as 250.
constexpr int kProgressSteps = 1000;
constexpr int kProgressIntervalMs = 100;

} // namespace

ReplayWindow::ReplayWindow(ReplayPlayer* player, OpenerForPath openerForPath, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
    , m_openerForPath(std::move(openerForPath))
{
    setWindowTitle(tr("回放"));
    setObjectName(QStringLiteral("replayWindow"));
    buildControls();
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(kProgressIntervalMs);
    connect(m_progressTimer, &QTimer::timeout, this, &ReplayWindow::showProgress);
    // The connection is queued, so onFinished runs from the event loop and not inside the player's
    // emit.
    connect(m_player, &ReplayPlayer::finished, this, &ReplayWindow::onFinished, Qt::QueuedConnection);
    updateButtons();
    applyFormWindowLook(this);
    resize(660, 320);
}

void ReplayWindow::buildControls()
{
    auto* form = new QFormLayout;

    const FileRow fileRow =
        makeFileRow(this, QStringLiteral("replayFile"),
                    tr("candump 日志 (*.log)、ASC (*.asc)、文本 (*.txt) 或 CSV (*.csv)"), tr("打开文件"));
    m_fileEdit = fileRow.edit;
    connect(fileRow.chooseButton, &QPushButton::clicked, this, &ReplayWindow::chooseFile);
    form->addRow(tr("文件："), fileRow.layout);

    m_speed = new QDoubleSpinBox(this);
    m_speed->setObjectName(QStringLiteral("replaySpeed"));
    m_speed->setRange(ReplaySettings::kMinSpeed, ReplaySettings::kMaxSpeed);
    m_speed->setSingleStep(0.1);
    m_speed->setDecimals(1);
    m_speed->setValue(1.0);
    m_speed->setSuffix(tr(" 倍"));
    // The speed is handed to the player as soon as it changes, without waiting for the next start.
    connect(m_speed, &QDoubleSpinBox::valueChanged, this, [this](double speed) { m_player->setSpeed(speed); });
    m_loop = new QCheckBox(tr("循环"), this);
    m_loop->setObjectName(QStringLiteral("replayLoop"));
    auto* speedRow = new QHBoxLayout;
    speedRow->addWidget(m_speed);
    speedRow->addWidget(m_loop);
    speedRow->addStretch();
    form->addRow(tr("速度："), speedRow);

    auto* channelRow = new QHBoxLayout;
    // Each of the two recorded channels gets a target whose item data is device channel 0 or 1, or
    // kNotPlayed; by default recorded CAN1 goes to CAN1 and recorded CAN2 to CAN2.
    for (int recorded = 0; recorded < 2; ++recorded) {
        QComboBox* target = new QComboBox(this);
        target->setObjectName(QStringLiteral("replayChannel%1").arg(recorded + 1));
        target->addItem(QStringLiteral("CAN1"), 0);
        target->addItem(QStringLiteral("CAN2"), 1);
        target->addItem(tr("不回放"), ReplaySettings::kNotPlayed);
        target->setCurrentIndex(recorded);
        m_channelTargets[recorded] = target;
        channelRow->addWidget(new QLabel(tr("记录的 CAN%1 →").arg(recorded + 1), this));
        channelRow->addWidget(target);
    }
    channelRow->addStretch();
    form->addRow(tr("通道："), channelRow);

    m_identifiers = new QLineEdit(this);
    m_identifiers->setObjectName(QStringLiteral("replayIdentifiers"));
    m_identifiers->setPlaceholderText(tr("十六进制帧ID，以空格或逗号分隔；空为全部"));
    form->addRow(tr("只回放帧ID："), m_identifiers);

    m_startButton = new QPushButton(tr("开始回放"), this);
    m_startButton->setObjectName(QStringLiteral("replayStart"));
    m_pauseButton = new QPushButton(tr("暂停"), this);
    m_pauseButton->setObjectName(QStringLiteral("replayPause"));
    m_stopButton = new QPushButton(tr("停止"), this);
    m_stopButton->setObjectName(QStringLiteral("replayStop"));
    connect(m_startButton, &QPushButton::clicked, this, &ReplayWindow::startReplay);
    connect(m_pauseButton, &QPushButton::clicked, this, &ReplayWindow::togglePause);
    connect(m_stopButton, &QPushButton::clicked, this, &ReplayWindow::stopReplay);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_pauseButton);
    buttons->addWidget(m_stopButton);
    buttons->addStretch();

    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, kProgressSteps);
    m_progressBar->setValue(0);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("replayStatus"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_status);
    layout->addStretch();
}

void ReplayWindow::setTracePath(const QString& path)
{
    // The path is shown with native separators and converted back before it is opened.
    m_fileEdit->setText(QDir::toNativeSeparators(path));
    updateButtons();
}

void ReplayWindow::setDeviceOpen(bool open)
{
    m_deviceOpen = open;
    // Closing the device stops any replay before the buttons are refreshed.
    if (!open)
        stopReplay();
    updateButtons();
}

void ReplayWindow::chooseFile()
{
    // The dialog opens in the folder of the path currently shown.
    const QString path = QFileDialog::getOpenFileName(this, tr("打开记录文件"), QFileInfo(m_fileEdit->text()).path(),
                                                      tr("记录文件 (*.log *.asc *.txt *.csv);;所有文件 (*)"));
    if (!path.isEmpty())
        setTracePath(path);
}

void ReplayWindow::startReplay()
{
    // The result is empty when the text cannot be read; per the placeholder, an empty field
    // replays every identifier.
    const std::optional<std::set<uint32_t>> identifiers = readReplayIdentifiers(m_identifiers->text());
    if (!identifiers) {
        showWarning(this, tr("回放"), tr("帧ID格式错误，请输入十六进制帧ID，以空格或逗号分隔。"));
        return;
    }
    ReplaySettings settings;
    settings.speed = m_speed->value();
    settings.loop = m_loop->isChecked();
    settings.identifiers = *identifiers;
    for (int recorded = 0; recorded < 2; ++recorded)
        settings.deviceChannelOf[recorded] = m_channelTargets[recorded]->currentData().toInt();
    QString error;
    // A new opener is made from the path at each start; on failure the player's error text is
    // shown and nothing else changes.
    if (!m_player->start(m_openerForPath(QDir::fromNativeSeparators(m_fileEdit->text())), settings, error)) {
        showWarning(this, tr("回放"), error);
        return;
    }
    // The pause button is reset to read "暂停" in case a previous replay ended while paused.
    m_pauseButton->setText(tr("暂停"));
    m_progressTimer->start();
    // The progress is shown at once instead of waiting the first 100 ms.
    showProgress();
    updateButtons();
}

void ReplayWindow::togglePause()
{
    // The new pause state is the opposite of the player's current one, and the button then offers
    // the other action.
    const bool pause = !m_player->isPaused();
    m_player->setPaused(pause);
    m_pauseButton->setText(pause ? tr("继续") : tr("暂停"));
}

void ReplayWindow::stopReplay()
{
    // After the player stops, the final position stays shown in the bar and status.
    m_player->stop();
    m_progressTimer->stop();
    showProgress();
    updateButtons();
}

void ReplayWindow::onFinished(const QString& error)
{
    m_progressTimer->stop();
    showProgress();
    updateButtons();
    // An empty error means the replay ended normally, so no warning is shown.
    if (!error.isEmpty())
        showWarning(this, tr("回放"), error);
}

void ReplayWindow::showProgress()
{
    const ReplayPlayer::Progress progress = m_player->progress();
    m_progressBar->setValue(int(progress.fileShare * kProgressSteps));
    QString text = tr("位置：%1 秒  已发送：%2  未发送：%3  跳过的行：%4")
                       .arg(double(progress.positionUs) / 1e6, 0, 'f', 3)
                       .arg(progress.sent)
                       .arg(progress.notSent)
                       .arg(progress.skippedLines);
    // The pass number is shown only from the second pass on, which happens when looping.
    if (progress.pass > 1)
        text += tr("  第 %1 遍").arg(progress.pass);
    m_status->setText(text);
}

void ReplayWindow::updateButtons()
{
    const bool playing = m_player->isPlaying();
    // Start needs an open device, no running replay and a chosen path.
    m_startButton->setEnabled(m_deviceOpen && !playing && !m_fileEdit->text().isEmpty());
    m_pauseButton->setEnabled(playing);
    m_stopButton->setEnabled(playing);
    if (!playing)
        m_pauseButton->setText(tr("暂停"));
    // The tooltip explains the disabled start button only while the device is closed.
    m_startButton->setToolTip(m_deviceOpen ? QString() : tr("请先打开设备。"));
}
