#include "canbench/windows/scantracingw.h"
#include "ui_scantracingw.h"

#include "canbench/frames/framerow.h"
#include "canbench/shell/look/messageboxes.h"
#include "canbench/shell/look/stylesheets.h"
#include "canbench/windows/frametablesetup.h"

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

#include <limits>

namespace {

const QBrush& recordBackground()
{
    static const QBrush brush(QColor(200, 200, 250));
    return brush;
}

} // namespace

SCANTracingW::SCANTracingW(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::SCANTracingW>())
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("记录"));
    setStyleSheet(QStringLiteral("background-color:#ecf6f9"));
    buildToolBar();
    setUpFrameTable(ui->tabW_tracing);

    connect(ui->action_saveText, &QAction::triggered, this,
            [this] { askAndSave(QStringLiteral(".txt"), QStringLiteral("*.txt")); });
    connect(ui->action_saveCsv, &QAction::triggered, this,
            [this] { askAndSave(QStringLiteral(".csv"), QStringLiteral("*.csv")); });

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
    m_startAction = ui->toolBar->addAction(QIcon(QStringLiteral(":/image/startTool.png")), QStringLiteral("start"));
    m_stopAction = ui->toolBar->addAction(QIcon(QStringLiteral(":/image/stopTool.png")), QStringLiteral("stop"));
    m_stopAction->setEnabled(false);
    connect(m_startAction, &QAction::triggered, this, [this] { setRecording(true); });
    connect(m_stopAction, &QAction::triggered, this, [this] { setRecording(false); });

    auto* cacheWidget = new QWidget(this);
    auto* layout = new QHBoxLayout(cacheWidget);
    auto* label = new QLabel(QStringLiteral("缓存大小："), cacheWidget);
    label->setMaximumWidth(80);
    m_cacheSizeEdit = new QLineEdit(QStringLiteral("10000"), cacheWidget);
    m_cacheSizeEdit->setObjectName(QStringLiteral("lEdit_cacheSize"));
    m_cacheSizeEdit->setMaximumWidth(100);
    m_cacheSizeEdit->setValidator(
        new QIntValidator(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), m_cacheSizeEdit));
    auto* setButton = new QPushButton(QStringLiteral("设置"), cacheWidget);
    setButton->setObjectName(QStringLiteral("btn_setCacheSize"));
    setButton->setMaximumWidth(50);
    auto* clearButton = new QPushButton(QStringLiteral("清空缓存"), cacheWidget);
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
    connect(clearButton, &QPushButton::clicked, this, [this] {
        ui->tabW_tracing->clearContents();
        ui->tabW_tracing->setRowCount(0);
    });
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
    if (!m_recording || m_cacheSize == 0)
        return;
    QTableWidget* table = ui->tabW_tracing;
    QScrollBar* scrollBar = table->verticalScrollBar();
    const int previousValue = scrollBar->value();
    if (table->rowCount() > m_cacheSize)
        table->removeRow(0);

    const int row = table->rowCount();
    table->insertRow(row);
    // A shorter list fills the cells it has; the rest stay empty.
    for (int column = 0; column < FrameColumnCount && column < msgs.size(); ++column) {
        auto* item = new QTableWidgetItem(msgs[column]);
        if (column < ColumnData)
            item->setTextAlignment(Qt::AlignCenter);
        item->setBackground(recordBackground());
        table->setItem(row, column, item);
    }

    if (row < m_cacheSize) {
        if (scrollBar->maximum() > 0 && scrollBar->value() >= scrollBar->maximum() - 10)
            table->scrollToBottom();
    } else {
        scrollBar->setValue(std::min(previousValue, scrollBar->maximum()));
    }
}

void SCANTracingW::askAndSave(const QString& extension, const QString& filter)
{
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("保存文件"), QStringLiteral("./"), filter);
    if (!path.isEmpty())
        saveTable(path, extension);
}

bool SCANTracingW::saveTable(const QString& chosenPath, const QString& extension)
{
    QString path = chosenPath;
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        path += extension;
    if (QFile::exists(path)) {
        showWarning(this, QStringLiteral("警告"), QStringLiteral("文件已存在，未保存！"));
        return false;
    }

    // Written to a temporary file that replaces the target only when complete, so a failed
    // save never leaves a half-written trace behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        showWarning(this, QStringLiteral("警告"), QStringLiteral("文件无法写入，未保存！"));
        return false;
    }
    const QTableWidget* table = ui->tabW_tracing;
    QByteArray line;
    for (int column = 0; column < FrameColumnCount; ++column)
        line += table->horizontalHeaderItem(column)->text().toUtf8() + ',';
    file.write(line + '\n');
    for (int row = 0; row < table->rowCount(); ++row) {
        line.clear();
        for (int column = 0; column < FrameColumnCount; ++column) {
            if (const QTableWidgetItem* item = table->item(row, column))
                line += item->text().toUtf8();
            line += ',';
        }
        file.write(line + '\n');
    }
    if (!file.commit()) {
        showWarning(this, QStringLiteral("警告"), QStringLiteral("文件无法写入，未保存！"));
        return false;
    }
    return true;
}
