#include "canbench/windows/statisticsmodel.h"

#include "canbench/frames/framerow.h"

namespace {

QString milliseconds(double us)
{
    return QString::number(us / 1000.0, 'f', 3);
}

} // namespace

int StatisticsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StatisticsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnTotal;
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const FrameStatsRow& row = m_rows[size_t(index.row())];
    if (role == Qt::DisplayRole)
        return text(row, index.column());
    if (role == SortRole)
        return sortValue(row, index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColumnChannel:
        return tr("通道");
    case ColumnIdentifier:
        return tr("帧ID");
    case ColumnCount:
        return tr("帧数");
    case ColumnMeanPeriod:
        return tr("平均周期(ms)");
    case ColumnMinPeriod:
        return tr("最小周期(ms)");
    case ColumnMaxPeriod:
        return tr("最大周期(ms)");
    case ColumnJitter:
        return tr("抖动(ms)");
    case ColumnLastSeen:
        return tr("最后时间");
    case ColumnLength:
        return tr("长度");
    case ColumnRate:
        return tr("帧率(帧/秒)");
    default:
        return {};
    }
}

void StatisticsModel::refresh(const std::vector<FrameStatsRow>& rows)
{
    if (rows.size() < m_rows.size()) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    const size_t known = m_rows.size();
    if (rows.size() > known) {
        beginInsertRows({}, int(known), int(rows.size()) - 1);
        m_rows = rows;
        endInsertRows();
    } else {
        m_rows = rows;
    }
    if (known > 0)
        emit dataChanged(index(0, 0), index(int(known) - 1, ColumnTotal - 1), {Qt::DisplayRole, SortRole});
}

// Periods read empty until an identifier's second frame gives one.
QString StatisticsModel::text(const FrameStatsRow& row, int column)
{
    const bool periodic = row.count > 1;
    switch (column) {
    case ColumnChannel:
        return QStringLiteral("CAN%1").arg(row.key.channel + 1);
    case ColumnIdentifier:
        // An extended identifier always shows its eight digits, so it never reads as a
        // standard one.
        return QStringLiteral("0x")
            + QString::number(row.key.identifier, 16).rightJustified(row.key.extended ? 8 : 0, '0');
    case ColumnCount:
        return QString::number(row.count);
    case ColumnMeanPeriod:
        return periodic ? milliseconds(row.meanPeriodUs) : QString();
    case ColumnMinPeriod:
        return periodic ? milliseconds(double(row.minPeriodUs)) : QString();
    case ColumnMaxPeriod:
        return periodic ? milliseconds(double(row.maxPeriodUs)) : QString();
    case ColumnJitter:
        return periodic ? milliseconds(row.jitterUs()) : QString();
    case ColumnLastSeen:
        return frameTimeText(row.lastUs);
    case ColumnLength:
        return QString::number(row.length);
    case ColumnRate:
        return QString::number(row.framesPerSecond);
    default:
        return {};
    }
}

QVariant StatisticsModel::sortValue(const FrameStatsRow& row, int column)
{
    switch (column) {
    case ColumnChannel:
        return int(row.key.channel);
    case ColumnIdentifier:
        return (qulonglong(row.key.extended) << 32) | row.key.identifier;
    case ColumnCount:
        return qulonglong(row.count);
    case ColumnMeanPeriod:
        return row.meanPeriodUs;
    case ColumnMinPeriod:
        return qlonglong(row.minPeriodUs);
    case ColumnMaxPeriod:
        return qlonglong(row.maxPeriodUs);
    case ColumnJitter:
        return row.jitterUs();
    case ColumnLastSeen:
        return qlonglong(row.lastUs);
    case ColumnLength:
        return row.length;
    case ColumnRate:
        return row.framesPerSecond;
    default:
        return {};
    }
}
