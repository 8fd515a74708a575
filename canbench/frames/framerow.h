#pragma once
// The ten texts of a frame row, in the panel's table and in the record window.

#include "canbench/frames/canrecords.h"

#include <QList>
#include <QMetaType>
#include <QStringList>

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

// One shown frame with its running count: a row of the frame table or of the record window,
// kept compact and turned into text only when read.
struct FrameRecord {
    CanDisplayFrame frame{};
    int count = 0;
};

// The text of one column: count, the frame's own time "hh:mm:ss.zzz" in local time,
// channel, direction, protocol, identifier, format, type, length or data.
QString frameRowText(const FrameRecord& record, int column);
// All ten, in column order.
QStringList frameRowTexts(const FrameRecord& record);
// A frame time (frametime.h) as the time column shows it.
QString frameTimeText(int64_t timeUs);

Q_DECLARE_METATYPE(FrameRecord)
