#pragma once
// Names shared by the workbench and the updater: manifest files, keys and the updater's file,
// and how long their requests may wait.

#include <QLatin1StringView>
#include <QString>

#include <chrono>

namespace manifest {

// The local manifest beside the workbench; the updater in "install" looks one level up first.
inline constexpr QLatin1StringView kLocalFileName{"license2.vex"};
inline constexpr QLatin1StringView kPublishedSuffix{"/server2.vex"};
// The publisher's signature over the published manifest is served beside it.
inline constexpr QLatin1StringView kSignatureSuffix{".sig"};
inline constexpr QLatin1StringView kUpdateLogSuffix{"/updateLogs.html"};
inline constexpr QLatin1StringView kUpgraderFolder{"install"};

// A request that moves no data for this long is aborted and counts as a failed fetch, so a
// server that accepts the connection and never answers cannot stall the failover.
inline constexpr std::chrono::milliseconds kTransferTimeout{std::chrono::seconds(15)};

namespace keys {
inline constexpr QLatin1StringView kVersion{"version"};
inline constexpr QLatin1StringView kAuthor{"author"};
inline constexpr QLatin1StringView kToolName{"toolName"};
inline constexpr QLatin1StringView kToolNames{"toolNames"};
inline constexpr QLatin1StringView kUrls{"urls"};
inline constexpr QLatin1StringView kLogLink{"logLink"};
inline constexpr QLatin1StringView kUpgraderName{"upgraderName"};
inline constexpr QLatin1StringView kUpdateFiles{"updateFiles"};
inline constexpr QLatin1StringView kFilePath{"filePath"};
inline constexpr QLatin1StringView kFileMd5{"fileMD5"};
// Additions that readers without signatures ignore: in the published manifest the time it
// was published and the time after which it must no longer be trusted, in a file record its
// SHA-256; in the local manifest the newest publication time accepted.
inline constexpr QLatin1StringView kPublishedAt{"publishedAt"};
inline constexpr QLatin1StringView kExpiresAt{"expiresAt"};
inline constexpr QLatin1StringView kFileSha256{"fileSHA256"};
inline constexpr QLatin1StringView kNewestPublishedAt{"newestPublishedAt"};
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
    return baseDir + QLatin1Char('/') + kUpgraderFolder + QLatin1Char('/') + upgraderFileName();
}

} // namespace manifest
