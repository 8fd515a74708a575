#pragma once
// The updater's window: reads the local manifest, checks the published one, and on "更新"
// downloads every listed file whose local copy differs, verifies it by MD5 and installs it,
// then records the new version.

#include "common/manifest/manifestkeys.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QString>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // checking: asking for the published manifest; ready: "更新" enabled; installing;
    // done: "完成" enabled; stopped: only "取消" is left.
    enum class State { Checking, Ready, Installing, Done, Stopped };
    Q_ENUM(State)

    // transferTimeout: how long a request may go without data before it counts as failed.
    explicit MainWindow(QWidget* parent = nullptr,
                        std::chrono::milliseconds transferTimeout = manifest::TransferTimeout);
    ~MainWindow() override;

    State state() const { return m_state; }

signals:
    void stateChanged(MainWindow::State state);

private slots:
    void onRecvFromHttp(QNetworkReply* reply);
    void on_btn_update_clicked();
    void on_btn_finished_clicked();
    void on_btn_cancel_clicked();

private:
    enum class RequestKind { PublishedManifest = 1, FileDownload = 2 };

    bool readLocalManifest();
    void removeOldUpgraders();
    void takePublishedManifest(const QByteArray& body);
    bool checkTool();
    void nextFile();
    bool fileIsCurrent(const QString& serverPath);
    bool saveFile(const QByteArray& body);
    void fileFailed();
    QNetworkReply* requestFile();
    void finish();
    void writeLocalManifest();
    void showFileProgress(qint64 received, qint64 total);
    void stop(const QString& headline);
    void setState(State state);
    void log(const QString& line);
    QString baseDir() const;
    QString manifestPath() const;
    QJsonObject toolEntry() const;
    QJsonObject currentRecord() const;

    const QString m_parentManifestPath;
    const QString m_localManifestPath;
    const QString m_ownName;
    std::unique_ptr<Ui::MainWindow> m_form;
    QNetworkAccessManager* m_network;
    QJsonObject m_localManifest;
    QJsonObject m_publishedManifest;
    QJsonArray m_serverUrls;
    int m_serverIndex = 0;
    RequestKind m_requestKind = RequestKind::PublishedManifest;
    QJsonArray m_updateFiles;
    QJsonArray m_fileUrls;
    int m_fileServerIndex = 0;
    int m_fileIndex = -1;
    bool m_inParentDir = false;
    State m_state = State::Checking;
};
