#pragma once
// Where published files land. A server path is "/top/relative/path": the leading empty part
// and the top folder are dropped and the rest is placed below the base directory. Doubled
// slashes inside the relative path count as one.

#include <QString>

#include <optional>

// baseDir + "/" + the parts after the top folder, unchecked; for logging and comparing.
QString joinedLocalPath(const QString& baseDir, const QString& serverPath);

// The same path, or nothing when the server path could point anywhere but to a file below
// baseDir: no part after the top folder, a "." or ".." part, an empty last part (a
// folder), a backslash or a drive colon.
std::optional<QString> localFilePath(const QString& baseDir, const QString& serverPath);

// A name that stays in its folder: not empty, not "." or "..", no separator or colon.
bool isPlainName(const QString& name);
