#pragma once
// The ten texts of a frame row, in the panel's table and in the record window.

#include "canbench/frames/canrecords.h"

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

// Count, current local time, channel, direction, protocol, identifier, format, type,
// length and data, in column order.
QStringList frameRowTexts(const CanDisplayFrame& frame, int count);
