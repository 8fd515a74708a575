#pragma once
// The panel's aggregated frame table: one row per identifier and direction, rewritten on
// every frame with a running count, and never more than 1,001 rows.

#include "canbench/frames/canrecords.h"
#include "canbench/frames/framerow.h"
#include "canbench/panel/frametablemodel.h"
#include "canbench/panel/signalviews.h"

#include <QMap>
#include <QStringList>

class QTableView;

class FrameTable {
public:
    static constexpr int kMaxRows = 1001;

    explicit FrameTable(QTableView* table);

    // Writes the frame into its row, shows it at once and returns its ten texts.
    QStringList show(const CanDisplayFrame& frame);
    // Writes the frame into its row, counted the given times (the last of that many frames
    // of its identifier), and returns the row's record; the view and the signal view catch
    // up at the next publish(). For bursts: a row that gets many frames is redrawn and
    // decoded once, with its last frame.
    FrameRecord add(const CanDisplayFrame& frame, int times = 1);
    void publish();

    // Received frames of the database's messages show their decoded signals: classic
    // frames, and CAN FD frames of its CAN FD messages.
    void setDbc(CanDBC* dbc);
    void clear();
    void resetCounts();

    const QMap<quint32, int>& receivedRows() const { return m_receivedRows; }
    const QMap<quint32, int>& sentRows() const { return m_sentRows; }
    bool hasSignalView(int row) const { return m_signalViews.hasView(row); }

private:
    void removeFirstRow();

    QTableView* m_table;
    FrameTableModel m_model;
    QMap<quint32, int> m_receivedRows;
    QMap<quint32, int> m_sentRows;
    SignalViews m_signalViews;
};
