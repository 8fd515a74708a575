#include "upgrader/mainwindow.h"

#include "common/manifest/manifest.h"
#include "common/manifest/manifestfile.h"
#include "common/manifest/manifestkeys.h"
#include "upgrader/installpaths.h"
#include "ui_mainwindow.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_LOGGING_CATEGORY(lcUpgrader, "canbench.upgrader")

namespace keys = manifest::keys;

namespace {

QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString ratio(qint64 done, qint64 total)
{
    return QStringLiteral("%1/%2").arg(done).arg(total);
}

// done * 100 / total, truncated; nothing when that is not a percentage (a total of 0 or -1).
std::optional<int> percent(qint64 done, qint64 total)
{
    const double value = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    // Checked before truncating: converting NaN or infinity to int is undefined.
    if (!(value > -1.0 && value < 101.0))
        return std::nullopt;
    return static_cast<int>(value);
}

// Permissions travel with neither the manifest nor the download, and a new file gets the
// default ones, so a new program (an ELF binary or a script) would arrive unable to run.
// Replaced files keep their own permissions.
void makeNewProgramExecutable(const QString& path, const QByteArray& body)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    Q_UNUSED(body);
#else
    if (!body.startsWith("\x7f" "ELF") && !body.startsWith("#!"))
        return;
    QFile::Permissions permissions = QFile::permissions(path);
    if (permissions & QFile::ReadOwner)
        permissions |= QFile::ExeOwner | QFile::ExeUser;
    if (permissions & QFile::ReadGroup)
        permissions |= QFile::ExeGroup;
    if (permissions & QFile::ReadOther)
        permissions |= QFile::ExeOther;
    QFile::setPermissions(path, permissions);
#endif
}

} // namespace

MainWindow::MainWindow(QWidget* parent, std::chrono::milliseconds transferTimeout)
    : QMainWindow(parent)
    , m_parentManifestPath(QStringLiteral("../") + manifest::LocalFileName)
    , m_localManifestPath(QStringLiteral("./") + manifest::LocalFileName)
    , m_ownName(manifest::upgraderFileName())
    , m_form(std::make_unique<Ui::MainWindow>())
    , m_network(new QNetworkAccessManager(this))
{
    m_form->setupUi(this);
    // A request aborted by the time-out finishes like any failed one: the next address is tried.
    m_network->setTransferTimeout(transferTimeout);
    connect(m_network, &QNetworkAccessManager::finished, this, &MainWindow::onRecvFromHttp);
    m_form->btn_update->setEnabled(false);
    m_form->btn_finished->setEnabled(false);
    m_form->oneFile_progress->setValue(0);
    m_form->progressBar->setValue(0);

    if (!readLocalManifest()) {
        m_form->label->setText(QStringLiteral("本地更新文件不存在！"));
        log(QStringLiteral("---license is not exist"));
        m_state = State::Stopped;
        return;
    }
    removeOldUpgraders();

    m_requestKind = RequestKind::PublishedManifest;
    m_serverUrls = m_localManifest.value(keys::Urls).toArray();
    m_network->get(QNetworkRequest(QUrl(manifest::textAt(m_serverUrls, m_serverIndex))));
    log(QStringLiteral("获取服务器校验..."));
}

MainWindow::~MainWindow() = default;

// Started from "install" the manifest is one level up; when that one is there but cannot
// be read, the other place is not tried.
bool MainWindow::readLocalManifest()
{
    const bool inParentDir = QFile::exists(m_parentManifestPath);
    std::optional<QJsonObject> local;
    if (inParentDir)
        local = manifest::readFile(m_parentManifestPath);
    else if (QFile::exists(m_localManifestPath))
        local = manifest::readFile(m_localManifestPath);
    if (!local)
        return false;

    m_localManifest = *local;
    log(QStringLiteral("---load localLicense success!"));
    log(QStringLiteral("old version:") + m_localManifest.value(keys::Version).toString());
    m_inParentDir = inParentDir;
    m_form->lnE_installPath->setText(manifestPath());
    return true;
}

void MainWindow::removeOldUpgraders()
{
    for (const char* stem : {"Upgrader", "Upgraderv1"}) {
        const QString path = baseDir() + QLatin1Char('/') + manifest::executableName(QLatin1StringView(stem));
        if (QFile::exists(path))
            QFile::remove(path);
    }
    if (!m_localManifest.contains(keys::UpgraderName))
        return;
    // Only a bare file name: the manifest must not steer a removal out of "install".
    const QString lastName = m_localManifest.value(keys::UpgraderName).toString();
    if (lastName == m_ownName || !isPlainName(lastName))
        return;
    const QString path = baseDir() + QLatin1Char('/') + manifest::UpgraderFolder + QLatin1Char('/') + lastName;
    if (QFile::exists(path))
        QFile::remove(path);
}

// The reply's error state is not looked at: a failed request has an empty body, which
// fails the parse or the digest like any damaged one.
void MainWindow::onRecvFromHttp(QNetworkReply* reply)
{
    reply->deleteLater();
    // A reply aborted by the time-out is closed and has nothing to read.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    switch (m_requestKind) {
    case RequestKind::PublishedManifest:
        takePublishedManifest(body);
        break;
    case RequestKind::FileDownload:
        if (saveFile(body)) {
            log(QStringLiteral("下载成功！"));
            nextFile();
        } else {
            fileFailed();
        }
        break;
    }
}

void MainWindow::takePublishedManifest(const QByteArray& body)
{
    const QJsonObject published = manifest::decode(body);
    if (published.isEmpty()) {
        log(QStringLiteral("获取服务器失败！尝试更换服务器..."));
        ++m_serverIndex;
        if (m_serverIndex < m_serverUrls.size()) {
            m_network->get(QNetworkRequest(QUrl(manifest::textAt(m_serverUrls, m_serverIndex))));
            log(QStringLiteral("更换服务器..."));
        } else {
            log(QStringLiteral("获取服务器失败！结束。"));
            stop(QStringLiteral("连接服务器失败！"));
        }
        return;
    }

    m_publishedManifest = published;
    log(QStringLiteral("获取服务器校验文件成功！"));
    if (!checkTool()) {
        stop(QStringLiteral("更新校验错误！"));
        return;
    }
    m_requestKind = RequestKind::FileDownload;
    m_form->label->setText(QStringLiteral("请确认更新！"));
    m_form->btn_update->setEnabled(true);
    setState(State::Ready);
}

// Versions are only shown: whatever is published gets installed, newer or not.
bool MainWindow::checkTool()
{
    const QString toolName = m_localManifest.value(keys::ToolName).toString();
    if (!m_publishedManifest.value(keys::ToolNames).toArray().contains(QJsonValue(toolName))) {
        log(QStringLiteral("---checkout fail"));
        return false;
    }
    log(QStringLiteral("---checkout success"));
    log(QStringLiteral("new version:") + toolEntry().value(keys::Version).toString());
    return true;
}

void MainWindow::on_btn_update_clicked()
{
    m_form->label->setText(QStringLiteral("正在更新中..."));
    m_fileUrls = m_publishedManifest.value(keys::Urls).toArray();
    m_updateFiles = toolEntry().value(keys::UpdateFiles).toArray();
    m_form->btn_update->setEnabled(false);
    setState(State::Installing);
    nextFile();
}

void MainWindow::on_btn_finished_clicked()
{
    close();
}

void MainWindow::on_btn_cancel_clicked()
{
    close();
}

void MainWindow::nextFile()
{
    const int count = static_cast<int>(m_updateFiles.size());
    const auto progressLine = [&](const char* action, const QString& serverPath) {
        return QStringLiteral("---(%1/%2)---%3:%4")
            .arg(m_fileIndex + 1)
            .arg(count)
            .arg(QString::fromUtf8(action), serverPath);
    };
    while (++m_fileIndex < count) {
        const QString serverPath = currentRecord().value(keys::FilePath).toString();
        log(progressLine("检查文件", serverPath));
        m_form->total_label->setText(ratio(m_fileIndex + 1, count));
        m_form->progressBar->setValue(m_fileIndex * 100 / count);
        if (fileIsCurrent(serverPath)) {
            log(QStringLiteral("已经存在此文件！"));
            continue;
        }
        log(progressLine("下载文件", serverPath));
        QNetworkReply* reply = requestFile();
        m_form->oneFile_progress->setValue(0);
        connect(reply, &QNetworkReply::downloadProgress, this, &MainWindow::showFileProgress);
        return;
    }
    finish();
}

// The updater never replaces itself while it runs.
bool MainWindow::fileIsCurrent(const QString& serverPath)
{
    const QString localPath = joinedLocalPath(baseDir(), serverPath);
    log(QStringLiteral("本地文件路径：") + localPath);
    if (localPath == manifest::upgraderPath(baseDir()))
        return true;
    // A path that leaves the installation is never read; saving refuses it too.
    if (!localFilePath(baseDir(), serverPath))
        return false;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return md5Hex(file.readAll()) == currentRecord().value(keys::FileMd5).toString();
}

bool MainWindow::saveFile(const QByteArray& body)
{
    const QJsonObject record = currentRecord();
    if (md5Hex(body) != record.value(keys::FileMd5).toString())
        return false;
    const QString serverPath = record.value(keys::FilePath).toString();
    const std::optional<QString> target = localFilePath(baseDir(), serverPath);
    if (!target)
        return false;
    QDir().mkpath(QFileInfo(*target).path());
    qCDebug(lcUpgrader).noquote() << "---update file :" + serverPath;
    const bool isNew = !QFileInfo::exists(*target);
    // Through a temporary file: a closed or killed updater leaves the old file or the new one.
    if (!manifest::writeWholeFile(*target, body))
        return false;
    if (isNew)
        makeNewProgramExecutable(*target, body);
    return true;
}

// The download address is never reset: after one failover every later file uses the
// later address too.
void MainWindow::fileFailed()
{
    ++m_fileServerIndex;
    if (m_fileServerIndex < m_fileUrls.size()) {
        requestFile();
        return;
    }
    log(QStringLiteral("下载失败！"));
    stop(QStringLiteral("下载文件失败！"));
}

QNetworkReply* MainWindow::requestFile()
{
    const QString address = manifest::textAt(m_fileUrls, m_fileServerIndex)
        + currentRecord().value(keys::FilePath).toString();
    return m_network->get(QNetworkRequest(QUrl(address)));
}

void MainWindow::finish()
{
    writeLocalManifest();
    m_form->label->setText(QStringLiteral("更新完成！"));
    m_form->progressBar->setValue(100);
    m_form->btn_finished->setEnabled(true);
    m_form->btn_update->setEnabled(false);
    m_form->btn_cancel->setEnabled(false);
    setState(State::Done);
}

void MainWindow::writeLocalManifest()
{
    if (!QFile::exists(manifestPath()))
        return;
    const QJsonObject entry = toolEntry();
    QJsonObject updated = m_localManifest;
    updated.insert(keys::Version, entry.value(keys::Version));
    updated.insert(keys::Author, entry.value(keys::Author));
    updated.insert(keys::UpgraderName, m_ownName);
    if (manifest::writeFile(manifestPath(), updated))
        m_localManifest = updated;
}

void MainWindow::showFileProgress(qint64 received, qint64 total)
{
    m_form->oneFile_label->setText(ratio(received, total));
    if (const std::optional<int> value = percent(received, total))
        m_form->oneFile_progress->setValue(*value);
}

void MainWindow::stop(const QString& headline)
{
    m_form->label->setText(headline);
    m_form->btn_update->setEnabled(false);
    m_form->btn_finished->setEnabled(false);
    m_form->btn_cancel->setEnabled(true);
    setState(State::Stopped);
}

void MainWindow::setState(State state)
{
    m_state = state;
    emit stateChanged(state);
}

void MainWindow::log(const QString& line)
{
    m_form->textBrowser->append(line);
}

QString MainWindow::baseDir() const
{
    return m_inParentDir ? QStringLiteral("..") : QStringLiteral(".");
}

QString MainWindow::manifestPath() const
{
    return m_inParentDir ? m_parentManifestPath : m_localManifestPath;
}

QJsonObject MainWindow::toolEntry() const
{
    return manifest::valueAt(m_publishedManifest, m_localManifest.value(keys::ToolName).toString()).toObject();
}

QJsonObject MainWindow::currentRecord() const
{
    return m_updateFiles.at(m_fileIndex).toObject();
}
