#include "tools/installhelper/installmanifest.h"

#include "common/manifest/manifestkeys.h"

#include <QJsonArray>

QJsonObject installManifest(const QJsonObject& existing, const InstallManifestSettings& settings)
{
    QJsonObject object = existing;
    object.insert(manifest::keys::kVersion, settings.version);
    object.insert(manifest::keys::kAuthor, settings.author);
    object.insert(manifest::keys::kToolName, settings.toolName);
    object.insert(manifest::keys::kUrls, QJsonArray::fromStringList(settings.urls));
    return object;
}
