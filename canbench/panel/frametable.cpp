#include "canbench/panel/frametable.h"

#include "canbench/frames/framerow.h"
#include "canbench/windows/frametablesetup.h"

#include <QBrush>
#include <QTableWidget>

namespace {

const QBrush& rowBackground(FrameDirection direction)
{
    static const QBrush sent(QColor(0xE6, 0xF7, 0xF7));
    static const QBrush received(QColor(0xC8, 0xC8, 0xFA));
    return direction == FrameDirection::Sent ? sent : received;
}

// Drops the entry of row 0 and moves every later row up by one.
void shiftRowsUp(QMap<quint32, int>& rows)
{
    for (auto it = rows.begin(); it != rows.end();) {
        if (it.value() == 0) {
            it = rows.erase(it);
        } else {
            --it.value();
            ++it;
        }
    }
}

} // namespace

FrameTable::FrameTable(QTableWidget* table) : m_table(table), m_signalViews(table)
{
    setUpFrameTable(m_table);
}

QStringList FrameTable::show(const CanDisplayFrame& frame)
{
    int count = 1;
    int row = rowFor(frame, count);
    if (row >= kMaxRows) {
        removeFirstRow();
        row -= 1;
    }

    const QStringList texts = frameRowTexts(frame, count);
    const QBrush& background = rowBackground(frame.direction);
    for (int column = 0; column < ColumnData; ++column)
        setCell(row, column, texts[column], background, true);
    // The data text stays under a signal view, so it shows again if the view goes.
    setCell(row, ColumnData, texts[ColumnData], background, false);
    if (frame.direction == FrameDirection::Received && m_signalViews.decodes(frame))
        m_signalViews.show(row, frame);
    return texts;
}

int FrameTable::rowFor(const CanDisplayFrame& frame, int& count)
{
    QMap<quint32, int>& rows = frame.direction == FrameDirection::Sent ? m_sentRows : m_receivedRows;
    const auto found = rows.constFind(frame.identifier);
    if (found != rows.constEnd()) {
        const QTableWidgetItem* countItem = m_table->item(found.value(), ColumnCount);
        count = (countItem ? countItem->text().toInt() : 0) + 1;
        return found.value();
    }
    const int row = m_table->rowCount();
    rows.insert(frame.identifier, row);
    m_table->insertRow(row);
    return row;
}

void FrameTable::removeFirstRow()
{
    m_table->removeRow(0);
    shiftRowsUp(m_receivedRows);
    shiftRowsUp(m_sentRows);
    m_signalViews.firstRowRemoved();
}

// A row keeps its direction, so its items are made once and then only change text.
void FrameTable::setCell(int row, int column, const QString& text, const QBrush& background, bool centred)
{
    if (QTableWidgetItem* item = m_table->item(row, column)) {
        item->setText(text);
        return;
    }
    auto* item = new QTableWidgetItem(text);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(background);
    m_table->setItem(row, column, item);
}

void FrameTable::setDbc(CanDBC* dbc)
{
    m_signalViews.setDbc(dbc, m_receivedRows);
}

void FrameTable::clear()
{
    m_signalViews.clear();
    m_table->clearContents();
    m_table->setRowCount(0);
    m_receivedRows.clear();
    m_sentRows.clear();
}

void FrameTable::resetCounts()
{
    for (const QMap<quint32, int>* rows : {&m_receivedRows, &m_sentRows})
        for (int row : *rows)
            if (QTableWidgetItem* item = m_table->item(row, ColumnCount))
                item->setText(QStringLiteral("0"));
}
