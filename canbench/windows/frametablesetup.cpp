/*
 * Gives a QTableWidget the frame columns, with headers from frameColumnHeaders, fixed widths,
 * read-only cells, extended selection and a white background.
 */
#include "canbench/windows/frametablesetup.h"

#include "canbench/frames/framerow.h"

#include <QHeaderView>
#include <QTableWidget>

void setUpFrameTable(QTableWidget* table)
{
    // There is one width per frame column; the last one, 1300, leaves room for long text.
    static const int widths[FrameColumnCount] = {60, 110, 45, 80, 100, 100, 80, 80, 80, 1300};
    const QStringList& headers = frameColumnHeaders();
    table->setColumnCount(FrameColumnCount);
    for (int column = 0; column < FrameColumnCount; ++column) {
        auto* header = new QTableWidgetItem(headers[column]);
        // The ColumnData header is left aligned, while every other header is centred.
        header->setTextAlignment(column == ColumnData ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        table->setHorizontalHeaderItem(column, header);
        table->setColumnWidth(column, widths[column]);
    }
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setStyleSheet(QStringLiteral("background-color:rgb(255,255,255)"));
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Any rows left from before are cleared, so the table starts empty.
    table->setRowCount(0);
}
