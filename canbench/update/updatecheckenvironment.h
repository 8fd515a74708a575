#pragma once
// Everything the update check reaches outside its own object: the fixed addresses, the
// requests' time-out, which published manifests it trusts and the updater's path, and the
// actions that leave the process (starting the updater, quitting, opening a page). Defaults
// are the real ones; tests replace them.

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
    std::function<bool(const QString& program, const QString& workingDirectory)> startDetached;
    std::function<void()> quit;
    std::function<void(const QUrl&)> openUrl;

    static UpdateCheckEnvironment defaults();
};
