#include "canbench/windows/tracelogwindow.h"
#include "filerow.h"

#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kStatusIntervalMs = 250;

// ".asc" of "Vector ASC (*.asc)".
QString extensionOfFilter(const QString& filter)
{
    const qsizetype star = filter.lastIndexOf(QLatin1Char('*'));
    return star < 0 ? QStringLiteral(".log") : filter.mid(star + 1).chopped(1);
}

} // namespace

TraceLogWindow::TraceLogWindow(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(tr("记录到文件"));
    setObjectName(QStringLiteral("traceLogWindow"));

    const FileRow fileRow = makeFileRow(this, QStringLiteral("logFile"),
                                        tr("candump 日志 (*.log)、ASC (*.asc) 或 BLF (*.blf)"), tr("选择文件"));
    m_fileEdit = fileRow.edit;
    connect(fileRow.chooseButton, &QPushButton::clicked, this, &TraceLogWindow::chooseFile);
    fileRow.layout->insertWidget(0, new QLabel(tr("文件："), this));

    m_startButton = new QPushButton(tr("开始记录"), this);
    m_startButton->setObjectName(QStringLiteral("logStart"));
    m_stopButton = new QPushButton(tr("停止记录"), this);
    m_stopButton->setObjectName(QStringLiteral("logStop"));
    connect(m_startButton, &QPushButton::clicked, this, &TraceLogWindow::startLogging);
    connect(m_stopButton, &QPushButton::clicked, this, &TraceLogWindow::stopLogging);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_stopButton);
    buttons->addStretch();

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("logStatus"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow.layout);
    layout->addLayout(buttons);
    layout->addWidget(m_status);
    layout->addStretch();

    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(kStatusIntervalMs);
    connect(m_statusTimer, &QTimer::timeout, this, &TraceLogWindow::showStatus);
    connect(&m_logger, &TraceLogger::failed, this, &TraceLogWindow::onFailed, Qt::QueuedConnection);
    showStatus();
    updateButtons();
    applyFormWindowLook(this);
    resize(600, 180);
}

void TraceLogWindow::setLogPath(const QString& path)
{
    m_fileEdit->setText(QDir::toNativeSeparators(path));
    updateButtons();
}

void TraceLogWindow::chooseFile()
{
    QString filter;
    const QString path =
        QFileDialog::getSaveFileName(this, tr("记录到文件"), QFileInfo(m_fileEdit->text()).path(),
                                     tr("candump 日志 (*.log);;Vector ASC (*.asc);;BLF (*.blf)"), &filter);
    if (path.isEmpty())
        return;
    // The format follows the file's extension; a name without one gets the chosen type's.
    if (traceFormatForPath(path))
        setLogPath(path);
    else
        setLogPath(path + extensionOfFilter(filter));
}

bool TraceLogWindow::startLogging()
{
    const QString path = QDir::fromNativeSeparators(m_fileEdit->text());
    const std::optional<TraceFormat> format = traceFormatForPath(path);
    if (!format) {
        showWarning(this, tr("记录到文件"), tr("请选择以 .log、.asc 或 .blf 结尾的文件。"));
        return false;
    }
    QString error;
    if (!m_logger.start(path, *format, error)) {
        showWarning(this, tr("记录到文件"), error);
        return false;
    }
    m_statusTimer->start();
    showStatus();
    updateButtons();
    emit loggingChanged(true);
    return true;
}

void TraceLogWindow::stopLogging()
{
    m_logger.stop();
    m_statusTimer->stop();
    showStatus();
    updateButtons();
    emit loggingChanged(false);
}

void TraceLogWindow::onBusFrames(const BusFrames& frames)
{
    if (frames)
        m_logger.add(*frames);
}

void TraceLogWindow::onFailed(const QString& error)
{
    stopLogging();
    showWarning(this, tr("记录到文件"), error);
}

void TraceLogWindow::showStatus()
{
    const TraceLogger::Status status = m_logger.status();
    m_status->setText(tr("%1\n已写入：%2 帧，%3 字节    丢弃：%4 帧")
                          .arg(m_logger.isRunning() ? tr("正在记录") : tr("未在记录"))
                          .arg(status.frames)
                          .arg(status.bytes)
                          .arg(status.dropped));
}

void TraceLogWindow::updateButtons()
{
    const bool logging = m_logger.isRunning();
    m_startButton->setEnabled(!logging && !m_fileEdit->text().isEmpty());
    m_stopButton->setEnabled(logging);
}
