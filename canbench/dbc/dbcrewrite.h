#pragma once
// Brings a DBC text into a form that QCanDbcFileParser accepts, without losing what the
// file says, and undoes the renames in the parser's results.
//
// - Sections are reordered: everything before the first message, then every message with
//   its signal lines, then the comment, attribute, value-table, signal-type and
//   multiplexing statements in their original order. The parser rejects a file whose
//   message section follows any of these.
// - A statement whose quoted text spans several lines is joined into one line; the line
//   breaks become kLineBreakMark and are restored in comments and value texts.
// - Names the parser refuses (one character, or a leading digit) of messages, signals and
//   nodes get renamePrefix in front, everywhere they are named.
// - Negative value-table keys are written as their unsigned 32-bit form, which is how the
//   model looks keys up.

#include <QCanDbcFileParser>
#include <QString>
#include <QStringView>

class QCanMessageDescription;

struct DbcParserText {
    QString text;
    QString renamePrefix; // never occurs in the original text
    bool renamed = false;
    bool joined = false;

    bool needsRestore() const { return renamed || joined; }
};

inline constexpr QChar kLineBreakMark = QChar(0xE000);

DbcParserText parserTextFor(QStringView original);

// Undo the renames and joins in what the parser delivered.
void restoreOriginal(const DbcParserText& prepared, QCanMessageDescription& message);
void restoreOriginal(const DbcParserText& prepared, QCanDbcFileParser::MessageValueDescriptions& tables);
