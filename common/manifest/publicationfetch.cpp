#include "common/manifest/publicationfetch.h"

#include "common/manifest/manifestkeys.h"

#include <QDateTime>
#include <QUrl>

namespace manifest {
namespace {

// The same address with ".sig" after its path, ahead of any query.
QUrl signatureAddress(const QUrl& manifestAddress)
{
    QUrl address = manifestAddress;
    address.setPath(manifestAddress.path() + kSignatureSuffix);
    return address;
}

} // namespace

void fetchPublication(const Fetcher& fetcher, const QString& address, const UpdateTrust& trust,
                      const QJsonObject& localManifest, PublicationHandler done)
{
    const QUrl manifestAddress(address);
    const auto judge = [trust, localManifest, done](const QByteArray& stored, const QByteArray& signatureFile) {
        done(judgePublication(stored, signatureFile, trust, localManifest, QDateTime::currentDateTimeUtc()));
    };
    fetcher.get(manifestAddress, [fetcher, manifestAddress, trust, judge](const QByteArray& stored, bool) {
        if (!trust.signaturesRequired || stored.isEmpty()) {
            judge(stored, {});
            return;
        }
        fetcher.get(signatureAddress(manifestAddress),
                    [stored, judge](const QByteArray& signatureFile, bool succeeded) {
            judge(stored, succeeded ? signatureFile : QByteArray());
        });
    });
}

} // namespace manifest
