#include "canbench/dbc/candbc.h"

#include "canbench/dbc/dbcrewrite.h"
#include "canbench/frames/canrecords.h"
#include "dbctextscan.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <iterator>

Q_LOGGING_CATEGORY(lcDbc, "canbench.dbc")

namespace {

constexpr int kDefaultAttributeInt = 20;

// Signal names present in the message, in the file's order; any the text scan did not
// see (none in practice) follow in name order.
QStringList orderedNames(const QStringList& fileOrder, const QMap<QString, DbcSignal>& signalMap)
{
    QStringList names;
    names.reserve(signalMap.size());
    for (const QString& name : fileOrder) {
        if (signalMap.contains(name) && !names.contains(name))
            names.append(name);
    }
    if (names.size() < signalMap.size()) {
        for (auto it = signalMap.keyBegin(); it != signalMap.keyEnd(); ++it) {
            if (!names.contains(*it))
                names.append(*it);
        }
    }
    return names;
}

// An enumerated attribute's value as text: the assigned index looked up in the attribute's
// value list (a quoted text stands for itself), or the file's default when none is assigned.
QString enumAttributeText(const QMap<QString, QString>& assigned, const QString& name, const DbcTextFacts& facts)
{
    const auto found = assigned.constFind(name);
    if (found == assigned.constEnd())
        return facts.attributeDefaults.value(name);
    QString value = found->trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    bool ok = false;
    const int index = value.toInt(&ok, 10);
    const QStringList values = facts.enumValues.value(name);
    return ok && index >= 0 && index < values.size() ? values[index] : value;
}

// The shortest CAN FD frame length that holds size bytes, at least eight.
int canFdFrameBytes(int size)
{
    const int* length =
        std::lower_bound(std::begin(kFdLengths), std::end(kFdLengths), std::max(size, kClassicFrameBytes));
    return length == std::end(kFdLengths) ? kMaxFrameBytes : *length;
}

// The switches that select a signal: the file's SG_MUL_VAL_ lines where it has any, else
// what the parser made of the signal's mNN.
QList<MultiplexCondition> multiplexingOf(const QCanSignalDescription& signal, const QList<DbcMultiplexLine>& lines,
                                         bool messageHasSwitch)
{
    QList<MultiplexCondition> conditions;
    for (const DbcMultiplexLine& line : lines) {
        const auto same = std::find_if(conditions.begin(), conditions.end(), [&](const MultiplexCondition& c) {
            return c.switchName == line.condition.switchName;
        });
        if (same != conditions.end())
            *same = line.condition;
        else
            conditions.append(line.condition);
    }
    if (!conditions.isEmpty() || signal.multiplexState() == QtCanBus::MultiplexState::None
        || signal.multiplexState() == QtCanBus::MultiplexState::MultiplexorSwitch)
        return conditions;
    const QCanSignalDescription::MultiplexSignalValues values = signal.multiplexSignals();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        MultiplexCondition condition;
        // Without a switch in the message the parser leaves a name of its own here.
        if (messageHasSwitch)
            condition.switchName = it.key();
        for (const QCanSignalDescription::MultiplexValueRange& range : it.value()) {
            const quint64 low = range.minimum.toULongLong();
            const quint64 high = range.maximum.toULongLong();
            condition.ranges.append({std::min(low, high), std::max(low, high)});
        }
        conditions.append(condition);
    }
    return conditions;
}

bool hasSwitch(const DbcMessage& message)
{
    return std::any_of(message.signalMap.cbegin(), message.signalMap.cend(), [](const DbcSignal& signal) {
        const QtCanBus::MultiplexState state = signal.description.multiplexState();
        return state == QtCanBus::MultiplexState::MultiplexorSwitch
            || state == QtCanBus::MultiplexState::SwitchAndSignal;
    });
}

} // namespace

CanDBC::CanDBC(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<CanDBC*>("CanDBC*");
}

void CanDBC::setEncoding(const QString& name)
{
    m_encoding = name;
}

bool CanDBC::loadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorString = file.errorString();
        qCDebug(lcDbc) << "DBC open failed:" << path << m_errorString;
        return false;
    }
    return loadBytes(file.readAll());
}

bool CanDBC::loadBytes(const QByteArray& bytes)
{
    QString text;
    if (m_encoding == QLatin1String("ANSI")) {
        text = QString::fromLocal8Bit(bytes);
    } else if (m_encoding == QLatin1String("Utf-8")) {
        text = QString::fromUtf8(bytes);
    } else {
        m_errorString = QStringLiteral("unknown encoding \"%1\"").arg(m_encoding);
        qCDebug(lcDbc) << "DBC encoding unknown:" << m_encoding;
        return false;
    }
    // The parser reads a reordered and repaired copy; our own passes read the file's text.
    const DbcParserText prepared = parserTextFor(text);
    if (!parse(prepared))
        return false;
    rebuild(text, prepared);
    return true;
}

bool CanDBC::parse(const DbcParserText& prepared)
{
    const bool ok = m_parser.parseData(prepared.text);
    QStringList warnings = m_parser.warnings();
    if (prepared.renamed)
        warnings.replaceInStrings(prepared.renamePrefix, QString());
    for (const QString& warning : std::as_const(warnings))
        qCDebug(lcDbc) << "DBC parser warning:" << warning;
    if (!ok) {
        m_errorString = m_parser.errorString();
        qCDebug(lcDbc) << "DBC parse failed:" << m_errorString;
        return false;
    }
    m_errorString.clear();
    m_warnings = warnings;
    return true;
}

void CanDBC::rebuild(const QString& text, const DbcParserText& prepared)
{
    const DbcTextFacts facts = scanDbcText(text);
    m_valueTables = m_parser.messageValueDescriptions();
    QList<QCanMessageDescription> descriptions = m_parser.messageDescriptions();
    if (prepared.needsRestore()) {
        restoreOriginal(prepared, m_valueTables);
        for (QCanMessageDescription& description : descriptions)
            restoreOriginal(prepared, description);
    }
    QMap<quint32, DbcMessage> byId;
    for (const QCanMessageDescription& description : std::as_const(descriptions)) {
        DbcMessage message;
        message.id = quint32(description.uniqueId());
        message.description = description;
        for (const QCanSignalDescription& signal : description.signalDescriptions()) {
            DbcSignal& entry = message.signalMap[signal.name()];
            entry.description = signal;
            entry.attributes.clear();
        }
        message.signalOrder = orderedNames(facts.signalOrder.value(message.id), message.signalMap);
        byId.insert(message.id, std::move(message));
    }
    for (const DbcAttributeAssignment& assignment : facts.attributes) {
        const auto found = byId.find(assignment.messageId);
        if (found == byId.end())
            continue;
        if (assignment.signalName.isEmpty()) {
            found->attributes.insert(assignment.name, assignment.value);
            continue;
        }
        const auto signal = found->signalMap.find(assignment.signalName);
        if (signal != found->signalMap.end())
            signal->attributes.insert(assignment.name, assignment.value);
    }
    m_messages.clear();
    m_messages.reserve(byId.size());
    m_skippedSignals.clear();
    for (DbcMessage& message : byId) {
        finishMessage(message, facts);
        m_messages.append(std::move(message));
    }
}

// Frame format, signal layouts and multiplexing, once the message's attributes are known.
void CanDBC::finishMessage(DbcMessage& message, const DbcTextFacts& facts)
{
    const int size = message.description.size();
    message.canFd =
        enumAttributeText(message.attributes, QStringLiteral("VFrameFormat"), facts).endsWith(QLatin1String("CAN_FD"))
        || size > kClassicFrameBytes;
    message.bitRateSwitch = message.canFd
        && enumAttributeText(message.attributes, QStringLiteral("CANFD_BRS"), facts) == QLatin1String("1");
    message.frameBytes = message.canFd ? canFdFrameBytes(size) : kClassicFrameBytes;

    const bool messageHasSwitch = hasSwitch(message);
    QList<DbcMultiplexLine> lines;
    for (const DbcMultiplexLine& line : facts.multiplexLines) {
        if (line.messageId == message.id)
            lines.append(line);
    }
    const QString skipped = QStringLiteral("Signal %1 of message 0x%2 is skipped: %3");
    const QString messageId = QString::number(message.id, 16);
    for (const QString& name : std::as_const(message.signalOrder)) {
        DbcSignal& signal = message.signalMap[name];
        signal.layout = signalLayout(signal.description, message.frameBytes);
        QList<DbcMultiplexLine> own;
        std::copy_if(lines.cbegin(), lines.cend(), std::back_inserter(own),
                     [&](const DbcMultiplexLine& line) { return line.signalName == name; });
        signal.multiplexing = multiplexingOf(signal.description, own, messageHasSwitch);
        if (!signal.layout.usable() && signalLayout(signal.description, kMaxFrameBytes).usable())
            m_skippedSignals << skipped.arg(
                name, messageId, QStringLiteral("it lies outside the message's %1 bytes").arg(message.frameBytes));
    }
    const SignalPresence presence(message);
    for (int i = 0; i < message.signalOrder.size(); ++i) {
        const QString reason = presence.skipReason(i);
        if (!reason.isEmpty())
            m_skippedSignals << skipped.arg(message.signalOrder[i], messageId, reason);
    }
}

int CanDBC::messageAttributeInt(int index, const QString& name) const
{
    const auto found = m_messages[index].attributes.constFind(name);
    if (found == m_messages[index].attributes.constEnd())
        return kDefaultAttributeInt;
    bool ok = false;
    const int value = found->toInt(&ok, 10);
    return ok ? value : kDefaultAttributeInt;
}

bool messageReadsFrame(const DbcMessage& message, bool canFdFrame)
{
    return !canFdFrame || message.canFd;
}

int messageBytes(const DbcMessage& message, const uchar* payload, int length, uchar* bytes)
{
    const int copied = std::clamp(length, 0, message.canFd ? kMaxFrameBytes : kClassicFrameBytes);
    std::copy_n(payload, copied, bytes);
    std::fill(bytes + copied, bytes + kMaxFrameBytes, uchar(0));
    return std::max(copied, message.frameBytes);
}

int CanDBC::indexOfMessage(quint32 id) const
{
    const auto found = std::lower_bound(m_messages.cbegin(), m_messages.cend(), id,
                                        [](const DbcMessage& m, quint32 key) { return m.id < key; });
    return found != m_messages.cend() && found->id == id ? int(found - m_messages.cbegin()) : 0;
}

bool CanDBC::containsMessage(quint32 id) const
{
    const int index = indexOfMessage(id);
    return index < messageCount() && m_messages[index].id == id;
}

QCanDbcFileParser::SignalValueDescriptions CanDBC::valueDescriptions(quint32 id, bool* found) const
{
    const auto tables = m_valueTables.constFind(QtCanBus::UniqueId{id});
    if (found)
        *found = tables != m_valueTables.constEnd();
    return tables != m_valueTables.constEnd() ? *tables : QCanDbcFileParser::SignalValueDescriptions();
}
