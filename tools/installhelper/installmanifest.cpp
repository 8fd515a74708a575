#include "tools/installhelper/installmanifest.h"

#include "common/manifest/manifestkeys.h"

#include <QJsonArray>

QJsonObject installManifest(const QJsonObject& existing, const InstallManifestSettings& settings)
{
    QJsonObject object = existing;
    object.insert(manifest::keys::Version, settings.version);
    object.insert(manifest::keys::Author, settings.author);
    object.insert(manifest::keys::ToolName, settings.toolName);
    object.insert(manifest::keys::Urls, QJsonArray::fromStringList(settings.urls));
    return object;
}
