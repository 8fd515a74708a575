#include "common/manifest/manifest.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <array>

namespace manifest {
namespace {

// K * (K + i) mod 256 depends only on i mod 256, so one table covers every position.
const std::array<quint8, 256>& offsets()
{
    static const std::array<quint8, 256> table = [] {
        std::array<quint8, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<quint8>((kKey * (kKey + i)) & 0xFF);
        return t;
    }();
    return table;
}

QByteArray shifted(const QByteArray& in, int sign)
{
    const auto& table = offsets();
    QByteArray out(in.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const int value = static_cast<quint8>(in[i]) + sign * table[i & 0xFF];
        out[i] = static_cast<char>(value & 0xFF);
    }
    return out;
}

} // namespace

QByteArray scramble(const QByteArray& plain)
{
    return shifted(plain, +1);
}

QByteArray descramble(const QByteArray& stored)
{
    return shifted(stored, -1);
}

QByteArray encode(const QJsonObject& object)
{
    return scramble(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QJsonObject decode(const QByteArray& stored)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(descramble(stored), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object();
}

QJsonValue valueAt(const QJsonObject& object, const QString& key)
{
    return object.value(key.isNull() ? QStringLiteral("") : key);
}

QString textAt(const QJsonArray& array, qsizetype index)
{
    if (index < 0 || index >= array.size())
        return {};
    return array.at(index).toString();
}

} // namespace manifest
