#include "canbench/windows/scantracingw.h"
#include "ui_scantracingw.h"

#include "canbench/frames/framerow.h"
#include "canbench/frames/frametime.h"
#include "canbench/look/frametablesetup.h"
#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"
#include "canbench/traces/traceformat.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QWidgetAction>

#include <algorithm>
#include <limits>

namespace {

// The file types of the save dialog, in its order.
enum SaveType { SaveText, SaveCsv, SaveLog, SaveAsc, SaveBlf, SaveTypeCount };

const char* const kSaveExtensions[SaveTypeCount] = {".txt", ".csv", ".log", ".asc", ".blf"};

} // namespace

SCANTracingW::SCANTracingW(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::SCANTracingW>())
{
    ui->setupUi(this);
    setWindowTitle(tr("记录"));
    setStyleSheet(QStringLiteral("background-color:#ecf6f9"));
    buildToolBar();
    ui->tabW_tracing->setModel(&m_model);
    setUpFrameTable(ui->tabW_tracing);

    connect(ui->action_saveText, &QAction::triggered, this, [this] { askAndSave(SaveText); });
    connect(ui->action_saveCsv, &QAction::triggered, this, [this] { askAndSave(SaveCsv); });
    connect(ui->action_saveLog, &QAction::triggered, this, [this] { askAndSave(SaveLog); });
    connect(ui->action_saveAsc, &QAction::triggered, this, [this] { askAndSave(SaveAsc); });
    connect(ui->action_saveBlf, &QAction::triggered, this, [this] { askAndSave(SaveBlf); });

    applyLabelLook(this);
    applyButtonLook(this);
    applyComboBoxStyle(this);
    applyLineEditLook(this);
    applyTableLook(this);
    applyMenuBarLook(this);
}

SCANTracingW::~SCANTracingW() = default;

void SCANTracingW::buildToolBar()
{
    m_startAction = ui->toolBar->addAction(QIcon(QStringLiteral(":/image/startTool.png")), tr("start"));
    m_stopAction = ui->toolBar->addAction(QIcon(QStringLiteral(":/image/stopTool.png")), tr("stop"));
    m_startAction->setObjectName(QStringLiteral("action_start"));
    m_stopAction->setObjectName(QStringLiteral("action_stop"));
    m_stopAction->setEnabled(false);
    connect(m_startAction, &QAction::triggered, this, [this] { setRecording(true); });
    connect(m_stopAction, &QAction::triggered, this, [this] { setRecording(false); });

    auto* cacheWidget = new QWidget(this);
    auto* layout = new QHBoxLayout(cacheWidget);
    auto* label = new QLabel(tr("缓存大小："), cacheWidget);
    label->setMaximumWidth(80);
    m_cacheSizeEdit = new QLineEdit(QStringLiteral("10000"), cacheWidget);
    m_cacheSizeEdit->setObjectName(QStringLiteral("lEdit_cacheSize"));
    m_cacheSizeEdit->setMaximumWidth(100);
    m_cacheSizeEdit->setValidator(
        new QIntValidator(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), m_cacheSizeEdit));
    auto* setButton = new QPushButton(tr("设置"), cacheWidget);
    setButton->setObjectName(QStringLiteral("btn_setCacheSize"));
    setButton->setMaximumWidth(50);
    auto* clearButton = new QPushButton(tr("清空缓存"), cacheWidget);
    clearButton->setObjectName(QStringLiteral("btn_clearCache"));
    clearButton->setMaximumWidth(100);
    layout->addWidget(label);
    layout->addWidget(m_cacheSizeEdit);
    layout->addWidget(setButton);
    layout->addWidget(clearButton);
    layout->addStretch();

    auto* cacheAction = new QWidgetAction(this);
    cacheAction->setDefaultWidget(cacheWidget);
    ui->toolBar->addAction(cacheAction);

    connect(setButton, &QPushButton::clicked, this, &SCANTracingW::applyCacheSizeText);
    connect(clearButton, &QPushButton::clicked, this, [this] { m_model.clear(); });
}

void SCANTracingW::setRecording(bool on)
{
    m_recording = on;
    m_startAction->setEnabled(!on);
    m_stopAction->setEnabled(on);
}

std::optional<int> readCacheSizeText(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const int size = text.toInt(); // a lone sign reads as 0
    if (size < 0)
        return std::nullopt;
    return size;
}

void SCANTracingW::applyCacheSizeText()
{
    if (const std::optional<int> size = readCacheSizeText(m_cacheSizeEdit->text()))
        m_cacheSize = *size;
}

void SCANTracingW::onRecvMessages(QStringList& msgs)
{
    std::vector<TraceModel::Row> rows(1);
    rows[0].texts = msgs;
    rows[0].fromTexts = true;
    record(rows);
}

void SCANTracingW::onRecvRecords(const QList<FrameRecord>& records)
{
    std::vector<TraceModel::Row> rows(size_t(records.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].record = records[qsizetype(i)];
    record(rows);
}

// The outcome of taking the rows one at a time: while the table holds more rows than the
// cache size, each new row pushes out the oldest one, so it grows to at most cache size + 1
// rows. A view at the bottom follows a growing table; a rotating one keeps its place.
void SCANTracingW::record(std::vector<TraceModel::Row>& rows)
{
    if (!m_recording || m_cacheSize == 0 || rows.empty())
        return;
    QScrollBar* scrollBar = ui->tabW_tracing->verticalScrollBar();
    const int previousValue = scrollBar->value();
    // A table that still fits its view is at the bottom too: otherwise a view that starts
    // empty would stay at the top once the rows overflow it by more than 10 pixels at once.
    const bool atBottom = scrollBar->value() >= scrollBar->maximum() - 10;

    const qint64 held = m_model.rowCount();
    const qint64 arriving = qint64(rows.size());
    const qint64 cacheSize = m_cacheSize;
    const qint64 kept = held > cacheSize ? held : std::min(held + arriving, cacheSize + 1);
    const qint64 leaving = held + arriving - kept;
    const qint64 leavingHeld = std::min(leaving, held);
    m_model.removeFirstRows(int(leavingHeld));
    m_model.appendRows(rows.begin() + (leaving - leavingHeld), rows.end());

    if (held < cacheSize && atBottom)
        ui->tabW_tracing->scrollToBottom();
    else if (held + arriving > cacheSize)
        scrollBar->setValue(std::min(previousValue, scrollBar->maximum()));
}

void SCANTracingW::askAndSave(int firstType)
{
    const QStringList filters{tr("文本 (*.txt)"), tr("CSV (*.csv)"), tr("candump日志 (*.log)"), tr("ASC (*.asc)"),
                              tr("BLF (*.blf)")};
    QString chosenFilter = filters[firstType];
    const QString path = QFileDialog::getSaveFileName(this, tr("保存文件"), QStringLiteral("./"),
                                                      filters.join(QStringLiteral(";;")), &chosenFilter);
    const int type = std::max<int>(0, int(filters.indexOf(chosenFilter)));
    if (!path.isEmpty())
        saveTable(path, QString::fromLatin1(kSaveExtensions[type]));
}

bool SCANTracingW::saveTable(const QString& chosenPath, const QString& extension)
{
    QString path = chosenPath;
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        path += extension;
    if (QFile::exists(path)) {
        showWarning(this, tr("警告"), tr("文件已存在，未保存！"));
        return false;
    }

    // Written to a temporary file that replaces the target only when complete, so a failed
    // save never leaves a half-written trace behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        showWarning(this, tr("警告"), tr("文件无法写入，未保存！"));
        return false;
    }
    if (traceFormatForPath(path))
        writeTrace(file, path);
    else
        writeTable(file);
    if (!file.commit()) {
        showWarning(this, tr("警告"), tr("文件无法写入，未保存！"));
        return false;
    }
    return true;
}

void SCANTracingW::writeTable(QIODevice& file) const
{
    QByteArray line;
    for (const QString& header : frameColumnHeaders())
        line += header.toUtf8() + ',';
    file.write(line + '\n');
    for (int row = 0; row < m_model.rowCount(); ++row) {
        line.clear();
        for (int column = 0; column < FrameColumnCount; ++column)
            line += m_model.text(row, column).toUtf8() + ',';
        file.write(line + '\n');
    }
}

void SCANTracingW::writeTrace(QIODevice& file, const QString& path) const
{
    std::optional<int64_t> firstUs;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const TraceModel::Row& r = m_model.row(row);
        if (!r.fromTexts)
            firstUs = std::min(firstUs.value_or(r.record.frame.timeUs), r.record.frame.timeUs);
    }
    const std::unique_ptr<TraceFormatter> formatter = makeTraceFormatter(*traceFormatForPath(path));
    QByteArray bytes = formatter->begin(firstUs.value_or(frameClockNowUs()));
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const TraceModel::Row& r = m_model.row(row);
        if (!r.fromTexts)
            formatter->append(r.record.frame, bytes);
        if (bytes.size() >= 1 << 16) {
            file.write(bytes);
            bytes.clear();
        }
    }
    file.write(bytes + formatter->end());
    // The temporary file of a save can go back to its start.
    if (const QByteArray start = formatter->rewrittenStart(); !start.isEmpty() && file.seek(0))
        file.write(start);
}
