#pragma once
// Everything the update check reaches outside its own object: the fixed addresses and
// the updater's path, and the actions that leave the process (starting the updater,
// quitting, opening a page). Defaults are the real ones; tests replace them.

#include <QString>
#include <QUrl>

#include <functional>

struct UpdateCheckEnvironment {
    QUrl serverUrlDocument;
    QString defaultLogLink;
    QString upgraderPath;
    std::function<bool(const QString& program, const QString& workingDirectory)> startDetached;
    std::function<void()> quit;
    std::function<void(const QUrl&)> openUrl;

    static UpdateCheckEnvironment defaults();
};
