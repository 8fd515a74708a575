#pragma once
// The update check run at every start of the workbench: reads the local manifest, asks the
// update servers for the published one and its signature (falling back to the server-URL
// document), takes it only as the build's trust allows, reports in the owner's version label
// and offers the updater when the versions differ (in a packaged installation it names the
// system's package manager instead).
//
// In main, right after the main window:
//     auto* check = new VexUpdateCheck(&window, [&window](const QString& text) { window.setVersionText(text); });
//     window.setAboutText(check->aboutText());

#include "canbench/update/updatecheckenvironment.h"
#include "common/manifest/fetcher.h"
#include "common/manifest/publication.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;
class UpdateDialog;

using VersionTextSink = std::function<void(const QString&)>;

class VexUpdateCheck : public QObject {
    Q_OBJECT

public:
    // Starts the check at once. ownerWindow becomes the parent of this object, the dialog
    // and the message boxes; setVersionText is the owner's version label.
    VexUpdateCheck(QWidget* ownerWindow, VersionTextSink setVersionText,
                   UpdateCheckEnvironment environment = UpdateCheckEnvironment::defaults());

    QString aboutText() const;

private:
    void start();
    void requestPublishedManifest(const QString& address);
    void takePublication(const manifest::Publication& publication);
    void tryNextAddress();
    void takeServerUrlDocument(const QByteArray& body);
    void saveAndOpenLog(const QByteArray& body);
    void showUpdateDialog(const QString& newVersion);
    void requestLog();
    void startUpgrader();

    QWidget* m_ownerWindow;
    VersionTextSink m_setVersionText;
    UpdateCheckEnvironment m_environment;
    manifest::Fetcher m_fetcher;
    QJsonObject m_manifest;
    QString m_version;
    QString m_author;
    QString m_toolName;
    QJsonArray m_urls;
    QJsonArray m_serverUrls;
    QString m_logLink;
    int m_urlIndex = 0;
    UpdateDialog* m_dialog = nullptr;
};
