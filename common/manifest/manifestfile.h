#pragma once
// Reading and writing manifests and other whole files on disk.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace manifest {

// Nothing when the file is missing or cannot be opened; otherwise the decoded object,
// which is empty when the content does not parse.
std::optional<QJsonObject> readFile(const QString& path);

// Writes through a temporary file that replaces the target only once complete, so an
// interrupted write leaves the old content. False (and the file unchanged) on failure.
bool writeWholeFile(const QString& path, const QByteArray& bytes);

bool writeFile(const QString& path, const QJsonObject& object);

} // namespace manifest
