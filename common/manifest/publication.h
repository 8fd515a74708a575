#pragma once
// Whether a published manifest may be acted on. The manifest comes over plain HTTP, so a
// build that requires signatures checks, before it reads anything from the manifest, that
// the publisher's key signed its exact stored bytes; then that it was published no earlier
// than the newest publication accepted before (which the local manifest records), and that
// its expiry has not passed. Nobody on the path can then choose the files installed, roll
// an installation back with an older publication, or hide newer ones for ever by replaying
// the current one.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace manifest {

struct UpdateTrust {
    // false: manifests are taken as they come, unsigned and undated, for servers that
    // cannot sign.
    bool signaturesRequired = true;
    // The raw Ed25519 key whose private half signs publications; empty trusts no one.
    QByteArray publicKey;

    // What this build was configured with.
    static UpdateTrust builtIn();
};

enum class Verdict {
    Accepted,
    Unavailable,      // no body, or one that is not a manifest: a failed fetch
    SignatureMissing, // signatures required and none was served
    BadSignature,     // not made by the trusted key over these bytes
    Undated,          // no valid publication time or expiry
    Older,            // published before the newest publication accepted
    Expired,
};

// Why a manifest was refused, for the developer log; empty for Accepted.
QString verdictText(Verdict verdict);

struct Publication {
    Verdict verdict = Verdict::Unavailable;
    // The manifest; empty unless accepted.
    QJsonObject document;
    // Read once the signature holds; invalid otherwise and without signatures.
    QDateTime publishedAt;
    QDateTime expiresAt;
};

// stored: the bytes served as the published manifest; signatureFile: those served beside
// it (empty when none were); localManifest gives the newest publication time accepted.
Publication judgePublication(const QByteArray& stored, const QByteArray& signatureFile, const UpdateTrust& trust,
                             const QJsonObject& localManifest, const QDateTime& now);

// Records an accepted publication's time in the local manifest when it is newer than the
// one recorded; true when the manifest changed and should be written.
bool recordPublication(QJsonObject& localManifest, const Publication& publication);

// Times in manifests: ISO 8601 text with seconds, written in UTC ("2025-06-01T08:00:00Z").
QString timeText(const QDateTime& time);
// Invalid unless value is such a text with its time zone given (Z or an offset).
QDateTime timeFromText(const QJsonValue& value);

// Told to the user wherever an update is offered or installed without a signature.
QString unverifiedUpdateNotice();

} // namespace manifest
