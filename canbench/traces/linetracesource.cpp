/*
 * Reads a text trace line by line and hands each line to the reader, returning the first frame it
 * yields. Overlong and malformed lines are counted in m_skipped, other lines are passed over
 * silently. Once the file ends or fails, m_done stays set and next keeps returning nothing.
 */
#include "canbench/traces/linetracesource.h"

#include <QCoreApplication>

LineTraceSource::LineTraceSource(std::unique_ptr<TraceLineReader> reader)
    : m_reader(std::move(reader))
{
}

bool LineTraceSource::open(const QString& path, QString& error)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        error = QCoreApplication::translate("TraceFiles", "无法读取文件：%1").arg(path);
        return false;
    }
    m_size = m_file.size();
    return true;
}

std::optional<CanDisplayFrame> LineTraceSource::next()
{
    QByteArray line;
    bool tooLong = false;
    while (!m_done && readLine(line, tooLong)) {
        if (tooLong) {
            ++m_skipped;
            continue;
        }
        // A fresh, zeroed frame per line, so no field carries over from a line the reader
        // rejected.
        CanDisplayFrame frame{};
        switch (m_reader->read(line, frame)) {
        case TraceLine::Frame:
            return frame;
        case TraceLine::Malformed:
            ++m_skipped;
            break;
        case TraceLine::Other:
            break;
        }
    }
    m_done = true;
    return std::nullopt;
}

bool LineTraceSource::readLine(QByteArray& line, bool& tooLong)
{
    tooLong = false;
    if (m_file.atEnd())
        return false;
    const bool first = m_file.pos() == 0;
    // At most kMaxLineLength + 1 bytes: a piece with no newline before the end of the file marks a
    // line as too long.
    line = m_file.readLine(kMaxLineLength + 1);
    // Editors on Windows (Excel for CSV) start UTF-8 files with a byte order mark.
    if (first && line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    // A read that fails stores the message in m_error and ends the reading.
    if (line.isEmpty() && m_file.error() != QFileDevice::NoError) {
        m_error = QCoreApplication::translate("TraceFiles", "读取文件失败：%1").arg(m_file.errorString());
        return false;
    }
    if (!line.endsWith('\n') && !m_file.atEnd()) {
        // Drop the rest of an overlong line in pieces, never holding all of it.
        tooLong = true;
        while (!m_file.atEnd() && !m_file.readLine(kMaxLineLength + 1).endsWith('\n')) {}
        return true;
    }
    // Stripping both characters handles CRLF line ends.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return true;
}

double LineTraceSource::progress() const
{
    if (m_done || m_size <= 0)
        return m_done ? 1.0 : 0.0;
    // The file position, clamped to 1, measures how far reading has got.
    return std::min(1.0, double(m_file.pos()) / double(m_size));
}
