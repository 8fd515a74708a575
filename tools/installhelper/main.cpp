// canbench-install-helper: writes the files of an installation that our own code must
// produce, run by the install rules.
//
//   canbench-install-helper manifest FILE --version V --author A --tool-name T --url U [--url U]...
//   canbench-install-helper desktop-entry FILE --install-dir DIR [--command ARG]... [--terminal]
//   canbench-install-helper desktop-entry FILE --system

#include "common/manifest/manifestfile.h"
#include "tools/installhelper/desktopentry.h"
#include "tools/installhelper/installmanifest.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

int fail(const QString& message)
{
    QTextStream(stderr) << "canbench-install-helper: " << message << '\n';
    return 1;
}

int writeManifest(const QString& path, const QCommandLineParser& parser)
{
    InstallManifestSettings settings;
    settings.version = parser.value(QStringLiteral("version"));
    settings.author = parser.value(QStringLiteral("author"));
    settings.toolName = parser.value(QStringLiteral("tool-name"));
    settings.urls = parser.values(QStringLiteral("url"));
    if (settings.version.isEmpty() || settings.toolName.isEmpty())
        return fail(QStringLiteral("--version and --tool-name are required"));
    // A damaged manifest reads as an empty object and is replaced whole.
    const QJsonObject existing = manifest::readFile(path).value_or(QJsonObject());
    if (!manifest::writeFile(path, installManifest(existing, settings)))
        return fail(QStringLiteral("cannot write ") + path);
    return 0;
}

int writeDesktopEntry(const QString& path, const QCommandLineParser& parser)
{
    DesktopEntryOptions options;
    options.installDir = parser.value(QStringLiteral("install-dir"));
    options.command = parser.values(QStringLiteral("command"));
    options.terminal = parser.isSet(QStringLiteral("terminal"));
    if (parser.isSet(QStringLiteral("system"))) {
        if (!options.installDir.isEmpty())
            return fail(QStringLiteral("--system takes no --install-dir"));
    } else if (options.installDir.isEmpty() || QDir::isRelativePath(options.installDir)) {
        return fail(QStringLiteral("--install-dir must be an absolute path"));
    }
    if (!manifest::writeWholeFile(path, desktopEntry(options).toUtf8()))
        return fail(QStringLiteral("cannot write ") + path);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("what"), QStringLiteral("manifest or desktop-entry"));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("the file to write"));
    parser.addOptions({
        {QStringLiteral("version"), QStringLiteral("installed version"), QStringLiteral("text")},
        {QStringLiteral("author"), QStringLiteral("author of the installed version"), QStringLiteral("text")},
        {QStringLiteral("tool-name"), QStringLiteral("the tool's name in published manifests"), QStringLiteral("text")},
        {QStringLiteral("url"), QStringLiteral("an address of the published manifest"), QStringLiteral("url")},
        {QStringLiteral("install-dir"), QStringLiteral("the installation directory"), QStringLiteral("dir")},
        {QStringLiteral("command"), QStringLiteral("program or argument to start instead"), QStringLiteral("arg")},
        {QStringLiteral("terminal"), QStringLiteral("start in a terminal")},
        {QStringLiteral("system"), QStringLiteral("for a system installation: the program on PATH, the theme's icon")},
    });
    parser.addHelpOption();
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2)
        return fail(QStringLiteral("expected WHAT FILE; see --help"));
    if (arguments[0] == QLatin1String("manifest"))
        return writeManifest(arguments[1], parser);
    if (arguments[0] == QLatin1String("desktop-entry"))
        return writeDesktopEntry(arguments[1], parser);
    return fail(QStringLiteral("unknown file kind ") + arguments[0]);
}
