#pragma once
// Where the workbench finds its files.
//
// A folder installation holds everything in one folder and the program is started in it, so
// every path stays relative to the working directory, as it always was. A system
// installation, as a package makes it, has the program in a "bin" folder with
// "share/canbench" beside it: read-only data (pictures, translations, the manifest template)
// comes from there, and what the programs write (the local manifest, the update-log page)
// lives in the user's data folder. The manifest template marks a system installation; it has
// a name of its own, so a folder installation in ~/.local/bin is not taken for one when the
// user's data folder ~/.local/share/canbench exists.

#include <QLatin1StringView>
#include <QString>

inline constexpr QLatin1StringView kManifestTemplateName{"license2.vex.template"};

class InstallLayout {
public:
    // The folder installation.
    InstallLayout() = default;
    // The layout of the program whose executable is in programDir; userDataDir is where a
    // system installation keeps the user's files.
    static InstallLayout forProgram(const QString& programDir, const QString& userDataDir);
    // The running program's layout, with the user's data folder of this platform.
    static InstallLayout current();

    bool isSystem() const { return !m_dataDir.isEmpty(); }
    // A read-only file of the installation, and a file that the programs write: name itself
    // (relative to the working directory) in a folder installation.
    QString dataFile(const QString& name) const;
    QString userFile(const QString& name) const;
    QString manifestTemplate() const { return dataFile(kManifestTemplateName); }
    QString translationsDir() const { return dataFile(QStringLiteral("translations")); }

private:
    QString m_dataDir;
    QString m_userDir;
};
