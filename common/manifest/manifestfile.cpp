#include "common/manifest/manifestfile.h"

#include "common/manifest/manifest.h"

#include <QFile>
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

} // namespace manifest
