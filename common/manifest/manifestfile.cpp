#include "common/manifest/manifestfile.h"

#include "common/manifest/manifest.h"
#include "common/manifest/manifestkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace manifest {

std::optional<QJsonObject> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decode(file.readAll());
}

bool writeWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool writeFile(const QString& path, const QJsonObject& object)
{
    return writeWholeFile(path, encode(object));
}

bool adoptTemplate(const QString& templatePath, const QString& localPath)
{
    const QJsonObject source = readFile(templatePath).value_or(QJsonObject());
    if (source.isEmpty())
        return false;
    QJsonObject local = readFile(localPath).value_or(QJsonObject());
    if (!local.isEmpty() && local.value(keys::kVersion) == source.value(keys::kVersion))
        return true;
    for (auto it = source.begin(); it != source.end(); ++it)
        local.insert(it.key(), it.value());
    return QDir().mkpath(QFileInfo(localPath).absolutePath()) && writeFile(localPath, local);
}

} // namespace manifest
