#include "canbench/windows/tracemodel.h"

#include <algorithm>

int TraceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TraceModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const Row& row = m_rows[size_t(index.row())];
    // A short list fills the cells it has; the rest stay empty, without a background.
    if (row.fromTexts && index.column() >= row.texts.size())
        return {};
    if (role == Qt::DisplayRole)
        return row.fromTexts ? row.texts.value(index.column()) : frameRowShownText(row.record, index.column());
    static const QBrush background(QColor(200, 200, 250));
    return cellStyle(index.column(), role, background);
}

QString TraceModel::text(int row, int column) const
{
    const Row& r = m_rows[size_t(row)];
    return r.fromTexts ? r.texts.value(column) : frameRowText(r.record, column);
}

void TraceModel::removeFirstRows(int count)
{
    count = std::min<int>(count, int(m_rows.size()));
    if (count <= 0)
        return;
    beginRemoveRows({}, 0, count - 1);
    m_rows.erase(m_rows.begin(), m_rows.begin() + count);
    endRemoveRows();
}

void TraceModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}
