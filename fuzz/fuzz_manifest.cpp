// The manifest byte form: any stored bytes descrambled and parsed, and every key that the
// workbench and the updater read taken from the result, whatever type it has. Then the
// trust checks: the bytes as a signature file, and the bytes signed with a key of the
// fuzzer's own, judged against a local manifest made of them, with and without signatures,
// changed by a byte after signing.

#include "fuzzcheck.h"

#include "common/manifest/filedigest.h"
#include "common/manifest/manifest.h"
#include "common/manifest/manifestkeys.h"
#include "common/manifest/publication.h"
#include "common/manifest/signature.h"
#include "common/manifest/signingkey.h"
#include "upgrader/installpaths.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

#include <optional>

namespace {

using namespace manifest;

// One key for the whole run, made at the first use; its public half is the trusted one.
const SigningKey& fuzzKey()
{
    static const SigningKey key = [] {
        std::optional<SigningKey> made = SigningKey::generate();
        FUZZ_CHECK(made);
        return *made;
    }();
    return key;
}

const UpdateTrust& fuzzTrust()
{
    static const UpdateTrust trust{true, fuzzKey().publicKey()};
    return trust;
}

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1748764800, QTimeZone::UTC); // 2025-06-01

// The reads of the local manifest, the published one and the server-URL document.
void readKeys(const QJsonObject& document)
{
    const QString version = document.value(keys::kVersion).toString();
    const QString author = document.value(keys::kAuthor).toString();
    const QString toolName = document.value(keys::kToolName).toString();
    const QJsonValue logLink = document.value(keys::kLogLink);
    if (logLink.isString())
        FUZZ_CHECK(!logLink.toString().isNull() || logLink.toString().isEmpty());
    const QJsonArray urls = document.value(keys::kUrls).toArray();
    for (qsizetype i = -1; i <= urls.size(); ++i) {
        const QString url = textAt(urls, i);
        if (i < 0 || i >= urls.size() || !urls.at(i).isString())
            FUZZ_CHECK(url.isEmpty());
    }
    document.value(keys::kUpgraderName).toString();

    const bool published = document.value(keys::kToolNames).toArray().contains(QJsonValue(toolName));
    const QJsonObject entry = valueAt(document, toolName).toObject();
    entry.value(keys::kVersion).toString();
    const QJsonArray files = entry.value(keys::kUpdateFiles).toArray();
    for (const QJsonValue& file : files) {
        const QJsonObject record = file.toObject();
        const QString serverPath = record.value(keys::kFilePath).toString();
        record.value(keys::kFileMd5).toString();
        // A record whose SHA-256 is not the file's never matches.
        const QByteArray bytes = serverPath.toUtf8();
        if (record.contains(keys::kFileSha256) && record.value(keys::kFileSha256).toString() != sha256Hex(bytes))
            FUZZ_CHECK(checkFile(bytes, record) != FileCheck::Matches);
        joinedLocalPath(QStringLiteral("."), serverPath);
        localFilePath(QStringLiteral(".."), serverPath);
    }
    Q_UNUSED(version);
    Q_UNUSED(author);
    Q_UNUSED(published);
}

// stored, correctly signed, judged against local (whose recorded time is the fuzzer's too).
void judgeSigned(const QByteArray& stored, const QJsonObject& local)
{
    const QByteArray signatureFile = signatureFileText(fuzzKey().sign(stored));
    const Publication publication = judgePublication(stored, signatureFile, fuzzTrust(), local, kNow);
    const QJsonObject document = decode(stored);
    FUZZ_CHECK(publication.verdict != Verdict::SignatureMissing && publication.verdict != Verdict::BadSignature);
    FUZZ_CHECK((publication.verdict == Verdict::Unavailable) == document.isEmpty());
    FUZZ_CHECK((publication.verdict == Verdict::Accepted) == !publication.document.isEmpty());
    const QDateTime newestAccepted = timeFromText(local.value(keys::kNewestPublishedAt));
    if (publication.verdict == Verdict::Accepted) {
        FUZZ_CHECK(publication.document == document);
        FUZZ_CHECK(publication.publishedAt.isValid() && publication.expiresAt.isValid());
        FUZZ_CHECK(kNow <= publication.expiresAt);
        FUZZ_CHECK(!newestAccepted.isValid() || newestAccepted <= publication.publishedAt);
    }

    // The recorded time only moves forward, to an accepted publication's.
    QJsonObject recorded = local;
    const bool changed = recordPublication(recorded, publication);
    FUZZ_CHECK(changed == (recorded != local));
    if (changed) {
        FUZZ_CHECK(publication.verdict == Verdict::Accepted);
        FUZZ_CHECK(timeFromText(recorded.value(keys::kNewestPublishedAt)) == publication.publishedAt);
    }

    // Any changed byte breaks the signature.
    if (!stored.isEmpty()) {
        QByteArray changedByte = stored;
        changedByte[stored.size() / 2] = char(changedByte[stored.size() / 2] ^ 0x20);
        FUZZ_CHECK(judgePublication(changedByte, signatureFile, fuzzTrust(), local, kNow).verdict
                   == Verdict::BadSignature);
    }

    // Without signatures anything that decodes is taken.
    const UpdateTrust unsignedTrust{false, {}};
    const Verdict unsignedVerdict = judgePublication(stored, {}, unsignedTrust, local, kNow).verdict;
    FUZZ_CHECK(unsignedVerdict == (document.isEmpty() ? Verdict::Unavailable : Verdict::Accepted));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray stored(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray plain = descramble(stored);
    FUZZ_CHECK(plain.size() == stored.size());
    FUZZ_CHECK(scramble(plain) == stored);

    // The input both as a stored file and as the plain text of one, so that the parser
    // sees well-formed JSON with keys of every type.
    for (const QJsonObject& document : {decode(stored), decode(scramble(stored))}) {
        readKeys(document);
        // What a writer stores reads back as the same object.
        FUZZ_CHECK(decode(encode(document)) == document);
    }

    // The bytes as a signature file: no such text verifies.
    const QByteArray signature = signatureFromFileText(stored);
    FUZZ_CHECK(signature.isEmpty() || signature.size() == kSignatureSize);
    FUZZ_CHECK(judgePublication(stored, stored, fuzzTrust(), {}, kNow).verdict != Verdict::Accepted);

    for (const QByteArray& signedBytes : {stored, scramble(stored)})
        judgeSigned(signedBytes, decode(signedBytes));
    return 0;
}
