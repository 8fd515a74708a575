#pragma once
// The local manifest that an installation starts with.

#include <QJsonObject>
#include <QString>
#include <QStringList>

struct InstallManifestSettings {
    QString version;
    QString author;
    QString toolName;
    QStringList urls;
};

// The installed files are this version by this author, so those keys and the tool's name and
// addresses are set; every other key of an existing manifest (the update log address, the
// updater's name, keys of other tools) is kept, as both programs keep what they read.
QJsonObject installManifest(const QJsonObject& existing, const InstallManifestSettings& settings);
