#include "common/manifest/publication.h"

#include "common/manifest/manifest.h"
#include "common/manifest/manifestkeys.h"
#include "common/manifest/signature.h"

#include <QCoreApplication>

namespace manifest {
namespace {

Verdict judgeSignature(const QByteArray& stored, const QByteArray& signatureFile, const QByteArray& publicKey)
{
    if (signatureFile.trimmed().isEmpty())
        return Verdict::SignatureMissing;
    if (!verifySignature(stored, signatureFromFileText(signatureFile), publicKey))
        return Verdict::BadSignature;
    return Verdict::Accepted;
}

// A publication equal in time to the newest accepted is the same one fetched again.
Verdict judgeDates(const Publication& publication, const QJsonObject& localManifest, const QDateTime& now)
{
    if (!publication.publishedAt.isValid() || !publication.expiresAt.isValid())
        return Verdict::Undated;
    const QDateTime newestAccepted = timeFromText(localManifest.value(keys::kNewestPublishedAt));
    if (newestAccepted.isValid() && publication.publishedAt < newestAccepted)
        return Verdict::Older;
    if (now > publication.expiresAt)
        return Verdict::Expired;
    return Verdict::Accepted;
}

} // namespace

UpdateTrust UpdateTrust::builtIn()
{
    UpdateTrust trust;
    trust.signaturesRequired = !CANBENCH_UNSIGNED_UPDATES;
    trust.publicKey = publicKeyFromText(QByteArrayLiteral(CANBENCH_UPDATE_PUBLIC_KEY));
    return trust;
}

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Accepted:
        return {};
    case Verdict::Unavailable:
        return QStringLiteral("not a manifest");
    case Verdict::SignatureMissing:
        return QStringLiteral("no signature");
    case Verdict::BadSignature:
        return QStringLiteral("signature not made by the trusted key");
    case Verdict::Undated:
        return QStringLiteral("no valid publication time or expiry");
    case Verdict::Older:
        return QStringLiteral("published before the newest publication accepted");
    case Verdict::Expired:
        return QStringLiteral("expired");
    }
    return {};
}

Publication judgePublication(const QByteArray& stored, const QByteArray& signatureFile, const UpdateTrust& trust,
                             const QJsonObject& localManifest, const QDateTime& now)
{
    Publication publication;
    if (stored.isEmpty())
        return publication;
    if (trust.signaturesRequired) {
        publication.verdict = judgeSignature(stored, signatureFile, trust.publicKey);
        if (publication.verdict != Verdict::Accepted)
            return publication;
    }
    const QJsonObject document = decode(stored);
    if (document.isEmpty()) {
        publication.verdict = Verdict::Unavailable;
        return publication;
    }
    if (trust.signaturesRequired) {
        publication.publishedAt = timeFromText(document.value(keys::kPublishedAt));
        publication.expiresAt = timeFromText(document.value(keys::kExpiresAt));
        publication.verdict = judgeDates(publication, localManifest, now);
        if (publication.verdict != Verdict::Accepted)
            return publication;
    }
    publication.verdict = Verdict::Accepted;
    publication.document = document;
    return publication;
}

bool recordPublication(QJsonObject& localManifest, const Publication& publication)
{
    if (publication.verdict != Verdict::Accepted || !publication.publishedAt.isValid())
        return false;
    const QDateTime newestAccepted = timeFromText(localManifest.value(keys::kNewestPublishedAt));
    if (newestAccepted.isValid() && newestAccepted >= publication.publishedAt)
        return false;
    localManifest.insert(keys::kNewestPublishedAt, timeText(publication.publishedAt));
    return true;
}

QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

QDateTime timeFromText(const QJsonValue& value)
{
    const QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
    // A time without a zone would mean another moment on every machine.
    if (!time.isValid() || time.timeSpec() == Qt::LocalTime)
        return {};
    return time;
}

QString unverifiedUpdateNotice()
{
    return QCoreApplication::translate("manifest", "注意：此更新未经签名验证，无法确认其来源！");
}

} // namespace manifest
