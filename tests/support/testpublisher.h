#pragma once
// Publications made as a publisher makes them: the published manifest dated and encoded, and
// signed with the committed test key, which test builds trust.

#include "common/manifest/publication.h"
#include "common/manifest/signingkey.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

class HttpTestServer;

// The committed test key pair (tests/keys): the private half signs, the public half is what
// the programs under test are given to trust.
const manifest::SigningKey& testSigningKey();
// Its private key file, for the publishing tool.
QString testKeyPath();
manifest::UpdateTrust testTrust();

// Whether the programs of this build, as installed, verify against the test key: Debug
// builds do unless configured otherwise.
bool buildTrustsTestKey();

struct PublicationDates {
    QDateTime publishedAt;
    QDateTime expiresAt;

    // Published this second, expiring in 30 days.
    static PublicationDates current();
};

// The manifest with its publication time and expiry, as a server holds it.
QByteArray publishedBytes(QJsonObject published, const PublicationDates& dates = PublicationDates::current());

// The signature file for stored bytes.
QByteArray signatureFor(const QByteArray& stored, const manifest::SigningKey& key = testSigningKey());

// Serves the manifest at path and its signature at path + ".sig".
void servePublished(HttpTestServer& server, const QString& path, const QJsonObject& published,
                    const PublicationDates& dates = PublicationDates::current());

// Two different 128-byte blocks with the same MD5 (Wang and Yu's pair of 2004), so that a
// file whose MD5 matches the published one can differ from it. The same bytes appended to
// both keep their MD5 equal.
QByteArray md5CollidingBlock(bool second);
