#pragma once
// The published manifest for a folder of files, as the publishing tool writes it: every file
// below the folder, in the order of their paths, each under the folder's own name as top
// folder ("/canbench-1.2.0/install/Upgraderv3") with its MD5 and SHA-256; the tool's
// version and author; the download addresses; the publication time and expiry.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct PublicationSettings {
    QString folder;
    QString toolName;
    QString version;
    QString author;
    // Base addresses under which the folder is served, tried in order.
    QStringList fileUrls;
    QDateTime publishedAt;
    QDateTime expiresAt;
};

// Nothing, with error set, when the settings are incomplete, the folder cannot be read or a
// file name is one the updater would refuse to install.
std::optional<QJsonObject> folderPublication(const PublicationSettings& settings, QString* error);
