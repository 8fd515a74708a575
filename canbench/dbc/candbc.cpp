#include "canbench/dbc/candbc.h"

#include "canbench/dbc/dbcrewrite.h"
#include "dbctextscan.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>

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
            entry.layout = signalLayout(signal);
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
    for (DbcMessage& message : byId)
        m_messages.append(std::move(message));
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
