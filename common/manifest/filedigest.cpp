#include "common/manifest/filedigest.h"

#include "common/manifest/manifestkeys.h"

#include <QCryptographicHash>

namespace manifest {
namespace {

QString hexDigest(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

} // namespace

QString md5Hex(const QByteArray& bytes)
{
    return hexDigest(bytes, QCryptographicHash::Md5);
}

QString sha256Hex(const QByteArray& bytes)
{
    return hexDigest(bytes, QCryptographicHash::Sha256);
}

FileCheck checkFile(const QByteArray& bytes, const QJsonObject& record)
{
    if (md5Hex(bytes) != record.value(keys::kFileMd5).toString())
        return FileCheck::Md5Differs;
    if (record.contains(keys::kFileSha256) && sha256Hex(bytes) != record.value(keys::kFileSha256).toString())
        return FileCheck::Sha256Differs;
    return FileCheck::Matches;
}

QJsonObject fileRecord(const QString& serverPath, const QByteArray& bytes)
{
    return {{keys::kFilePath, serverPath}, {keys::kFileMd5, md5Hex(bytes)}, {keys::kFileSha256, sha256Hex(bytes)}};
}

} // namespace manifest
