#pragma once
// Everything the update check reaches outside its own object: the fixed addresses, the
// requests' time-out, which published manifests it trusts, where its files are and the
// updater's path, and the actions that leave the process (starting the updater, quitting,
// opening a page). Defaults are the real ones, for the installation the program runs in;
// tests replace them.

#include "common/manifest/manifestkeys.h"
#include "common/manifest/publication.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

struct UpdateCheckEnvironment {
    QUrl serverUrlDocument;
    QString defaultLogLink;
    std::chrono::milliseconds transferTimeout = manifest::kTransferTimeout;
    manifest::UpdateTrust trust;
    QString upgraderPath;
    // The local manifest and the saved update-log page. A system installation's manifest is
    // the user's copy of its template, taken first (no template in a folder installation).
    QString localManifestPath{manifest::kLocalFileName};
    QString localLogPath = QStringLiteral("updateLogs.html");
    QString manifestTemplatePath;
    // A packaged installation's files belong to the system's package manager: a new version
    // is announced and left to it, and the updater is never started.
    bool packageManaged = false;
    std::function<bool(const QString& program, const QString& workingDirectory)> startDetached;
    std::function<void()> quit;
    std::function<void(const QUrl&)> openUrl;

    static UpdateCheckEnvironment defaults();
};
