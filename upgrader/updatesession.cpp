#include "upgrader/updatesession.h"

#include "common/manifest/filedigest.h"
#include "common/manifest/manifest.h"
#include "common/manifest/manifestfile.h"
#include "common/manifest/publicationfetch.h"
#include "upgrader/installpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>

Q_LOGGING_CATEGORY(lcUpgrader, "canbench.upgrader")

namespace keys = manifest::keys;

namespace {

// What the user is told about a published manifest that was refused; empty for one that
// simply did not come.
QString refusalText(manifest::Verdict verdict)
{
    switch (verdict) {
    case manifest::Verdict::Accepted:
    case manifest::Verdict::Unavailable:
        return {};
    case manifest::Verdict::SignatureMissing:
        return UpdateSession::tr("服务器校验文件缺少签名，已拒绝！");
    case manifest::Verdict::BadSignature:
        return UpdateSession::tr("服务器校验文件签名无效，已拒绝！");
    case manifest::Verdict::Undated:
        return UpdateSession::tr("服务器校验文件缺少发布时间或有效期，已拒绝！");
    case manifest::Verdict::Older:
        return UpdateSession::tr("服务器校验文件比已接受的更旧，已拒绝！");
    case manifest::Verdict::Expired:
        return UpdateSession::tr("服务器校验文件已过期，已拒绝！");
    }
    return {};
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
    if (!body.startsWith("\x7f"
                         "ELF")
        && !body.startsWith("#!"))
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

UpdateSession::UpdateSession(QObject* parent, std::chrono::milliseconds transferTimeout, manifest::UpdateTrust trust)
    : QObject(parent)
    , m_parentManifestPath(QStringLiteral("../") + manifest::kLocalFileName)
    , m_localManifestPath(QStringLiteral("./") + manifest::kLocalFileName)
    , m_ownName(manifest::upgraderFileName())
    , m_fetcher(this, transferTimeout)
    , m_trust(std::move(trust))
{
}

void UpdateSession::start()
{
    if (!readLocalManifest()) {
        emit headlineChanged(tr("本地更新文件不存在！"));
        emit logLine(QStringLiteral("---license is not exist"));
        setState(State::Stopped);
        return;
    }
    removeOldUpgraders();
    m_serverUrls = m_localManifest.value(keys::kUrls).toArray();
    requestPublishedManifest();
    emit logLine(tr("获取服务器校验..."));
}

// Started from "install" the manifest is one level up; when that one is there but cannot
// be read, the other place is not tried.
bool UpdateSession::readLocalManifest()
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
    emit logLine(QStringLiteral("---load localLicense success!"));
    emit logLine(QStringLiteral("old version:") + m_localManifest.value(keys::kVersion).toString());
    m_inParentDir = inParentDir;
    emit manifestFound(manifestPath());
    return true;
}

void UpdateSession::removeOldUpgraders()
{
    for (const char* stem : {"Upgrader", "Upgraderv1"}) {
        const QString path = baseDir() + QLatin1Char('/') + manifest::executableName(QLatin1StringView(stem));
        if (QFile::exists(path))
            QFile::remove(path);
    }
    if (!m_localManifest.contains(keys::kUpgraderName))
        return;
    // Only a bare file name: the manifest must not steer a removal out of "install".
    const QString lastName = m_localManifest.value(keys::kUpgraderName).toString();
    if (lastName == m_ownName || !isPlainName(lastName))
        return;
    const QString path = baseDir() + QLatin1Char('/') + manifest::kUpgraderFolder + QLatin1Char('/') + lastName;
    if (QFile::exists(path))
        QFile::remove(path);
}

// The reply's error state is not looked at for the files: a failed request has an empty
// body, which fails the digest like any damaged one.
void UpdateSession::requestPublishedManifest()
{
    manifest::fetchPublication(m_fetcher, manifest::textAt(m_serverUrls, m_serverIndex), m_trust, m_localManifest,
                               [this](const manifest::Publication& publication) { takePublication(publication); });
}

// A refused manifest counts as a failed fetch: the next address is tried.
void UpdateSession::takePublication(const manifest::Publication& publication)
{
    if (publication.verdict != manifest::Verdict::Accepted) {
        reportRefusal(publication);
        emit logLine(tr("获取服务器失败！尝试更换服务器..."));
        ++m_serverIndex;
        if (m_serverIndex < m_serverUrls.size()) {
            requestPublishedManifest();
            emit logLine(tr("更换服务器..."));
        } else {
            emit logLine(tr("获取服务器失败！结束。"));
            stop(m_lastRefusal.isEmpty() ? tr("连接服务器失败！") : m_lastRefusal);
        }
        return;
    }

    m_publishedManifest = publication.document;
    emit logLine(tr("获取服务器校验文件成功！"));
    if (!m_trust.signaturesRequired)
        emit logLine(manifest::unverifiedUpdateNotice());
    recordPublication(publication);
    if (!checkTool()) {
        stop(tr("更新校验错误！"));
        return;
    }
    emit headlineChanged(tr("请确认更新！"));
    setState(State::Ready);
}

void UpdateSession::reportRefusal(const manifest::Publication& publication)
{
    const QString refusal = refusalText(publication.verdict);
    if (refusal.isEmpty())
        return;
    m_lastRefusal = refusal;
    emit logLine(refusal);
    if (publication.verdict == manifest::Verdict::Expired)
        emit logLine(tr("有效期至：") + manifest::timeText(publication.expiresAt));
}

// Recorded at once, not only after an install: a later run, or one after a cancelled one,
// must refuse anything older than what this one saw.
void UpdateSession::recordPublication(const manifest::Publication& publication)
{
    if (manifest::recordPublication(m_localManifest, publication) && QFile::exists(manifestPath()))
        manifest::writeFile(manifestPath(), m_localManifest);
}

// Versions are only shown: whatever is published gets installed, newer or not.
bool UpdateSession::checkTool()
{
    const QString toolName = m_localManifest.value(keys::kToolName).toString();
    if (!m_publishedManifest.value(keys::kToolNames).toArray().contains(QJsonValue(toolName))) {
        emit logLine(QStringLiteral("---checkout fail"));
        return false;
    }
    emit logLine(QStringLiteral("---checkout success"));
    emit logLine(QStringLiteral("new version:") + toolEntry().value(keys::kVersion).toString());
    return true;
}

void UpdateSession::install()
{
    if (m_state != State::Ready)
        return;
    emit headlineChanged(tr("正在更新中..."));
    m_fileUrls = m_publishedManifest.value(keys::kUrls).toArray();
    m_updateFiles = toolEntry().value(keys::kUpdateFiles).toArray();
    setState(State::Installing);
    nextFile();
}

void UpdateSession::nextFile()
{
    const int count = static_cast<int>(m_updateFiles.size());
    const auto progressLine = [&](const QString& action, const QString& serverPath) {
        return QStringLiteral("---(%1/%2)---%3:%4").arg(m_fileIndex + 1).arg(count).arg(action, serverPath);
    };
    while (++m_fileIndex < count) {
        const QString serverPath = currentRecord().value(keys::kFilePath).toString();
        emit logLine(progressLine(tr("检查文件"), serverPath));
        emit checkingFile(m_fileIndex + 1, count);
        if (fileIsCurrent(serverPath)) {
            emit logLine(tr("已经存在此文件！"));
            continue;
        }
        emit logLine(progressLine(tr("下载文件"), serverPath));
        requestFile();
        emit downloadStarted();
        return;
    }
    finish();
}

// The updater never replaces itself while it runs.
bool UpdateSession::fileIsCurrent(const QString& serverPath)
{
    const QString localPath = joinedLocalPath(baseDir(), serverPath);
    emit logLine(tr("本地文件路径：") + localPath);
    if (localPath == manifest::upgraderPath(baseDir()))
        return true;
    // A path that leaves the installation is never read; saving refuses it too.
    if (!localFilePath(baseDir(), serverPath))
        return false;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return manifest::checkFile(file.readAll(), currentRecord()) == manifest::FileCheck::Matches;
}

void UpdateSession::takeFile(const QByteArray& body)
{
    if (!saveFile(body)) {
        fileFailed();
        return;
    }
    emit logLine(tr("下载成功！"));
    nextFile();
}

bool UpdateSession::saveFile(const QByteArray& body)
{
    const QJsonObject record = currentRecord();
    const manifest::FileCheck check = manifest::checkFile(body, record);
    if (check == manifest::FileCheck::Sha256Differs)
        emit logLine(tr("文件SHA-256校验失败！"));
    if (check != manifest::FileCheck::Matches)
        return false;
    const QString serverPath = record.value(keys::kFilePath).toString();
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
void UpdateSession::fileFailed()
{
    ++m_fileServerIndex;
    if (m_fileServerIndex < m_fileUrls.size()) {
        requestFile();
        return;
    }
    emit logLine(tr("下载失败！"));
    stop(tr("下载文件失败！"));
}

void UpdateSession::requestFile()
{
    const QString address =
        manifest::textAt(m_fileUrls, m_fileServerIndex) + currentRecord().value(keys::kFilePath).toString();
    QNetworkReply* reply = m_fetcher.get(QUrl(address), [this](const QByteArray& body, bool) { takeFile(body); });
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateSession::downloadProgress);
}

void UpdateSession::finish()
{
    writeLocalManifest();
    emit headlineChanged(tr("更新完成！"));
    setState(State::Done);
}

void UpdateSession::writeLocalManifest()
{
    if (!QFile::exists(manifestPath()))
        return;
    const QJsonObject entry = toolEntry();
    QJsonObject updated = m_localManifest;
    updated.insert(keys::kVersion, entry.value(keys::kVersion));
    updated.insert(keys::kAuthor, entry.value(keys::kAuthor));
    updated.insert(keys::kUpgraderName, m_ownName);
    if (manifest::writeFile(manifestPath(), updated))
        m_localManifest = updated;
}

void UpdateSession::stop(const QString& headline)
{
    emit headlineChanged(headline);
    setState(State::Stopped);
}

void UpdateSession::setState(State state)
{
    m_state = state;
    emit stateChanged(state);
}

QString UpdateSession::baseDir() const
{
    return m_inParentDir ? QStringLiteral("..") : QStringLiteral(".");
}

QString UpdateSession::manifestPath() const
{
    return m_inParentDir ? m_parentManifestPath : m_localManifestPath;
}

QJsonObject UpdateSession::toolEntry() const
{
    return manifest::valueAt(m_publishedManifest, m_localManifest.value(keys::kToolName).toString()).toObject();
}

QJsonObject UpdateSession::currentRecord() const
{
    return m_updateFiles.at(m_fileIndex).toObject();
}
