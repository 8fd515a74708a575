#include "common/layout/installlayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString inFolder(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

} // namespace

InstallLayout InstallLayout::forProgram(const QString& programDir, const QString& userDataDir)
{
    InstallLayout layout;
    const QDir bin(programDir);
    const QString dataDir = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/canbench")));
    if (bin.dirName() == QLatin1String("bin") && QFileInfo(inFolder(dataDir, kManifestTemplateName)).isFile()) {
        layout.m_dataDir = dataDir;
        layout.m_userDir = userDataDir;
    }
    return layout;
}

// The folder is named here rather than taken from the application's name, which a
// renamed program or an organisation name would change.
InstallLayout InstallLayout::current()
{
    return forProgram(QCoreApplication::applicationDirPath(),
                      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                          + QStringLiteral("/canbench"));
}

QString InstallLayout::dataFile(const QString& name) const
{
    return inFolder(m_dataDir, name);
}

QString InstallLayout::userFile(const QString& name) const
{
    return inFolder(m_userDir, name);
}
