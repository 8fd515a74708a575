#pragma once
// The record window's own tables (".txt" and ".csv", the same layout): a header line, then
// one line per row with the ten column texts, each followed by a comma:
//   1,12:00:00.000,1,接收,CAN,0x100,标准帧,数据帧,8,00 00 00 00 00 00 00 00 ,

#include "canbench/traces/linetracesource.h"

#include <QDateTime>

class TableLineReader : public TraceLineReader {
public:
    // The rows give only the local time of day, to the millisecond. The table was saved
    // after its last row, so a row's day is that of savedAt (the file's modification time),
    // or the day before when its time of day is later than savedAt's: a table spanning
    // midnight keeps its order, as long as it spans less than a day.
    explicit TableLineReader(const QDateTime& savedAt);
    TraceLine read(QByteArrayView line, CanDisplayFrame& frame) override;

private:
    QDateTime m_savedAt;
};
