#include "canbench/panel/frametablemodel.h"

#include "canbench/panel/signalviews.h"

#include <algorithm>
#include <cstring>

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

// Whether the column reads differently for the two records, told from their fields without
// making the texts.
bool cellDiffers(const FrameRecord& before, const FrameRecord& after, int column)
{
    const CanDisplayFrame& a = before.frame;
    const CanDisplayFrame& b = after.frame;
    switch (column) {
    case ColumnCount:
        return before.count != after.count;
    case ColumnTime:
        return a.timeUs != b.timeUs;
    case ColumnChannel:
        return a.channel != b.channel;
    case ColumnDirection:
        return a.direction != b.direction;
    case ColumnProtocol:
        return a.protocol != b.protocol;
    case ColumnIdentifier:
        return a.identifier != b.identifier;
    case ColumnFormat:
        return a.extended != b.extended;
    case ColumnType:
        return a.remote != b.remote;
    case ColumnLength:
        return a.length != b.length;
    default:
        return a.remote != b.remote || a.length != b.length
            || std::memcmp(a.data, b.data, std::min<size_t>(a.length, sizeof a.data)) != 0;
    }
}

} // namespace

void FrameTableModel::setRecord(int row, const FrameRecord& record)
{
    for (int column = 0; column < FrameColumnCount; ++column)
        if (cellDiffers(m_rows[row], record, column))
            m_changed[size_t(column)].add(row);
    m_rows[row] = record;
}

void FrameTableModel::setCount(int row, int count)
{
    m_rows[row].count = count;
    m_changed[ColumnCount].add(row);
}

void FrameTableModel::removeFirstRow()
{
    beginRemoveRows({}, 0, 0);
    m_rows.removeFirst();
    endRemoveRows();
    for (RowRange& changed : m_changed)
        changed.firstRowRemoved();
}

void FrameTableModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_changed = {};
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

// Column by column, so that only the cells that read differently are repainted.
void FrameTableModel::publishChanges()
{
    for (int column = 0; column < FrameColumnCount; ++column)
        publishColumn(column);
}

// A data cell under a signal view shows no text: the view repaints what its new bytes
// change, so the cell beneath is left out.
void FrameTableModel::publishColumn(int column)
{
    RowRange& changed = m_changed[size_t(column)];
    const int last = std::min<int>(changed.last, int(m_rows.size()) - 1);
    int runStart = -1;
    for (int row = changed.first; row >= 0 && row <= last + 1; ++row) {
        const bool covered = row > last || (column == ColumnData && m_signalViews && m_signalViews->hasView(row));
        if (!covered && runStart < 0)
            runStart = row;
        if (covered && runStart >= 0) {
            emit dataChanged(index(runStart, column), index(row - 1, column));
            runStart = -1;
        }
    }
    changed = {};
}
