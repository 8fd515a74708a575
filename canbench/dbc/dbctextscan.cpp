#include "dbctextscan.h"

#include <utility>

namespace {

constexpr quint32 kIdMask = 0x1FFFFFFF;

// The first pieces of a line split at every single blank, empty pieces kept.
struct Pieces {
    QStringView piece[6];
    int count = 0;
};

Pieces splitAtBlanks(QStringView line, int wanted)
{
    Pieces pieces;
    qsizetype start = 0;
    while (pieces.count < wanted) {
        const qsizetype blank = line.indexOf(u' ', start);
        if (blank < 0) {
            pieces.piece[pieces.count++] = line.sliced(start);
            break;
        }
        pieces.piece[pieces.count++] = line.sliced(start, blank - start);
        start = blank + 1;
    }
    return pieces;
}

bool readMessageId(QStringView text, quint32* id)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    *id = value & kIdMask;
    return ok;
}

// The value runs from its first piece to the end of the line, so that a quoted string
// with blanks in it stays whole; the final character (";") is dropped.
QString valueFrom(QStringView first, QStringView line)
{
    const QStringView value = line.sliced(first.data() - line.data());
    return value.chopped(value.isEmpty() ? 0 : 1).toString();
}

void takeAttribute(QStringView line, DbcTextFacts& facts)
{
    const Pieces p = splitAtBlanks(line, 6);
    if (p.count < 5 || p.piece[1].size() < 2)
        return;
    DbcAttributeAssignment assignment;
    if (p.piece[2] == u"BO_") {
        if (!readMessageId(p.piece[3], &assignment.messageId))
            return;
        assignment.value = valueFrom(p.piece[4], line);
    } else if (p.piece[2] == u"SG_") {
        if (p.count < 6 || !readMessageId(p.piece[3], &assignment.messageId))
            return;
        assignment.signalName = p.piece[4].toString();
        assignment.value = valueFrom(p.piece[5], line);
    } else {
        return;
    }
    assignment.name = p.piece[1].sliced(1, p.piece[1].size() - 2).toString();
    facts.attributes.append(std::move(assignment));
}

// Reads the statement piece by piece: blank-separated words and quoted strings.
class StatementReader {
public:
    explicit StatementReader(QStringView text)
        : m_text(text)
    {
    }

    QStringView word()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && !m_text[m_pos].isSpace() && m_text[m_pos] != u';' && m_text[m_pos] != u'"')
            ++m_pos;
        return m_text.sliced(start, m_pos - start);
    }

    // The text between the next pair of quotation marks; false when none follows.
    bool quoted(QString* text)
    {
        skipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != u'"')
            return false;
        const qsizetype close = m_text.indexOf(u'"', m_pos + 1);
        if (close < 0)
            return false;
        *text = m_text.sliced(m_pos + 1, close - m_pos - 1).toString();
        m_pos = close + 1;
        return true;
    }

    // Skips one comma, if that is what follows.
    bool comma()
    {
        skipBlanks();
        if (m_pos >= m_text.size() || m_text[m_pos] != u',')
            return false;
        ++m_pos;
        return true;
    }

    // The rest up to the final ";".
    QStringView rest()
    {
        skipBlanks();
        QStringView tail = m_text.sliced(m_pos);
        const qsizetype end = tail.lastIndexOf(u';');
        m_pos = m_text.size();
        return end < 0 ? tail : tail.first(end);
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

// BA_DEF_ BO_ "<name>" ENUM "<value>","<value>",... ;
void takeEnumDefinition(QStringView line, DbcTextFacts& facts)
{
    StatementReader reader(line);
    reader.word();
    QString name;
    if (reader.word() != u"BO_" || !reader.quoted(&name) || reader.word() != u"ENUM")
        return;
    QStringList values;
    QString value;
    while (reader.quoted(&value)) {
        values.append(value);
        if (!reader.comma())
            break;
    }
    facts.enumValues.insert(name, values);
}

// BA_DEF_DEF_ "<name>" <value> ;
void takeAttributeDefault(QStringView line, DbcTextFacts& facts)
{
    StatementReader reader(line);
    reader.word();
    QString name;
    if (!reader.quoted(&name))
        return;
    QString value;
    if (!reader.quoted(&value))
        value = reader.rest().trimmed().toString();
    facts.attributeDefaults.insert(name, value);
}

// SG_MUL_VAL_ <id> <signal> <switch> <min>-<max>[, <min>-<max>]... ;
void takeMultiplexLine(QStringView line, DbcTextFacts& facts)
{
    StatementReader reader(line);
    reader.word();
    DbcMultiplexLine entry;
    if (!readMessageId(reader.word(), &entry.messageId))
        return;
    entry.signalName = reader.word().toString();
    entry.condition.switchName = reader.word().toString();
    if (entry.signalName.isEmpty() || entry.condition.switchName.isEmpty())
        return;
    for (QStringView piece : reader.rest().tokenize(u',', Qt::SkipEmptyParts)) {
        const qsizetype dash = piece.indexOf(u'-');
        bool minimumOk = false;
        bool maximumOk = false;
        MultiplexRange range;
        if (dash > 0) {
            range.minimum = piece.first(dash).trimmed().toULongLong(&minimumOk);
            range.maximum = piece.sliced(dash + 1).trimmed().toULongLong(&maximumOk);
        }
        if (!minimumOk || !maximumOk)
            return;
        if (range.maximum < range.minimum)
            std::swap(range.minimum, range.maximum);
        entry.condition.ranges.append(range);
    }
    if (!entry.condition.ranges.isEmpty())
        facts.multiplexLines.append(std::move(entry));
}

QStringView firstWord(QStringView text)
{
    text = text.trimmed();
    qsizetype end = 0;
    while (end < text.size() && !text[end].isSpace() && text[end] != u':')
        ++end;
    return text.first(end);
}

} // namespace

DbcTextFacts scanDbcText(QStringView text)
{
    DbcTextFacts facts;
    // The signal lines of the message section being read; a message id listed twice
    // continues its earlier list.
    bool inMessage = false;
    quint32 messageId = 0;
    QStringList names;
    const auto endMessage = [&] {
        if (inMessage && !names.isEmpty())
            facts.signalOrder[messageId] += names;
        names.clear();
        inMessage = false;
    };
    forEachDbcLine(text, [&](QStringView raw) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty())
            return;
        if (line.startsWith(u"SG_ ")) {
            const QStringView name = firstWord(line.sliced(4));
            if (inMessage && !name.isEmpty())
                names.append(name.toString());
            return;
        }
        endMessage();
        if (line.startsWith(u"BO_ "))
            inMessage = readMessageId(firstWord(line.sliced(4)), &messageId);
        else if (line.startsWith(u"BA_ "))
            takeAttribute(line, facts);
        else if (line.startsWith(u"BA_DEF_ "))
            takeEnumDefinition(line, facts);
        else if (line.startsWith(u"BA_DEF_DEF_ "))
            takeAttributeDefault(line, facts);
        else if (line.startsWith(u"SG_MUL_VAL_ "))
            takeMultiplexLine(line, facts);
    });
    endMessage();
    return facts;
}
