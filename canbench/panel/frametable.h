#pragma once
// The panel's aggregated frame table: one row per identifier and direction, rewritten on
// every frame with a running count, and never more than 1,001 rows.

#include "canbench/frames/canrecords.h"
#include "canbench/panel/signalviews.h"

#include <QMap>
#include <QStringList>

class QBrush;
class QTableWidget;

class FrameTable {
public:
    static constexpr int kMaxRows = 1001;

    explicit FrameTable(QTableWidget* table);

    // Writes the frame into its row and returns its ten texts.
    QStringList show(const CanDisplayFrame& frame);
    // Received classic frames of the database's messages show their decoded signals.
    void setDbc(CanDBC* dbc);
    void clear();
    void resetCounts();

    const QMap<quint32, int>& receivedRows() const { return m_receivedRows; }
    const QMap<quint32, int>& sentRows() const { return m_sentRows; }
    bool hasSignalView(int row) const { return m_signalViews.hasView(row); }

private:
    int rowFor(const CanDisplayFrame& frame, int& count);
    void removeFirstRow();
    void setCell(int row, int column, const QString& text, const QBrush& background, bool centred);

    QTableWidget* m_table;
    QMap<quint32, int> m_receivedRows;
    QMap<quint32, int> m_sentRows;
    SignalViews m_signalViews;
};
