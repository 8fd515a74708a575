#include "canbench/panel/frametablemodel.h"

#include "canbench/panel/signalviews.h"

#include <algorithm>

namespace {

const QBrush& rowBackground(FrameDirection direction)
{
    static const QBrush sent(QColor(0xE6, 0xF7, 0xF7));
    static const QBrush received(QColor(0xC8, 0xC8, 0xFA));
    return direction == FrameDirection::Sent ? sent : received;
}

} // namespace

int FrameTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FrameTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FrameRecord& record = m_rows[index.row()];
    if (role == Qt::DisplayRole) {
        // Text under a signal view would show around its controls.
        if (index.column() == ColumnData && m_signalViews && m_signalViews->hasView(index.row()))
            return {};
        return frameRowShownText(record, index.column());
    }
    return cellStyle(index.column(), role, rowBackground(record.frame.direction));
}

int FrameTableModel::appendRow(const FrameRecord& record)
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(record);
    endInsertRows();
    return row;
}

namespace {

// Whether every column but count, time and data reads the same for both frames.
bool sameShape(const CanDisplayFrame& a, const CanDisplayFrame& b)
{
    return a.identifier == b.identifier && a.channel == b.channel && a.direction == b.direction
        && a.protocol == b.protocol && a.extended == b.extended && a.remote == b.remote && a.length == b.length;
}

} // namespace

void FrameTableModel::setRecord(int row, const FrameRecord& record)
{
    (sameShape(m_rows[row].frame, record.frame) ? m_changedCells : m_changedRows).add(row);
    m_rows[row] = record;
}

void FrameTableModel::setCount(int row, int count)
{
    m_rows[row].count = count;
    m_changedCells.add(row);
}

void FrameTableModel::removeFirstRow()
{
    beginRemoveRows({}, 0, 0);
    m_rows.removeFirst();
    endRemoveRows();
    m_changedCells.firstRowRemoved();
    m_changedRows.firstRowRemoved();
}

void FrameTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_changedCells = {};
    m_changedRows = {};
    endResetModel();
}

void FrameTableModel::RowRange::add(int row)
{
    first = last < 0 ? row : std::min(first, row);
    last = std::max(last, row);
}

void FrameTableModel::RowRange::firstRowRemoved()
{
    if (last < 0)
        return;
    first = std::max(0, first - 1);
    last -= 1;
    if (last < 0)
        first = -1;
}

void FrameTableModel::publish(RowRange& range, int firstColumn, int lastColumn)
{
    const int first = range.first;
    const int last = std::min<int>(range.last, int(m_rows.size()) - 1);
    range = {};
    if (first >= 0 && first <= last)
        emit dataChanged(index(first, firstColumn), index(last, lastColumn));
}

void FrameTableModel::publishChanges()
{
    RowRange data = m_changedCells;
    publish(m_changedCells, ColumnCount, ColumnTime);
    publish(data, ColumnData, ColumnData);
    publish(m_changedRows, ColumnCount, FrameColumnCount - 1);
}
