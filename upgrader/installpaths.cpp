#include "upgrader/installpaths.h"

#include <QStringList>

namespace {

// The parts that follow the leading empty part and the top folder. An empty part before
// the last one is a doubled slash ("/top//dir/file") and is dropped; an empty last part
// stays, so a path that ends in a slash still names no file.
QStringList localParts(const QString& serverPath)
{
    QStringList parts = serverPath.split(QLatin1Char('/')).mid(2);
    for (qsizetype i = parts.size() - 2; i >= 0; --i) {
        if (parts[i].isEmpty())
            parts.removeAt(i);
    }
    return parts;
}

} // namespace

QString joinedLocalPath(const QString& baseDir, const QString& serverPath)
{
    QString path = baseDir;
    for (const QString& part : localParts(serverPath))
        path += QLatin1Char('/') + part;
    return path;
}

std::optional<QString> localFilePath(const QString& baseDir, const QString& serverPath)
{
    const QStringList parts = localParts(serverPath);
    if (parts.isEmpty())
        return std::nullopt;
    for (const QString& part : parts) {
        if (!isPlainName(part))
            return std::nullopt;
    }
    return joinedLocalPath(baseDir, serverPath);
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'));
}
