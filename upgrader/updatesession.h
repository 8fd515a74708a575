#pragma once
// One run of the updater, without widgets: reads the local manifest, fetches the published
// one with its signature and accepts it only as the build's trust allows, and on install()
// downloads every listed file whose local copy differs, verifies it by its digests and
// installs it, then records the new version. The window and the unattended mode both drive
// it and show what it reports.

#include "common/manifest/fetcher.h"
#include "common/manifest/manifestkeys.h"
#include "common/manifest/publication.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>

class UpdateSession : public QObject {
    Q_OBJECT

public:
    // checking: asking for the published manifest; ready: install() may be called;
    // installing; done; stopped: nothing more happens.
    enum class State { Checking, Ready, Installing, Done, Stopped };
    Q_ENUM(State)

    // transferTimeout: how long a request may go without data before it counts as failed;
    // trust: which published manifests may be acted on.
    explicit UpdateSession(QObject* parent = nullptr,
                           std::chrono::milliseconds transferTimeout = manifest::kTransferTimeout,
                           manifest::UpdateTrust trust = manifest::UpdateTrust::builtIn());

    // Reads the local manifest and asks for the published one; without a local manifest
    // the session stops at once.
    void start();
    // From Ready: installs every file that differs.
    void install();

    State state() const { return m_state; }

signals:
    void logLine(const QString& line);
    void headlineChanged(const QString& headline);
    void manifestFound(const QString& path);
    // number counts from 1.
    void checkingFile(int number, int count);
    void downloadStarted();
    void downloadProgress(qint64 received, qint64 total);
    void stateChanged(UpdateSession::State state);

private:
    bool readLocalManifest();
    void removeOldUpgraders();
    void requestPublishedManifest();
    void takePublication(const manifest::Publication& publication);
    void reportRefusal(const manifest::Publication& publication);
    void recordPublication(const manifest::Publication& publication);
    bool checkTool();
    void nextFile();
    bool fileIsCurrent(const QString& serverPath);
    void takeFile(const QByteArray& body);
    bool saveFile(const QByteArray& body);
    void fileFailed();
    void requestFile();
    void finish();
    void writeLocalManifest();
    void stop(const QString& headline);
    void setState(State state);
    QString baseDir() const;
    QString manifestPath() const;
    QJsonObject toolEntry() const;
    QJsonObject currentRecord() const;

    const QString m_parentManifestPath;
    const QString m_localManifestPath;
    const QString m_ownName;
    manifest::Fetcher m_fetcher;
    const manifest::UpdateTrust m_trust;
    QJsonObject m_localManifest;
    QJsonObject m_publishedManifest;
    QJsonArray m_serverUrls;
    int m_serverIndex = 0;
    // Why the last refused manifest was refused; the headline when no address gives one.
    QString m_lastRefusal;
    QJsonArray m_updateFiles;
    QJsonArray m_fileUrls;
    int m_fileServerIndex = 0;
    int m_fileIndex = -1;
    bool m_inParentDir = false;
    State m_state = State::Checking;
};
