#include "tests/support/testpublisher.h"

#include "common/manifest/manifest.h"
#include "common/manifest/manifestkeys.h"
#include "common/manifest/signature.h"
#include "tests/support/httptestserver.h"
#include "tests/support/testfiles.h"

#include <QTimeZone>
#include <QtGlobal>

QString testKeyPath()
{
    return QStringLiteral(CANBENCH_TEST_KEY);
}

const manifest::SigningKey& testSigningKey()
{
    static const manifest::SigningKey key = [] {
        const std::optional<manifest::SigningKey> loaded = manifest::SigningKey::fromPem(fileContent(testKeyPath()));
        if (!loaded)
            qFatal("cannot read the test key %s", CANBENCH_TEST_KEY);
        return *loaded;
    }();
    return key;
}

manifest::UpdateTrust testTrust()
{
    manifest::UpdateTrust trust;
    trust.publicKey = manifest::publicKeyFromText(fileContent(testKeyPath() + QStringLiteral(".pub")));
    return trust;
}

bool buildTrustsTestKey()
{
    const manifest::UpdateTrust built = manifest::UpdateTrust::builtIn();
    return built.signaturesRequired && built.publicKey == testTrust().publicKey;
}

PublicationDates PublicationDates::current()
{
    // Whole seconds, as the manifest holds them.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), QTimeZone::UTC);
    return {now, now.addDays(30)};
}

QByteArray publishedBytes(QJsonObject published, const PublicationDates& dates)
{
    published.insert(manifest::keys::kPublishedAt, manifest::timeText(dates.publishedAt));
    published.insert(manifest::keys::kExpiresAt, manifest::timeText(dates.expiresAt));
    return manifest::encode(published);
}

QByteArray signatureFor(const QByteArray& stored, const manifest::SigningKey& key)
{
    return manifest::signatureFileText(key.sign(stored));
}

void servePublished(HttpTestServer& server, const QString& path, const QJsonObject& published,
                    const PublicationDates& dates)
{
    const QByteArray stored = publishedBytes(published, dates);
    server.serve(path, stored);
    server.serve(path + manifest::kSignatureSuffix, signatureFor(stored));
}

QByteArray md5CollidingBlock(bool second)
{
    return QByteArray::fromHex(
        second ? "d131dd02c5e6eec4693d9a0698aff95c2fcab50712467eab4004583eb8fb7f8955ad340609f4b30283e4888325f1415a"
                 "085125e8f7cdc99fd91dbd7280373c5bd8823e3156348f5bae6dacd436c919c6dd53e23487da03fd02396306d248cda0"
                 "e99f33420f577ee8ce54b67080280d1ec69821bcb6a8839396f965ab6ff72a70"
               : "d131dd02c5e6eec4693d9a0698aff95c2fcab58712467eab4004583eb8fb7f8955ad340609f4b30283e488832571415a"
                 "085125e8f7cdc99fd91dbdf280373c5bd8823e3156348f5bae6dacd436c919c6dd53e2b487da03fd02396306d248cda0"
                 "e99f33420f577ee8ce54b67080a80d1ec69821bcb6a8839396f9652b6ff72a70");
}
