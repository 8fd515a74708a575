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

// The column headers of saved traces, the same in every language.
const QStringList& frameColumnHeaders();
// The header of a column as the frame table and the record window show it, translated.
QString frameColumnTitle(int column);

// One shown frame with its running count: a row of the frame table or of the record window,
// kept compact and turned into text only when read.
struct FrameRecord {
    CanDisplayFrame frame{};
    int count = 0;
};

// The text of one column as saved traces hold it (never translated): count, the frame's own time "hh:mm:ss.zzz" in
// local time, channel, direction, protocol, identifier, format, type, length or data.
QString frameRowText(const FrameRecord& record, int column);
// The same as a table shows it: direction, protocol, format and type translated.
QString frameRowShownText(const FrameRecord& record, int column);
// All ten, in column order, untranslated.
QStringList frameRowTexts(const FrameRecord& record);
// A frame time (frametime.h) as the time column shows it.
QString frameTimeText(int64_t timeUs);

Q_DECLARE_METATYPE(FrameRecord)
