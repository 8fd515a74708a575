#include "dbctextscan.h"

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
    });
    endMessage();
    return facts;
}
