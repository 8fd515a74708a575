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

// A system installation's local manifest is the user's copy of the template that the package
// installed: made at the first start, in a folder created for it, and taken again when the
// package brings another version. Then the template's keys replace the copy's and every other
// key (learned addresses, the newest publication accepted) stays, as an install over a folder
// installation keeps them. False when the template cannot be read or the copy not written.
bool adoptTemplate(const QString& templatePath, const QString& localPath);

} // namespace manifest
