#pragma once
// One attempt at one address of the published manifest, shared by the update check and the
// updater: the manifest, then (when signatures are required and the manifest came) the
// signature beside it, then the verdict on both.

#include "common/manifest/fetcher.h"
#include "common/manifest/publication.h"

#include <QJsonObject>
#include <QString>

#include <functional>

namespace manifest {

using PublicationHandler = std::function<void(const Publication& publication)>;

// localManifest gives the newest publication accepted; done runs once, from the event loop.
// The reply's error state decides nothing for the manifest (a failed request has an empty
// body); a signature is taken only from a reply without error.
void fetchPublication(const Fetcher& fetcher, const QString& address, const UpdateTrust& trust,
                      const QJsonObject& localManifest, PublicationHandler done);

} // namespace manifest
