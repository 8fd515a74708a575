/*
 * Builds the multi-frame sender table and connects each row to its RowSending. Adding a row
 * creates identifier, data and period cells, a channel combo box and two buttons, and pushes a
 * RowSending into m_rows at the same index. Each widget keeps its row number in the kRow property,
 * so a slot reads that row's cells when the event arrives. rowSettings turns the cells into
 * settings through rawRowSettings and passes them to the row's update, toggle or sendOnce; cell
 * edits reach update through the model's dataChanged.
 */
#include "canbench/windows/canmswidget.h"
#include "ui_canmswidget.h"

#include "canbench/look/stylesheets.h"

#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>
#include <limits>

namespace {

// The order matches the header labels and the widths array, and ColumnCount sizes both.
enum Column { ColumnId, ColumnData, ColumnChannel, ColumnPeriod, ColumnSend, ColumnOnce, ColumnCount };

// The combo box and both buttons of a row store their row index under this property name; no code
// here removes rows, so the index stays valid.
const char* const kRow = "S_row";

} // namespace

RowFrameSettings rawRowSettings(const QString& idText, const QString& dataText, const QString& channelText,
                                const QString& periodText)
{
    RowFrameSettings settings;
    // The identifier is read as hex: "100" gives 0x100, and text that is not hex gives 0.
    settings.frame = classicFrame(idText.toUInt(nullptr, 16), false, dataText);
    // The lowest int has no channel below it: kept as it is rather than overflowing.
    settings.channel = std::max(channelText.toInt(), std::numeric_limits<int>::min() + 1) - 1;
    // The period is read as decimal milliseconds; text that is not a number gives 0.
    settings.periodMs = periodText.toInt();
    return settings;
}

CanMSWidget::CanMSWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CanMSWidget>())
    , m_model(new QStandardItemModel(0, ColumnCount, this))
{
    ui->setupUi(this);
    setWindowTitle(tr("CAN多发"));
    setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
    setStyleSheet(QStringLiteral("background-color:#ecf6f9"));

    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("CAN ID(0x)"), tr("数据(0x)"), tr("通道"), tr("周期"), tr("周期发送"), tr("单次发送")});
    ui->tableView->setModel(m_model);
    const int widths[ColumnCount] = {100, 200, 100, 100, 100, 100};
    for (int column = 0; column < ColumnCount; ++column)
        ui->tableView->setColumnWidth(column, widths[column]);
    ui->tableView->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    ui->tableView->verticalHeader()->hide();

    // Only the row of topLeft is refreshed, so an edit is expected to touch a single row.
    connect(m_model, &QStandardItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
        // A row being added has no thread yet; it takes its cells when it first sends.
        if (topLeft.row() >= 0 && topLeft.row() < int(m_rows.size()))
            refreshRowFrame(topLeft.row());
    });

    // These run after setupUi so that the widgets it created get the look.
    applyButtonLook(this);
    applyComboBoxStyle(this);
}

CanMSWidget::~CanMSWidget() = default;

void CanMSWidget::on_btn_addRow_clicked()
{
    // Before push_back, the row count equals m_rows.size(), so the new RowSending lands at this
    // same index.
    const int row = m_model->rowCount();
    // The defaults are identifier 0x100, eight zero data bytes and a 20 ms period.
    m_model->setItem(row, ColumnId, new QStandardItem(QStringLiteral("100")));
    m_model->setItem(row, ColumnData, new QStandardItem(QStringLiteral("00 00 00 00 00 00 00 00")));
    m_model->setItem(row, ColumnPeriod, new QStandardItem(QStringLiteral("20")));

    auto* send = new QPushButton(tr("send"));
    auto* once = new QPushButton(tr("once"));
    send->setProperty(kRow, row);
    once->setProperty(kRow, row);
    // This comes after the setItem calls, so the dataChanged guard skips the signals those calls
    // raise for this row.
    m_rows.push_back(std::make_unique<RowSending>(send, once, QString()));

    auto* channel = new QComboBox;
    channel->setProperty(kRow, row);
    channel->addItems({QStringLiteral("1"), QStringLiteral("2")});
    // Changing the channel rebuilds the row's settings right away, the same way a cell edit does.
    connect(channel, &QComboBox::currentTextChanged, this,
            [this, channel] { refreshRowFrame(channel->property(kRow).toInt()); });
    connect(send, &QPushButton::clicked, this, [this, send] { toggleRow(send->property(kRow).toInt()); });
    connect(once, &QPushButton::clicked, this, [this, once] { sendRowOnce(once->property(kRow).toInt()); });

    // The view shows these widgets in the channel, send and once cells; those cells hold no items
    // of their own.
    ui->tableView->setIndexWidget(m_model->index(row, ColumnChannel), channel);
    ui->tableView->setIndexWidget(m_model->index(row, ColumnSend), send);
    ui->tableView->setIndexWidget(m_model->index(row, ColumnOnce), once);
    ui->tableView->setRowHeight(row, 40);
    // The style is applied again so that it also reaches the combo box just created.
    applyComboBoxStyle(this);
}

RowFrameSettings CanMSWidget::rowSettings(int row) const
{
    // The channel is read from the combo box placed in the cell, because the model item for that
    // column is never set.
    const auto* channel = qobject_cast<QComboBox*>(ui->tableView->indexWidget(m_model->index(row, ColumnChannel)));
    return rawRowSettings(m_model->item(row, ColumnId)->text(), m_model->item(row, ColumnData)->text(),
                          channel->currentText(), m_model->item(row, ColumnPeriod)->text());
}

void CanMSWidget::refreshRowFrame(int row)
{
    // Each of these three forwards freshly read cell settings to the row's RowSending.
    m_rows[row]->update(rowSettings(row));
}

void CanMSWidget::toggleRow(int row)
{
    m_rows[row]->toggle(rowSettings(row));
}

void CanMSWidget::sendRowOnce(int row)
{
    m_rows[row]->sendOnce(rowSettings(row));
}
