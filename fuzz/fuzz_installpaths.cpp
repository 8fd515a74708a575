// The updater's file records: "filePath" and "fileMD5" of any type and content, up to the
// choice of the local path it reads and the target it writes.

#include "fuzzcheck.h"

#include "common/manifest/manifestkeys.h"
#include "upgrader/installpaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject recordOf(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject())
        return document.object();
    // Not JSON: the first line is the path, the rest the digest.
    const qsizetype newline = bytes.indexOf('\n');
    QJsonObject record;
    record.insert(manifest::keys::kFilePath, QString::fromUtf8(bytes.left(newline < 0 ? bytes.size() : newline)));
    if (newline >= 0)
        record.insert(manifest::keys::kFileMd5, QString::fromUtf8(bytes.mid(newline + 1)));
    return record;
}

void checkChoice(const QString& baseDir, const QString& serverPath)
{
    const QString localPath = joinedLocalPath(baseDir, serverPath);
    FUZZ_CHECK(localPath.startsWith(baseDir));
    const std::optional<QString> target = localFilePath(baseDir, serverPath);
    if (!target)
        return;
    // A chosen target is the same path as the one checked, lies strictly below the base
    // directory and means the same after cleaning: nothing can lead it elsewhere.
    FUZZ_CHECK(*target == localPath);
    FUZZ_CHECK(target->startsWith(baseDir + QLatin1Char('/')));
    FUZZ_CHECK(target->size() > baseDir.size() + 1);
    const QString relative = target->mid(baseDir.size() + 1);
    FUZZ_CHECK(QDir::cleanPath(relative) == relative);
    FUZZ_CHECK(!relative.contains(QLatin1Char('\\')) && !relative.contains(QLatin1Char(':')));
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString& part : parts)
        FUZZ_CHECK(isPlainName(part));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonObject record = recordOf(bytes);
    const QString serverPath = record.value(manifest::keys::kFilePath).toString();
    const QString digest = record.value(manifest::keys::kFileMd5).toString();
    for (const QString& baseDir : {QStringLiteral("."), QStringLiteral("..")})
        checkChoice(baseDir, serverPath);
    // The digest is compared as text with a lowercase MD5: only 32 lowercase hex digits
    // can ever match.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    if (md5 == digest)
        FUZZ_CHECK(digest.size() == 32);
    return 0;
}
