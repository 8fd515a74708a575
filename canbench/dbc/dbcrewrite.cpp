#include "canbench/dbc/dbcrewrite.h"

#include "dbctextscan.h"

#include <QCanMessageDescription>
#include <QCanSignalDescription>
#include <QList>

namespace {

struct Edit {
    qsizetype start;
    qsizetype length;
    QString text;
};

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

qsizetype skipSpaces(QStringView s, qsizetype pos)
{
    while (pos < s.size() && s[pos].isSpace())
        ++pos;
    return pos;
}

qsizetype nameEnd(QStringView s, qsizetype pos)
{
    while (pos < s.size() && isNameChar(s[pos]))
        ++pos;
    return pos;
}

// Whether the statement starts with the keyword as a whole word ("BU_" but not "BU_SG_REL_").
bool startsWithKeyword(QStringView statement, QStringView keyword)
{
    return statement.startsWith(keyword)
        && (statement.size() == keyword.size() || !isNameChar(statement[keyword.size()]));
}

// Start of the index-th blank-separated word of s (0 is the keyword), or -1.
qsizetype wordStart(QStringView s, int index)
{
    qsizetype pos = skipSpaces(s, 0);
    for (int i = 0; i < index && pos < s.size(); ++i) {
        while (pos < s.size() && !s[pos].isSpace())
            ++pos;
        pos = skipSpaces(s, pos);
    }
    return pos < s.size() ? pos : -1;
}

class StatementRewriter {
public:
    explicit StatementRewriter(const QString& prefix)
        : m_prefix(prefix)
    {
    }

    // Appends the statement as the parser should see it; renamed is set when a name changed.
    void rewriteInto(QStringView statement, QString& out, bool* renamed)
    {
        m_edits.clear();
        m_text = statement;
        const QStringView trimmed = statement.trimmed();
        if (trimmed.startsWith(u"BO_ "))
            messageLine();
        else if (trimmed.startsWith(u"SG_ "))
            signalLine();
        else if (startsWithKeyword(trimmed, u"BU_"))
            namesAfterColon();
        else if (trimmed.startsWith(u"CM_ SG_ "))
            nameAtWord(3);
        else if (trimmed.startsWith(u"CM_ BU_ "))
            nameAtWord(2);
        else if (trimmed.startsWith(u"VAL_ "))
            valueLine();
        else if (trimmed.startsWith(u"SIG_VALTYPE_ "))
            nameAtWord(2);
        else if (trimmed.startsWith(u"SG_MUL_VAL_ ")) {
            nameAtWord(2);
            nameAtWord(3);
        } else if (trimmed.startsWith(u"BO_TX_BU_ "))
            namesAfterColon();
        qsizetype done = 0;
        for (const Edit& edit : std::as_const(m_edits)) {
            out += m_text.sliced(done, edit.start - done);
            out += edit.text;
            done = edit.start + edit.length;
            if (edit.text == m_prefix)
                *renamed = true;
        }
        out += m_text.sliced(done);
    }

private:
    // A name at pos that the parser refuses gets the prefix; returns where the name ends.
    qsizetype fixName(qsizetype pos)
    {
        const qsizetype end = nameEnd(m_text, pos);
        const QStringView name = m_text.sliced(pos, end - pos);
        if (!name.isEmpty() && (name.size() < 2 || name[0].isDigit()))
            m_edits.append({pos, 0, m_prefix});
        return end;
    }

    void nameAtWord(int index)
    {
        const qsizetype pos = wordStart(m_text, index);
        if (pos >= 0)
            fixName(pos);
    }

    // BO_ <id> <name>: <size> <transmitter>
    void messageLine()
    {
        const qsizetype name = wordStart(m_text, 2);
        if (name < 0)
            return;
        qsizetype pos = skipSpaces(m_text, fixName(name));
        if (pos >= m_text.size() || m_text[pos] != u':')
            return;
        pos = skipSpaces(m_text, pos + 1);
        while (pos < m_text.size() && !m_text[pos].isSpace())
            ++pos;
        pos = skipSpaces(m_text, pos);
        if (pos < m_text.size())
            fixName(pos);
    }

    // SG_ <name> [mux] : <layout> (<factor>,<offset>) [<min>|<max>] "<unit>" <receivers>
    void signalLine()
    {
        const qsizetype name = wordStart(m_text, 1);
        if (name < 0)
            return;
        qsizetype pos = skipSpaces(m_text, fixName(name));
        // A bare "m" names a multiplexor switch without a value: read it as the switch
        // "M" (the model does not use multiplex roles).
        if (pos + 1 < m_text.size() && m_text[pos] == u'm' && (m_text[pos + 1].isSpace() || m_text[pos + 1] == u':'))
            m_edits.append({pos, 1, QStringLiteral("M")});
        const qsizetype open = m_text.indexOf(u'"', pos);
        if (open < 0)
            return;
        // Numbers written without their leading zero (".25").
        for (qsizetype i = m_text.indexOf(u':', pos); i >= 0 && i + 1 < open; ++i) {
            if (m_text[i + 1] == u'.' && QStringView(u"(,[|-+ ").contains(m_text[i]))
                m_edits.append({i + 1, 0, QStringLiteral("0")});
        }
        const qsizetype close = m_text.indexOf(u'"', open + 1);
        if (close >= 0)
            namesFrom(close + 1);
    }

    void namesAfterColon()
    {
        const qsizetype colon = m_text.indexOf(u':');
        if (colon >= 0)
            namesFrom(colon + 1);
    }

    // Every name in a list separated by blanks or commas, up to a ";".
    void namesFrom(qsizetype pos)
    {
        while (pos < m_text.size() && m_text[pos] != u';') {
            if (isNameChar(m_text[pos]))
                pos = fixName(pos);
            else
                ++pos;
        }
    }

    // VAL_ <id> <signal> (<key> "<text>")* ;  Environment-variable tables have no id.
    void valueLine()
    {
        const qsizetype id = wordStart(m_text, 1);
        if (id < 0 || !m_text[id].isDigit())
            return;
        const qsizetype name = wordStart(m_text, 2);
        if (name < 0)
            return;
        qsizetype pos = fixName(name);
        while (true) {
            pos = skipSpaces(m_text, pos);
            if (pos >= m_text.size()) {
                // The final ";" is missing.
                m_edits.append({pos, 0, QStringLiteral(" ;")});
                return;
            }
            if (m_text[pos] == u';')
                return;
            if (m_text[pos] == u'"') {
                const qsizetype close = m_text.indexOf(u'"', pos + 1);
                if (close < 0)
                    return;
                pos = close + 1;
                continue;
            }
            qsizetype end = pos;
            while (end < m_text.size() && !m_text[end].isSpace() && m_text[end] != u'"')
                ++end;
            bool ok = false;
            const qint64 key = m_text.sliced(pos, end - pos).toLongLong(&ok);
            if (ok && key < 0 && key >= -0x80000000LL)
                m_edits.append({pos, end - pos, QString::number(quint32(key))});
            pos = end;
        }
    }

    QString m_prefix;
    QStringView m_text;
    QList<Edit> m_edits;
};

// Quotation marks that open or close a string; an escaped one (\") does not.
int quoteCount(QStringView line)
{
    int count = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"' && (i == 0 || line[i - 1] != u'\\'))
            ++count;
    }
    return count;
}

// Statements that the parser expects before the first message.
bool isHeaderStatement(QStringView statement)
{
    for (const char16_t* keyword : {u"VERSION", u"NS_", u"BS_", u"BU_", u"VAL_TABLE_"}) {
        if (startsWithKeyword(statement, keyword))
            return true;
    }
    return false;
}

QString unusedPrefix(QStringView text)
{
    QString prefix = QStringLiteral("cbx_");
    for (int n = 0; text.contains(prefix); ++n)
        prefix = QStringLiteral("cbx%1_").arg(n);
    return prefix;
}

} // namespace

DbcParserText parserTextFor(QStringView original)
{
    DbcParserText result;
    result.renamePrefix = unusedPrefix(original);
    StatementRewriter rewriter(result.renamePrefix);
    QString header;
    QString messages;
    QString trailer;
    messages.reserve(original.size());
    bool seenMessage = false;
    bool inNewSymbols = false;
    QList<QStringView> pending; // the lines of a comment whose string is still open
    int openQuotes = 0;

    const auto emitStatement = [&](QStringView statement) {
        const QStringView trimmed = statement.trimmed();
        if (trimmed.isEmpty()) {
            (seenMessage ? trailer : header) += QLatin1Char('\n');
            return;
        }
        const bool indented = statement.front().isSpace();
        const bool messageLine = trimmed.startsWith(u"BO_ ");
        seenMessage = seenMessage || messageLine;
        // The symbol list under NS_ is indented, like the signal lines of a message.
        if (!indented)
            inNewSymbols = startsWithKeyword(trimmed, u"NS_");
        QString* out = &trailer;
        if (messageLine || (seenMessage && trimmed.startsWith(u"SG_ ")))
            out = &messages;
        else if (inNewSymbols || isHeaderStatement(trimmed))
            out = &header;
        if (messageLine)
            *out += QLatin1Char('\n');
        rewriter.rewriteInto(statement, *out, &result.renamed);
        *out += QLatin1Char('\n');
    };

    // Only comments are joined: a stray quotation mark elsewhere must not swallow the
    // lines after it. A comment still open at the end is left as it was.
    forEachDbcLine(original, [&](QStringView line) {
        const int quotes = quoteCount(line);
        if (!pending.isEmpty()) {
            pending.append(line);
            openQuotes += quotes;
            if (openQuotes % 2 == 0) {
                QString joined = pending.first().toString();
                for (qsizetype i = 1; i < pending.size(); ++i)
                    joined += kLineBreakMark + pending[i].toString();
                emitStatement(joined);
                pending.clear();
                result.joined = true;
            }
            return;
        }
        if (quotes % 2 && line.trimmed().startsWith(u"CM_")) {
            pending.append(line);
            openQuotes = quotes;
            return;
        }
        emitStatement(line);
    });
    for (QStringView line : std::as_const(pending))
        emitStatement(line);
    result.text = header + messages + QLatin1Char('\n') + trailer;
    return result;
}

void restoreOriginal(const DbcParserText& prepared, QCanMessageDescription& message)
{
    const QString& prefix = prepared.renamePrefix;
    const auto restore = [&](QString text) {
        if (prepared.renamed)
            text.remove(prefix);
        if (prepared.joined)
            text.replace(kLineBreakMark, QLatin1Char('\n'));
        return text;
    };
    message.setName(restore(message.name()));
    message.setTransmitter(restore(message.transmitter()));
    message.setComment(restore(message.comment()));
    QList<QCanSignalDescription> signalList = message.signalDescriptions();
    for (QCanSignalDescription& signal : signalList) {
        signal.setName(restore(signal.name()));
        signal.setReceiver(restore(signal.receiver()));
        signal.setComment(restore(signal.comment()));
        signal.setPhysicalUnit(restore(signal.physicalUnit()));
        if (prepared.renamed && !signal.multiplexSignals().isEmpty()) {
            QCanSignalDescription::MultiplexSignalValues switches;
            const auto values = signal.multiplexSignals();
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                switches.insert(restore(it.key()), it.value());
            signal.setMultiplexSignals(switches);
        }
    }
    message.setSignalDescriptions(signalList);
}

void restoreOriginal(const DbcParserText& prepared, QCanDbcFileParser::MessageValueDescriptions& tables)
{
    for (auto& signalTables : tables) {
        QCanDbcFileParser::SignalValueDescriptions restored;
        for (auto it = signalTables.cbegin(); it != signalTables.cend(); ++it) {
            QCanDbcFileParser::ValueDescriptions table = it.value();
            if (prepared.joined) {
                for (QString& text : table)
                    text.replace(kLineBreakMark, QLatin1Char('\n'));
            }
            QString name = it.key();
            restored.insert(prepared.renamed ? name.remove(prepared.renamePrefix) : name, table);
        }
        signalTables = restored;
    }
}
