#include "canbench/windows/candbcwidget.h"
#include "ui_candbcwidget.h"

#include "canbench/dbc/candbc.h"
#include "canbench/dbcui/sdbcselectdialog.h"
#include "canbench/dbcui/sdbcsigwidget.h"
#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"
#include "canbench/windows/encodingdialog.h"
#include "canbench/windows/rowsending.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace {

enum Column {
    ColumnName,
    ColumnId,
    ColumnEndian,
    ColumnDlc,
    ColumnTransmitter,
    ColumnComment,
    ColumnEditor,
    ColumnChannel,
    ColumnPeriod,
    ColumnSend,
    ColumnOnce,
    ColumnCount
};

constexpr int kMaxWidgetHeight = 50;
// The skipped items listed in the tool tip; the debug log has them all.
constexpr int kMaxListedWarnings = 30;

// The byte order of the message's first signal in the file; empty without signals.
QString endianText(const DbcMessage& message)
{
    if (message.signalOrder.isEmpty())
        return {};
    const auto first = message.signalMap.constFind(message.signalOrder.first());
    return first->description.dataEndian() == QSysInfo::LittleEndian ? QStringLiteral("Intel")
                                                                     : QStringLiteral("Motorola");
}

QString askDbcFile(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("*.dbc"));
}

} // namespace

struct CanDBCWidget::MessageRow {
    quint32 id = 0;
    SDbcSigWidget* editor = nullptr;
    QComboBox* channelBox = nullptr;
    QLineEdit* periodEdit = nullptr;
    QPushButton* sendButton = nullptr;
    QPushButton* onceButton = nullptr;
    std::unique_ptr<RowSending> sending;
};

CanDBCWidget::CanDBCWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CanDBCWidget>())
    , m_dbc(std::make_unique<CanDBC>())
    , m_fileChooser(askDbcFile)
    , m_encodingChooser(EncodingDialog::ask)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("DBC"));
    buildMenus();
    m_selectDialog = std::make_unique<SDBCSelectDialog>();
    m_dbc->setEncoding(QStringLiteral("ANSI"));
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &CanDBCWidget::askReload);
    setUpTable();

    m_skippedLabel = new QLabel(this);
    m_skippedLabel->setObjectName(QStringLiteral("lab_skipped"));
    m_skippedLabel->hide();
    ui->verticalLayout_2->addWidget(m_skippedLabel);

    setWindowState(Qt::WindowMaximized);
}

CanDBCWidget::~CanDBCWidget()
{
    releaseAllRows();
}

void CanDBCWidget::setFileChooser(FileChooser chooser)
{
    m_fileChooser = std::move(chooser);
}

void CanDBCWidget::setEncodingChooser(EncodingChooser chooser)
{
    m_encodingChooser = std::move(chooser);
}

void CanDBCWidget::buildMenus()
{
    auto* menuBar = new QMenuBar(this);
    QMenu* fileMenu = menuBar->addMenu(tr("文件"));
    QAction* open = fileMenu->addAction(tr("打开文件"));
    open->setObjectName(QStringLiteral("action_openFile"));
    connect(open, &QAction::triggered, this, &CanDBCWidget::openFile);
    QMenu* settingsMenu = menuBar->addMenu(tr("设置"));
    connect(settingsMenu->addAction(tr("字符编码")), &QAction::triggered, this, &CanDBCWidget::chooseEncoding);
    ui->menuBarLayout->addWidget(menuBar);
}

void CanDBCWidget::setUpTable()
{
    QTableWidget* table = ui->msg_view;
    table->setColumnCount(ColumnCount);
    table->setHorizontalHeaderLabels({tr("消息名"), QStringLiteral("CAN ID(0x)"), tr("data-endian"),
                                      QStringLiteral("DLC"), tr("Transmitter"), tr("Comment"), tr("data"),
                                      tr("channel"), tr("周期"), tr("周期发送"), tr("单次发送")});
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalScrollBar()->setSingleStep(5);
    // No sort column until the user clicks a header: rows stay in the order they were added.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    table->verticalHeader()->hide();
    applyTableLook(this);
    table->installEventFilter(this);
}

void CanDBCWidget::openFile()
{
    m_filePath = m_fileChooser(this);
    loadPath(m_filePath);
}

void CanDBCWidget::chooseEncoding()
{
    const std::optional<QString> chosen = m_encodingChooser(m_dbc->encoding());
    if (!chosen)
        return;
    m_dbc->setEncoding(*chosen);
    loadPath(m_filePath);
}

void CanDBCWidget::askReload(const QString& path)
{
    if (showWarning(this, tr("文件更改"), tr("文件发生变化，是否刷新？")) == QMessageBox::Ok)
        loadPath(path);
}

bool CanDBCWidget::loadPath(const QString& path)
{
    // An empty path is a cancelled file dialog: nothing to load, nothing to tell.
    if (path.isEmpty())
        return false;
    if (!m_dbc->loadFile(path)) {
        showWarning(this, tr("警告"), tr("DBC文件加载失败：") + m_dbc->errorString());
        return false;
    }
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    m_watcher->addPath(path);
    ui->msg_view->clearContents();
    ui->msg_view->setRowCount(0);
    releaseAllRows();
    showSkipped(m_dbc->warnings() + m_dbc->skippedSignals());
    emit sigChangeDBC(m_dbc.get());
    setWindowTitle(QStringLiteral("DBC-") + path);
    return true;
}

void CanDBCWidget::showSkipped(const QStringList& warnings)
{
    if (warnings.isEmpty()) {
        m_skippedLabel->hide();
        return;
    }
    QStringList listed = warnings.mid(0, kMaxListedWarnings);
    if (warnings.size() > kMaxListedWarnings)
        listed << QStringLiteral("……");
    m_skippedLabel->setText(tr("已跳过 %1 项").arg(warnings.size()));
    m_skippedLabel->setToolTip(listed.join(QLatin1Char('\n')));
    m_skippedLabel->show();
}

bool CanDBCWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->msg_view || event->type() != QEvent::ContextMenu)
        return QWidget::eventFilter(watched, event);
    QMenu menu;
    connect(menu.addAction(tr("添加")), &QAction::triggered, this, &CanDBCWidget::pickMessages);
    connect(menu.addAction(tr("删除")), &QAction::triggered, this, &CanDBCWidget::deleteSelectedRows);
    menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
}

void CanDBCWidget::pickMessages()
{
    m_selectDialog->setDbc(m_dbc.get());
    if (m_selectDialog->exec() == QDialog::Accepted) {
        const QList<int> indexes = m_selectDialog->selectedRows();
        for (int index : indexes)
            addMessageRow(index);
    }
    m_selectDialog->clearSelectedRows();
}

void CanDBCWidget::addMessageRow(int index)
{
    if (index < 0 || index >= m_dbc->messageCount())
        return;
    const quint32 id = m_dbc->messageId(index);
    if (m_rows.count(id))
        return;

    QTableWidget* table = ui->msg_view;
    // Sorting would move the row while it is being filled, and its cells would scatter.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    const int r = table->rowCount();
    table->insertRow(r);
    const DbcMessage& message = m_dbc->message(index);
    const QCanMessageDescription& description = message.description;
    const QString texts[] = {description.name(),        QString::number(id, 16),
                             endianText(message),       QString::number(description.size()),
                             description.transmitter(), description.comment()};
    for (int column = ColumnName; column <= ColumnComment; ++column)
        table->setItem(r, column, new QTableWidgetItem(texts[column]));

    auto row = std::make_unique<MessageRow>();
    MessageRow* entry = row.get();
    row->id = id;
    row->editor = new SDbcSigWidget(SDbcSigWidget::EditMode, this);
    row->editor->setMessage(m_dbc.get(), index);
    connect(row->editor, &SDbcSigWidget::sigDataChange, this, [this, entry] { refreshFrame(*entry); });
    connect(row->editor, &SDbcSigWidget::showHideBtnClick, this, [this, entry](int maxH) { fitRow(*entry, maxH); });
    table->setCellWidget(r, ColumnEditor, row->editor);

    row->channelBox = new QComboBox;
    row->channelBox->addItems({QStringLiteral("CAN 1"), QStringLiteral("CAN 2")});
    row->periodEdit =
        new QLineEdit(QString::number(m_dbc->messageAttributeInt(index, QStringLiteral("GenMsgCycleTime"))));
    row->sendButton = new QPushButton(tr("send"));
    row->onceButton = new QPushButton(tr("once"));
    row->sending = std::make_unique<RowSending>(row->sendButton, row->onceButton, QStringLiteral(" "));
    connect(row->sendButton, &QPushButton::clicked, this,
            [this, entry] { entry->sending->toggle(rowSettings(*entry)); });
    connect(row->onceButton, &QPushButton::clicked, this,
            [this, entry] { entry->sending->sendOnce(rowSettings(*entry)); });
    const std::pair<int, QWidget*> cells[] = {{ColumnChannel, row->channelBox},
                                              {ColumnPeriod, row->periodEdit},
                                              {ColumnSend, row->sendButton},
                                              {ColumnOnce, row->onceButton}};
    for (const auto& [column, widget] : cells) {
        widget->setMaximumHeight(kMaxWidgetHeight);
        table->setCellWidget(r, column, widget);
    }

    m_rows.emplace(id, std::move(row));
    table->resizeColumnsToContents();
    table->resizeRowToContents(r);
    table->setSortingEnabled(sorting);
}

void CanDBCWidget::deleteSelectedRows()
{
    QTableWidget* table = ui->msg_view;
    QList<int> rows;
    for (const QTableWidgetSelectionRange& range : table->selectedRanges())
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            rows.append(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, so that the rows still to go keep their numbers.
    for (auto r = rows.crbegin(); r != rows.crend(); ++r) {
        const QTableWidgetItem* idItem = table->item(*r, ColumnId);
        const quint32 id = idItem ? idItem->text().toUInt(nullptr, 16) : 0;
        table->removeRow(*r);
        const auto found = m_rows.find(id);
        if (found == m_rows.end())
            continue;
        std::unique_ptr<MessageRow> row = std::move(found->second);
        m_rows.erase(found);
        releaseRow(std::move(row));
    }
}

void CanDBCWidget::releaseRow(std::unique_ptr<MessageRow> row)
{
    // Stop and join the thread before anything of the row goes.
    row->sending.reset();
    for (QWidget* widget : std::initializer_list<QWidget*>{row->editor, row->channelBox, row->periodEdit,
                                                           row->sendButton, row->onceButton}) {
        widget->disconnect(this);
        widget->deleteLater();
    }
}

void CanDBCWidget::releaseAllRows()
{
    auto rows = std::move(m_rows);
    m_rows.clear();
    for (auto& [id, row] : rows)
        releaseRow(std::move(row));
}

RowFrameSettings CanDBCWidget::rowSettings(const MessageRow& row) const
{
    RowFrameSettings settings;
    setRowFrame(row, settings);
    settings.channel = row.channelBox->currentIndex();
    settings.periodMs = row.periodEdit->text().toInt();
    return settings;
}

void CanDBCWidget::refreshFrame(MessageRow& row)
{
    RowFrameSettings settings = row.sending->settings();
    setRowFrame(row, settings);
    row.sending->update(settings);
}

void CanDBCWidget::setRowFrame(const MessageRow& row, RowFrameSettings& settings) const
{
    const QString text = row.editor->frameText();
    const bool extended = row.id > 0x7FF;
    settings.frame = classicFrame(row.id, extended, text);
    const DbcMessage& message = m_dbc->message(m_dbc->indexOfMessage(row.id));
    settings.fdFrame.reset();
    if (message.canFd)
        settings.fdFrame = canFdFrame(row.id, extended, message.frameBytes, message.bitRateSwitch, text);
}

void CanDBCWidget::fitRow(const MessageRow& row, int maxH)
{
    QTableWidget* table = ui->msg_view;
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->cellWidget(r, ColumnEditor) == row.editor) {
            table->setRowHeight(r, maxH);
            table->resizeColumnToContents(ColumnEditor);
            return;
        }
    }
}
