#pragma once
// The byte form of the manifests: the UTF-8 text of one JSON object, each byte shifted by
// an amount that depends on its position. Both programs must use exactly this arithmetic.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace manifest {

inline constexpr quint8 kKey = 197;

QByteArray scramble(const QByteArray& plain);
QByteArray descramble(const QByteArray& stored);

// Indented JSON (the writer's sorted key order), scrambled.
QByteArray encode(const QJsonObject& object);

// An empty object when the descrambled text is not one JSON object.
QJsonObject decode(const QByteArray& stored);

// object[key], where the key is text read from a manifest. A null key (the text of a
// missing or non-string value) is looked up as "": Qt 6.8 crashes looking a null key up in
// an object with a key that came with an escape its parser let through ("\e").
QJsonValue valueAt(const QJsonObject& object, const QString& key);

// The text of array[index]; an index past the end or a value that is not a string gives "".
QString textAt(const QJsonArray& array, qsizetype index);

} // namespace manifest
