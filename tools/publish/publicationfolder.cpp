#include "tools/publish/publicationfolder.h"

#include "common/manifest/filedigest.h"
#include "common/manifest/manifestkeys.h"
#include "common/manifest/publication.h"
#include "upgrader/installpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>

namespace keys = manifest::keys;

namespace {

std::optional<QJsonObject> failed(QString* error, const QString& message)
{
    *error = message;
    return std::nullopt;
}

} // namespace

std::optional<QJsonObject> folderPublication(const PublicationSettings& settings, QString* error)
{
    if (settings.toolName.isEmpty() || settings.version.isEmpty())
        return failed(error, QStringLiteral("the tool name and the version are required"));
    if (settings.fileUrls.isEmpty())
        return failed(error, QStringLiteral("at least one download address is required"));
    if (!settings.publishedAt.isValid() || !settings.expiresAt.isValid() || settings.expiresAt <= settings.publishedAt)
        return failed(error, QStringLiteral("the expiry must come after the publication time"));
    // Absolute, so that "." is named by its own name.
    const QDir folder(QDir(settings.folder).absolutePath());
    const QString top = folder.dirName();
    if (settings.folder.isEmpty() || !folder.exists() || !isPlainName(top))
        return failed(error, QStringLiteral("not a folder to publish: ") + settings.folder);

    QStringList relativePaths;
    QDirIterator it(folder.absolutePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        relativePaths.append(folder.relativeFilePath(it.next()));
    relativePaths.sort();

    QJsonArray updateFiles;
    for (const QString& relativePath : relativePaths) {
        const QString serverPath = QLatin1Char('/') + top + QLatin1Char('/') + relativePath;
        if (!localFilePath(QStringLiteral("."), serverPath))
            return failed(error, QStringLiteral("the updater would refuse this file name: ") + relativePath);
        QFile file(folder.filePath(relativePath));
        if (!file.open(QIODevice::ReadOnly))
            return failed(error, QStringLiteral("cannot read ") + file.fileName());
        updateFiles.append(manifest::fileRecord(serverPath, file.readAll()));
    }

    const QJsonObject entry{
        {keys::kVersion, settings.version}, {keys::kAuthor, settings.author}, {keys::kUpdateFiles, updateFiles}};
    return QJsonObject{{keys::kToolNames, QJsonArray{settings.toolName}},
                       {keys::kUrls, QJsonArray::fromStringList(settings.fileUrls)},
                       {settings.toolName, entry},
                       {keys::kPublishedAt, manifest::timeText(settings.publishedAt)},
                       {keys::kExpiresAt, manifest::timeText(settings.expiresAt)}};
}
