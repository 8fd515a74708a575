#pragma once
// Names shared by the workbench and the updater: manifest files, keys and the updater's file,
// and how long their requests may wait.

#include <QLatin1StringView>
#include <QString>

#include <chrono>

namespace manifest {

// The local manifest beside the workbench; the updater in "install" looks one level up first.
inline constexpr QLatin1StringView LocalFileName{"license2.vex"};
inline constexpr QLatin1StringView PublishedSuffix{"/server2.vex"};
inline constexpr QLatin1StringView UpdateLogSuffix{"/updateLogs.html"};
inline constexpr QLatin1StringView UpgraderFolder{"install"};

// A request that moves no data for this long is aborted and counts as a failed fetch, so a
// server that accepts the connection and never answers cannot stall the failover.
inline constexpr std::chrono::milliseconds TransferTimeout{std::chrono::seconds(15)};

namespace keys {
inline constexpr QLatin1StringView Version{"version"};
inline constexpr QLatin1StringView Author{"author"};
inline constexpr QLatin1StringView ToolName{"toolName"};
inline constexpr QLatin1StringView ToolNames{"toolNames"};
inline constexpr QLatin1StringView Urls{"urls"};
inline constexpr QLatin1StringView LogLink{"logLink"};
inline constexpr QLatin1StringView UpgraderName{"upgraderName"};
inline constexpr QLatin1StringView UpdateFiles{"updateFiles"};
inline constexpr QLatin1StringView FilePath{"filePath"};
inline constexpr QLatin1StringView FileMd5{"fileMD5"};
} // namespace keys

// A program's file name on this platform: "Upgraderv3" becomes "Upgraderv3.exe" on Windows.
inline QString executableName(QLatin1StringView stem)
{
#ifdef Q_OS_WIN
    return QString(stem) + QLatin1StringView(".exe");
#else
    return QString(stem);
#endif
}

inline QString upgraderFileName()
{
    return executableName(QLatin1StringView("Upgraderv3"));
}

// Where the updater lives below the workbench's directory baseDir ("." or "..").
inline QString upgraderPath(const QString& baseDir)
{
    return baseDir + QLatin1Char('/') + UpgraderFolder + QLatin1Char('/') + upgraderFileName();
}

} // namespace manifest
