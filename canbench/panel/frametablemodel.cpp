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
        return frameRowText(record, index.column());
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

void FrameTableModel::setRecord(int row, const FrameRecord& record)
{
    m_rows[row] = record;
    markChanged(row);
}

void FrameTableModel::setCount(int row, int count)
{
    m_rows[row].count = count;
    markChanged(row);
}

void FrameTableModel::removeFirstRow()
{
    beginRemoveRows({}, 0, 0);
    m_rows.removeFirst();
    endRemoveRows();
    if (m_changedLast >= 0) {
        m_changedFirst = std::max(0, m_changedFirst - 1);
        m_changedLast -= 1;
        if (m_changedLast < 0)
            m_changedFirst = -1;
    }
}

void FrameTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_changedFirst = m_changedLast = -1;
    endResetModel();
}

void FrameTableModel::markChanged(int row)
{
    m_changedFirst = m_changedLast < 0 ? row : std::min(m_changedFirst, row);
    m_changedLast = std::max(m_changedLast, row);
}

void FrameTableModel::publishChanges()
{
    if (m_changedLast < 0)
        return;
    const int first = m_changedFirst;
    const int last = std::min<int>(m_changedLast, int(m_rows.size()) - 1);
    m_changedFirst = m_changedLast = -1;
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, FrameColumnCount - 1));
}
