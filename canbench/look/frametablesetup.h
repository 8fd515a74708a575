#pragma once
// What the panel's frame table and the record window's table share: the ten frame columns
// with their headers, widths and alignment, and the table settings.

#include "canbench/frames/framerow.h"

#include <QAbstractTableModel>
#include <QBrush>

class QTableView;

// Widths, hidden row numbers, no editing, extended selection, per-pixel scrolling, the
// white background and the cell painter. Call it once the view has its model.
void setUpFrameTable(QTableView* table);

// A table model in the ten frame columns. Rows are kept compact and turned into text only
// when a view or a reader asks for them.
class FrameColumnsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    // Alignment and background of a filled cell: columns 0 to 8 centred, the data column
    // with the default alignment.
    static QVariant cellStyle(int column, int role, const QBrush& background);
};
