#include "canbench/look/frametablesetup.h"

#include "canbench/look/framecelldelegate.h"

#include <QEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QTableView>

namespace {

const QColor kTableBackground(255, 255, 255);

// The table's style sheet makes the viewport paint its white as a styled background,
// which Qt cannot tell is opaque: every cell update then repaints the frame, the group
// box and the window beneath it as well. The viewport is marked opaque and its white is
// filled here, before the cells, so that an update repaints only the cells.
class OpaqueViewport : public QObject {
public:
    explicit OpaqueViewport(QWidget* viewport)
        : QObject(viewport)
    {
        viewport->setAttribute(Qt::WA_OpaquePaintEvent);
        viewport->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            QPainter painter(static_cast<QWidget*>(watched));
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                painter.fillRect(rect, kTableBackground);
        }
        return false;
    }
};

} // namespace

void setUpFrameTable(QTableView* table)
{
    static const int widths[FrameColumnCount] = {60, 110, 45, 80, 100, 100, 80, 80, 80, 1300};
    for (int column = 0; column < FrameColumnCount; ++column)
        table->setColumnWidth(column, widths[column]);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setStyleSheet(QStringLiteral("background-color:") + kTableBackground.name());
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setItemDelegate(new FrameCellDelegate(table));
    new OpaqueViewport(table->viewport());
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
