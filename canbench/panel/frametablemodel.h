#pragma once
// The rows of the panel's aggregated frame table: the last frame of each row with its
// running count. Changes to existing rows are gathered and announced to the view in one go
// (publishChanges), so a burst of frames costs one repaint, not one per frame, and only the
// cells that read differently are repainted.

#include "canbench/look/frametablesetup.h"

#include <QList>

#include <array>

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
    void publishColumn(int column);

    QList<FrameRecord> m_rows;
    const SignalViews* m_signalViews = nullptr;
    std::array<RowRange, FrameColumnCount> m_changed; // by column
};
