#pragma once
// The digests of a published file. A file record always gives "fileMD5"; a signed
// publication also gives "fileSHA256", because crafted files with a chosen MD5 are cheap to
// make and a SHA-256 is not.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace manifest {

// Lowercase hexadecimal, as the records hold them.
QString md5Hex(const QByteArray& bytes);
QString sha256Hex(const QByteArray& bytes);

enum class FileCheck { Matches, Md5Differs, Sha256Differs };

// The MD5 must match; the SHA-256 too when the record has that key, whatever its value.
// Both compare as text, so digests in capitals never match.
FileCheck checkFile(const QByteArray& bytes, const QJsonObject& record);

// The record that publishes bytes at serverPath, with both digests.
QJsonObject fileRecord(const QString& serverPath, const QByteArray& bytes);

} // namespace manifest
