#include "canbench/update/vexupdatecheck.h"

#include "canbench/look/messageboxes.h"
#include "canbench/update/updatedialog.h"
#include "common/manifest/manifest.h"
#include "common/manifest/manifestfile.h"
#include "common/manifest/manifestkeys.h"
#include "common/manifest/publicationfetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QWidget>

Q_LOGGING_CATEGORY(lcUpdateCheck, "canbench.update")

namespace {

const QString kMakerName = QStringLiteral("canbench");

} // namespace

VexUpdateCheck::VexUpdateCheck(QWidget* ownerWindow, VersionTextSink setVersionText, UpdateCheckEnvironment environment)
    : QObject(ownerWindow)
    , m_ownerWindow(ownerWindow)
    , m_setVersionText(std::move(setVersionText))
    , m_environment(std::move(environment))
    , m_fetcher(this, m_environment.transferTimeout)
{
    start();
}

QString VexUpdateCheck::aboutText() const
{
    return tr("版本：%1\n修改人：%2\n出品方：%3").arg(m_version, m_author, kMakerName);
}

void VexUpdateCheck::start()
{
    const QString& templatePath = m_environment.manifestTemplatePath;
    if (!templatePath.isEmpty() && !manifest::adoptTemplate(templatePath, m_environment.localManifestPath))
        qCWarning(lcUpdateCheck).noquote()
            << "cannot make" << m_environment.localManifestPath << "from" << templatePath;
    const std::optional<QJsonObject> local = manifest::readFile(m_environment.localManifestPath);
    if (!local || local->isEmpty()) {
        m_setVersionText(tr("update error."));
        return;
    }
    m_manifest = *local;
    m_version = m_manifest.value(manifest::keys::kVersion).toString();
    m_author = m_manifest.value(manifest::keys::kAuthor).toString();
    m_toolName = m_manifest.value(manifest::keys::kToolName).toString();
    m_urls = m_manifest.value(manifest::keys::kUrls).toArray();
    const QJsonValue logLink = m_manifest.value(manifest::keys::kLogLink);
    m_logLink = logLink.isString() ? logLink.toString() : m_environment.defaultLogLink;

    m_setVersionText(QStringLiteral("v") + m_version);
    qCDebug(lcUpdateCheck).noquote() << "now version=" + m_version;
    qCDebug(lcUpdateCheck).noquote() << "now author=" + m_author;
    qCDebug(lcUpdateCheck).noquote() << "now toolName=" + m_toolName;

    requestPublishedManifest(manifest::textAt(m_urls, m_urlIndex));
}

void VexUpdateCheck::requestPublishedManifest(const QString& address)
{
    manifest::fetchPublication(m_fetcher, address, m_environment.trust, m_manifest,
                               [this](const manifest::Publication& publication) {
        qCDebug(lcUpdateCheck) << "----NetUpdateCheck";
        takePublication(publication);
    });
}

// A refused manifest counts as a failed fetch: nothing is offered and the next address is
// tried. An accepted one's time is recorded at once, so that no later start takes an older one.
void VexUpdateCheck::takePublication(const manifest::Publication& publication)
{
    if (publication.verdict != manifest::Verdict::Accepted) {
        if (publication.verdict != manifest::Verdict::Unavailable)
            qCWarning(lcUpdateCheck).noquote()
                << "published manifest refused:" << manifest::verdictText(publication.verdict);
        tryNextAddress();
        return;
    }
    if (manifest::recordPublication(m_manifest, publication))
        manifest::writeFile(m_environment.localManifestPath, m_manifest);
    const QJsonObject& published = publication.document;
    if (!published.value(manifest::keys::kToolNames).toArray().contains(QJsonValue(m_toolName)))
        return;
    const QString newVersion =
        manifest::valueAt(published, m_toolName).toObject().value(manifest::keys::kVersion).toString();
    // Any difference is an update; versions have no order.
    if (newVersion != m_version)
        showUpdateDialog(newVersion);
}

// The server-URL document is asked at most once per run; after its address failed too,
// the check ends.
void VexUpdateCheck::tryNextAddress()
{
    m_setVersionText(tr("net error."));
    ++m_urlIndex;
    if (m_urlIndex < m_urls.size()) {
        requestPublishedManifest(manifest::textAt(m_urls, m_urlIndex));
    } else if (m_serverUrls.isEmpty()) {
        // Ordinary TLS verification: this document decides where updates come from.
        m_fetcher.get(m_environment.serverUrlDocument, [this](const QByteArray& body, bool) {
            qCDebug(lcUpdateCheck) << "----NetServerUrl";
            takeServerUrlDocument(body);
        });
    }
}

// The new addresses are stored for the next start; this run keeps its log address.
void VexUpdateCheck::takeServerUrlDocument(const QByteArray& body)
{
    const QJsonArray urls = manifest::decode(body).value(manifest::keys::kUrls).toArray();
    const QString base = manifest::textAt(urls, 0);
    // Without a first address there is nothing to ask, and nothing worth storing.
    if (base.isEmpty())
        return;
    m_serverUrls = urls;
    m_serverUrls.replace(0, base + manifest::kPublishedSuffix);
    m_manifest.insert(manifest::keys::kUrls, m_serverUrls);
    m_manifest.insert(manifest::keys::kLogLink, base + manifest::kUpdateLogSuffix);

    requestPublishedManifest(manifest::textAt(m_serverUrls, 0));
    manifest::writeFile(m_environment.localManifestPath, m_manifest);
}

void VexUpdateCheck::saveAndOpenLog(const QByteArray& body)
{
    const QString& path = m_environment.localLogPath;
    if (manifest::writeWholeFile(path, body))
        m_environment.openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void VexUpdateCheck::showUpdateDialog(const QString& newVersion)
{
    m_dialog = new UpdateDialog(m_ownerWindow, m_version, newVersion, m_environment.trust.signaturesRequired,
                                m_environment.packageManaged ? UpdateRoute::PackageManager : UpdateRoute::Updater);
    connect(m_dialog, &UpdateDialog::showLogRequested, this, &VexUpdateCheck::requestLog);
    connect(m_dialog, &UpdateDialog::updateRequested, this, &VexUpdateCheck::startUpgrader);
    m_dialog->show();
}

// The log page has no check of its own, so the reply's error state decides.
void VexUpdateCheck::requestLog()
{
    m_fetcher.get(QUrl(m_logLink), [this](const QByteArray& body, bool succeeded) {
        qCDebug(lcUpdateCheck) << "----NetUpdateInfo";
        if (succeeded)
            saveAndOpenLog(body);
    });
}

// Quits only once the updater runs; otherwise the workbench would just vanish.
void VexUpdateCheck::startUpgrader()
{
    const QString& program = m_environment.upgraderPath;
    if (QFile::exists(program) && m_environment.startDetached(program, QDir::currentPath())) {
        m_environment.quit();
        return;
    }
    showWarning(m_ownerWindow, tr("警告"), tr("未找到更新程序！"));
    m_dialog->close();
}
