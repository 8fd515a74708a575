#pragma once
// What the DBC parser does not deliver, read straight from the file's text: the attribute
// values assigned to messages and signals ("BA_ " lines), the value lists of enumerated
// message attributes and attribute defaults ("BA_DEF_ BO_", "BA_DEF_DEF_"), the extended
// multiplexing ("SG_MUL_VAL_", whose ranges the parser loses in files that mix it with
// simple multiplexing), and the order in which each message lists its signals ("SG_ ").

#include "canbench/dbc/multiplexing.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

struct DbcAttributeAssignment {
    quint32 messageId = 0; // masked with 0x1FFFFFFF like the parser's unique ids
    QString signalName;    // empty for a message attribute
    QString name;
    QString value; // the text as written, less its final character (the ";")
};

struct DbcMultiplexLine {
    quint32 messageId = 0; // masked like the parser's unique ids
    QString signalName;
    MultiplexCondition condition;
};

struct DbcTextFacts {
    QList<DbcAttributeAssignment> attributes; // in file order: later ones win
    QHash<quint32, QStringList> signalOrder;  // message id -> signal names as listed
    QList<DbcMultiplexLine> multiplexLines;   // in file order: later ones win
    QHash<QString, QStringList> enumValues;   // message attribute -> its values, by index
    QHash<QString, QString> attributeDefaults; // attribute -> default, without quotes
};

DbcTextFacts scanDbcText(QStringView text);

// Calls lineHandler(QStringView line) for every line of text, split at LF or CR LF.
template <typename Handler>
void forEachDbcLine(QStringView text, Handler lineHandler)
{
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start <= size) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = size;
        qsizetype lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == u'\r')
            --lineEnd;
        lineHandler(text.sliced(start, lineEnd - start));
        start = end + 1;
    }
}
