#include "upgrader/installpaths.h"

#include <QStringList>

namespace {

// The parts that follow the leading empty part and the top folder.
QStringList localParts(const QString& serverPath)
{
    return serverPath.split(QLatin1Char('/')).mid(2);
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
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1Char(':'));
}
