// canbench-publish: a publisher's key pair, and signed publications of a folder of files.
//
//   canbench-publish keygen --key FILE
//       writes the private key FILE (PEM, readable by its owner only) and the public key
//       FILE.pub, the value of the build setting CANBENCH_UPDATE_PUBLIC_KEY
//   canbench-publish publish --key FILE --folder DIR --tool NAME --version V --author A
//                            --url BASE [--url BASE]... --expires DAYS|TIME [--out DIR]
//       writes server2.vex, the manifest of every file below DIR, and its signature
//       server2.vex.sig into the output folder (default: the current one)
//   canbench-publish sign --key FILE MANIFEST
//       writes MANIFEST.sig for a manifest written some other way

#include "common/manifest/manifest.h"
#include "common/manifest/manifestfile.h"
#include "common/manifest/manifestkeys.h"
#include "common/manifest/publication.h"
#include "common/manifest/signature.h"
#include "common/manifest/signingkey.h"
#include "tools/publish/publicationfolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QTextStream>
#include <QTimeZone>

#include <optional>

namespace {

int fail(const QString& message)
{
    QTextStream(stderr) << "canbench-publish: " << message << '\n';
    return 1;
}

// A private key must not be left readable by others, not even for a moment, nor replace
// another one.
bool writeNewPrivateFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    if (file.write(bytes) == bytes.size() && file.flush())
        return true;
    file.remove();
    return false;
}

std::optional<manifest::SigningKey> readKey(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return manifest::SigningKey::fromPem(file.readAll());
}

// Writes stored to path and its signature beside it.
int writeSigned(const QString& path, const QByteArray& stored, const manifest::SigningKey& key, bool writeManifest)
{
    const QByteArray signature = key.sign(stored);
    if (signature.isEmpty())
        return fail(QStringLiteral("signing failed"));
    if (writeManifest && !manifest::writeWholeFile(path, stored))
        return fail(QStringLiteral("cannot write ") + path);
    const QString signaturePath = path + manifest::kSignatureSuffix;
    if (!manifest::writeWholeFile(signaturePath, manifest::signatureFileText(signature)))
        return fail(QStringLiteral("cannot write ") + signaturePath);
    return 0;
}

int keygen(const QString& keyPath)
{
    const QString publicPath = keyPath + QStringLiteral(".pub");
    if (QFile::exists(keyPath) || QFile::exists(publicPath))
        return fail(keyPath + QStringLiteral(" or its .pub exists already; a key is never replaced"));
    const std::optional<manifest::SigningKey> key = manifest::SigningKey::generate();
    if (!key)
        return fail(QStringLiteral("cannot make a key"));
    const QByteArray publicText = manifest::publicKeyText(key->publicKey());
    if (!writeNewPrivateFile(keyPath, key->toPem()))
        return fail(QStringLiteral("cannot write ") + keyPath);
    if (!manifest::writeWholeFile(publicPath, publicText + '\n'))
        return fail(QStringLiteral("cannot write ") + publicPath);
    QTextStream(stdout) << "-DCANBENCH_UPDATE_PUBLIC_KEY=" << publicText << '\n';
    return 0;
}

// DAYS after the publication time, or a time with its zone ("2026-01-31T00:00:00Z").
QDateTime expiryFrom(const QString& text, const QDateTime& publishedAt)
{
    bool isNumber = false;
    const int days = text.toInt(&isNumber);
    if (isNumber)
        return days > 0 ? publishedAt.addDays(days) : QDateTime();
    return manifest::timeFromText(QJsonValue(text));
}

int publish(const manifest::SigningKey& key, const QCommandLineParser& parser)
{
    PublicationSettings settings;
    settings.folder = parser.value(QStringLiteral("folder"));
    settings.toolName = parser.value(QStringLiteral("tool"));
    settings.version = parser.value(QStringLiteral("version"));
    settings.author = parser.value(QStringLiteral("author"));
    settings.fileUrls = parser.values(QStringLiteral("url"));
    // Whole seconds, as the manifest holds them.
    settings.publishedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), QTimeZone::UTC);
    settings.expiresAt = expiryFrom(parser.value(QStringLiteral("expires")), settings.publishedAt);
    if (!settings.expiresAt.isValid())
        return fail(QStringLiteral("--expires takes a number of days or a time with its zone (2026-01-31T00:00:00Z)"));
    QString error;
    const std::optional<QJsonObject> published = folderPublication(settings, &error);
    if (!published)
        return fail(error);
    const QString out = QDir(parser.value(QStringLiteral("out"))).filePath(QStringLiteral("server2.vex"));
    const int result = writeSigned(out, manifest::encode(*published), key, true);
    if (result == 0)
        QTextStream(stdout) << "published " << settings.toolName << ' ' << settings.version << ", expires "
                            << manifest::timeText(settings.expiresAt) << ": " << out << '\n';
    return result;
}

int signFile(const manifest::SigningKey& key, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + path);
    return writeSigned(path, file.readAll(), key, false);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Key pairs and signed publications for canbench's updates."));
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("keygen, publish or sign"));
    parser.addPositionalArgument(QStringLiteral("manifest"), QStringLiteral("for sign: the manifest to sign"));
    parser.addOptions({
        {QStringLiteral("key"), QStringLiteral("the private key file"), QStringLiteral("file")},
        {QStringLiteral("folder"), QStringLiteral("the folder of files to publish"), QStringLiteral("dir")},
        {QStringLiteral("tool"), QStringLiteral("the tool's name (the installation's toolName)"),
         QStringLiteral("name")},
        {QStringLiteral("version"), QStringLiteral("the published version"), QStringLiteral("text")},
        {QStringLiteral("author"), QStringLiteral("the published version's author"), QStringLiteral("text")},
        {QStringLiteral("url"), QStringLiteral("a base address the folder is served under"), QStringLiteral("url")},
        {QStringLiteral("expires"), QStringLiteral("days until the publication expires, or a time with its zone"),
         QStringLiteral("days|time")},
        {QStringLiteral("out"), QStringLiteral("where server2.vex and its signature go"), QStringLiteral("dir"),
         QStringLiteral(".")},
    });
    parser.addHelpOption();
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    const QString command = arguments.value(0);
    const QString keyPath = parser.value(QStringLiteral("key"));
    if (keyPath.isEmpty())
        return fail(QStringLiteral("--key is required; see --help"));
    if (command == QLatin1String("keygen") && arguments.size() == 1)
        return keygen(keyPath);
    if ((command != QLatin1String("publish") || arguments.size() != 1)
        && (command != QLatin1String("sign") || arguments.size() != 2))
        return fail(QStringLiteral("expected keygen, publish or sign MANIFEST; see --help"));
    const std::optional<manifest::SigningKey> key = readKey(keyPath);
    if (!key)
        return fail(QStringLiteral("not an unencrypted Ed25519 private key: ") + keyPath);
    if (command == QLatin1String("publish"))
        return publish(*key, parser);
    return signFile(*key, arguments[1]);
}
