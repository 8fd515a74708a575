#pragma once
// The rows of the statistics window: a copy of the statistics' rows, taken at each refresh,
// with each cell's text and the number it sorts by.

#include "canbench/busstats/framestats.h"

#include <QAbstractTableModel>

#include <vector>

class StatisticsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        ColumnChannel,
        ColumnIdentifier,
        ColumnCount,
        ColumnMeanPeriod,
        ColumnMinPeriod,
        ColumnMaxPeriod,
        ColumnJitter,
        ColumnLastSeen,
        ColumnLength,
        ColumnRate,
        ColumnTotal
    };
    // The role whose values the sorting compares: numbers, not texts.
    static constexpr int SortRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows keep their place between refreshes (statistics add rows only at the end); fewer
    // rows than before mean the statistics were reset.
    void refresh(const std::vector<FrameStatsRow>& rows);

private:
    static QString text(const FrameStatsRow& row, int column);
    static QVariant sortValue(const FrameStatsRow& row, int column);

    std::vector<FrameStatsRow> m_rows;
};
