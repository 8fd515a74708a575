#include "canbench/update/updatecheckenvironment.h"

#include "common/layout/installlayout.h"
#include "common/manifest/manifestkeys.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>

UpdateCheckEnvironment UpdateCheckEnvironment::defaults()
{
    UpdateCheckEnvironment environment;
    environment.serverUrlDocument = QUrl(QStringLiteral(CANBENCH_SERVER_URL_DOCUMENT));
    environment.defaultLogLink = QStringLiteral("http://" CANBENCH_UPDATE_HOST ":8080") + manifest::kUpdateLogSuffix;
    environment.trust = manifest::UpdateTrust::builtIn();
    const InstallLayout layout = InstallLayout::current();
    environment.localManifestPath = layout.userFile(manifest::kLocalFileName);
    environment.localLogPath = layout.userFile(environment.localLogPath);
    if (layout.isSystem()) {
        environment.manifestTemplatePath = layout.manifestTemplate();
        environment.packageManaged = true;
    } else {
        environment.upgraderPath = manifest::upgraderPath(QStringLiteral("."));
    }
    environment.startDetached = [](const QString& program, const QString& workingDirectory) {
        return QProcess::startDetached(program, {}, workingDirectory);
    };
    environment.quit = [] { QCoreApplication::quit(); };
    environment.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return environment;
}
