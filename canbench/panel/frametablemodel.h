#pragma once
// The rows of the panel's aggregated frame table: the last frame of each row with its
// running count. Changes to existing rows are gathered and announced to the view in one go
// (publishChanges), so a burst of frames costs one repaint, not one per frame; a row whose
// frames keep their channel, direction, protocol, format, type and length has only its
// count, time and data cells repainted.

#include "canbench/look/frametablesetup.h"

#include <QList>

class SignalViews;

class FrameTableModel : public FrameColumnsModel {
public:
    using FrameColumnsModel::FrameColumnsModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A row with a signal view has no data text: the view covers the cell.
    void setSignalViews(const SignalViews* views) { m_signalViews = views; }

    const FrameRecord& record(int row) const { return m_rows[row]; }
    int appendRow(const FrameRecord& record);
    // Announced at the next publishChanges.
    void setRecord(int row, const FrameRecord& record);
    void setCount(int row, int count);
    void removeFirstRow();
    void clear();
    void publishChanges();

private:
    // Rows first..last, or none.
    struct RowRange {
        int first = -1;
        int last = -1;
        void add(int row);
        void firstRowRemoved();
    };
    void publish(RowRange& range, int firstColumn, int lastColumn);

    QList<FrameRecord> m_rows;
    const SignalViews* m_signalViews = nullptr;
    RowRange m_changedCells;  // count, time and data
    RowRange m_changedRows;   // every column
};
