#pragma once
// The ten texts of a frame row, in the panel's table and in the record window.

#include "canbench/frames/canrecords.h"

#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QTime>

enum FrameColumn {
    ColumnCount = 0,
    ColumnTime,
    ColumnChannel,
    ColumnDirection,
    ColumnProtocol,
    ColumnIdentifier,
    ColumnFormat,
    ColumnType,
    ColumnLength,
    ColumnData,
    FrameColumnCount
};

// The column headers shared by the frame table and the record window.
const QStringList& frameColumnHeaders();

// One shown frame with its running count and the local time it was shown: a row of the
// frame table or of the record window, kept compact and turned into text only when read.
struct FrameRecord {
    CanDisplayFrame frame{};
    int count = 0;
    QTime time;
};

// The text of one column: count, time "hh:mm:ss.zzz", channel, direction, protocol,
// identifier, format, type, length or data.
QString frameRowText(const FrameRecord& record, int column);
// All ten, in column order.
QStringList frameRowTexts(const FrameRecord& record);
// Likewise, shown now.
QStringList frameRowTexts(const CanDisplayFrame& frame, int count);

Q_DECLARE_METATYPE(FrameRecord)
