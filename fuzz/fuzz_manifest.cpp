// The manifest byte form: any stored bytes descrambled and parsed, and every key that the
// workbench and the updater read taken from the result, whatever type it has.

#include "fuzzcheck.h"

#include "common/manifest/manifest.h"
#include "common/manifest/manifestkeys.h"
#include "upgrader/installpaths.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace {

using namespace manifest;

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
        joinedLocalPath(QStringLiteral("."), serverPath);
        localFilePath(QStringLiteral(".."), serverPath);
    }
    Q_UNUSED(version);
    Q_UNUSED(author);
    Q_UNUSED(published);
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
    return 0;
}
