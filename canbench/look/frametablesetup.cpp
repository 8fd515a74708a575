#include "canbench/look/frametablesetup.h"

#include "canbench/look/framecelldelegate.h"

#include <QHeaderView>
#include <QTableView>

void setUpFrameTable(QTableView* table)
{
    static const int widths[FrameColumnCount] = {60, 110, 45, 80, 100, 100, 80, 80, 80, 1300};
    for (int column = 0; column < FrameColumnCount; ++column)
        table->setColumnWidth(column, widths[column]);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setStyleSheet(QStringLiteral("background-color:rgb(255,255,255)"));
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setItemDelegate(new FrameCellDelegate(table));
}

int FrameColumnsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FrameColumnCount;
}

QVariant FrameColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= FrameColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return frameColumnTitle(section);
    if (role == Qt::TextAlignmentRole)
        return int(section == ColumnData ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}

QVariant FrameColumnsModel::cellStyle(int column, int role, const QBrush& background)
{
    if (role == Qt::BackgroundRole)
        return background;
    if (role == Qt::TextAlignmentRole && column < ColumnData)
        return int(Qt::AlignCenter);
    return {};
}
