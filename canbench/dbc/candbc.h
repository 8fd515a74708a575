#pragma once
// The workbench's DBC database: messages in ascending id order, each with its signals,
// value tables and the attribute values the file assigns to it and to its signals.

#include "canbench/dbc/multiplexing.h"
#include "canbench/dbc/signalcodec.h"

#include <QCanDbcFileParser>
#include <QCanMessageDescription>
#include <QCanSignalDescription>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

struct DbcSignal {
    QCanSignalDescription description;
    QMap<QString, QString> attributes;
    SignalLayout layout; // worked out at load time for the codec, for the message's frameBytes
    // The switches that select a multiplexed signal; empty for a signal every frame carries.
    QList<MultiplexCondition> multiplexing;
};

struct DbcMessage {
    quint32 id = 0;
    QCanMessageDescription description;
    // A CAN FD message: its frame format attribute ("VFrameFormat") says so, or it is longer
    // than eight bytes. Sent with the bit rate switched where its "CANFD_BRS" is 1.
    bool canFd = false;
    bool bitRateSwitch = false;
    // The length of its frames: 8 for a classic message, whatever its size, as the
    // workbench has always sent them; for a CAN FD message its size, rounded up to a
    // length a CAN FD frame can have.
    int frameBytes = kClassicFrameBytes;
    QMap<QString, DbcSignal> signalMap; // by name
    // The signal names in the order the file lists them. The parser's own
    // description.signalDescriptions() comes in hash order; rows are built from this.
    QStringList signalOrder;
    QMap<QString, QString> attributes;
};

// Whether a frame with the message's identifier is read with its signals: a classic frame
// always, a CAN FD frame only where the database has the message as a CAN FD message.
bool messageReadsFrame(const DbcMessage& message, bool canFdFrame);
// The bytes the message's signals are read from: the frame's payload (its first eight bytes
// for a classic message), zero-filled to the message's frame length. bytes holds
// kMaxFrameBytes; returns how many of them are the message's.
int messageBytes(const DbcMessage& message, const uchar* payload, int length, uchar* bytes);

struct DbcParserText;
struct DbcTextFacts;

class CanDBC : public QObject {
    Q_OBJECT

public:
    explicit CanDBC(QObject* parent = nullptr);

    // "ANSI" (the local 8-bit code page) or "Utf-8"; used by the next loadFile.
    void setEncoding(const QString& name);
    QString encoding() const { return m_encoding; }

    // Replaces the model with the file's content; on false the model is unchanged.
    bool loadFile(const QString& path);
    // The same from the file's bytes, already read.
    bool loadBytes(const QByteArray& bytes);

    // Why the last loadFile failed; empty after a success.
    QString errorString() const { return m_errorString; }
    // The parser's warnings of the last successful load: what it skipped.
    QStringList warnings() const { return m_warnings; }
    // The signals of the last successful load that are kept but never decoded or packed,
    // each with why: outside their message's frame, or without their multiplexor switch.
    QStringList skippedSignals() const { return m_skippedSignals; }

    int messageCount() const { return int(m_messages.size()); }
    const DbcMessage& message(int index) const { return m_messages[index]; }
    const QCanMessageDescription& messageDescription(int index) const { return m_messages[index].description; }
    quint32 messageId(int index) const { return m_messages[index].id; }
    // The attribute as a base-10 integer; 20 when absent or not an integer.
    int messageAttributeInt(int index, const QString& name) const;
    // 0 also for an id that is not in the model: ask containsMessage where it matters.
    int indexOfMessage(quint32 id) const;
    bool containsMessage(quint32 id) const;
    QCanDbcFileParser::SignalValueDescriptions valueDescriptions(quint32 id, bool* found) const;

private:
    bool parse(const DbcParserText& prepared);
    void rebuild(const QString& text, const DbcParserText& prepared);
    void finishMessage(DbcMessage& message, const DbcTextFacts& facts);

    QList<DbcMessage> m_messages; // ascending id, unique ids
    QCanDbcFileParser m_parser;
    QCanDbcFileParser::MessageValueDescriptions m_valueTables;
    QString m_encoding;
    QString m_errorString;
    QStringList m_warnings;
    QStringList m_skippedSignals;
};

Q_DECLARE_METATYPE(CanDBC*)
