#include "canbench/panel/frametable.h"

#include <QTableView>

namespace {

// Drops the entry of row 0 and moves every later row up by one.
void shiftRowsUp(QMap<quint32, int>& rows)
{
    for (auto it = rows.begin(); it != rows.end();) {
        if (it.value() == 0) {
            it = rows.erase(it);
        } else {
            --it.value();
            ++it;
        }
    }
}

} // namespace

FrameTable::FrameTable(QTableView* table)
    : m_table(table)
    , m_signalViews(table)
{
    m_model.setSignalViews(&m_signalViews);
    m_table->setModel(&m_model);
    setUpFrameTable(m_table);
}

QStringList FrameTable::show(const CanDisplayFrame& frame)
{
    const FrameRecord record = add(frame);
    publish();
    return frameRowTexts(record);
}

FrameRecord FrameTable::add(const CanDisplayFrame& frame, int times)
{
    QMap<quint32, int>& rows = frame.direction == FrameDirection::Sent ? m_sentRows : m_receivedRows;
    const auto found = rows.constFind(frame.identifier);
    FrameRecord record{frame, times};
    int row = 0;
    if (found != rows.constEnd()) {
        row = found.value();
        record.count = m_model.record(row).count + times;
        m_model.setRecord(row, record);
    } else {
        if (m_model.rowCount() >= kMaxRows)
            removeFirstRow();
        row = m_model.appendRow(record);
        rows.insert(frame.identifier, row);
    }
    if (frame.direction == FrameDirection::Received && m_signalViews.decodes(frame))
        m_signalViews.update(row, frame);
    return record;
}

void FrameTable::publish()
{
    m_model.publishChanges();
    m_signalViews.publish();
}

void FrameTable::removeFirstRow()
{
    m_model.removeFirstRow();
    shiftRowsUp(m_receivedRows);
    shiftRowsUp(m_sentRows);
    m_signalViews.firstRowRemoved();
}

void FrameTable::setDbc(CanDBC* dbc)
{
    m_signalViews.setDbc(dbc, m_receivedRows);
}

void FrameTable::clear()
{
    m_signalViews.clear();
    m_model.clear();
    m_receivedRows.clear();
    m_sentRows.clear();
}

void FrameTable::resetCounts()
{
    for (const QMap<quint32, int>* rows : {&m_receivedRows, &m_sentRows})
        for (int row : *rows)
            m_model.setCount(row, 0);
    m_model.publishChanges();
}
