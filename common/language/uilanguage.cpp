#include "common/language/uilanguage.h"

#include "common/layout/installlayout.h"

#include <QCoreApplication>
#include <QLocale>
#include <QLoggingCategory>
#include <QSettings>
#include <QTranslator>

// What was loaded from where, for checks of an installation (debug, off unless asked for).
Q_LOGGING_CATEGORY(lcLanguage, "canbench.language", QtInfoMsg)

namespace {

const QString kSettingKey = QStringLiteral("ui/language");

UiLanguage& running()
{
    static UiLanguage language = UiLanguage::Chinese;
    return language;
}

// The first UI language decides; the C/POSIX locale is no English choice of the user.
bool isEnglish(const QStringList& uiLanguages)
{
    if (uiLanguages.isEmpty())
        return false;
    const QString first = uiLanguages.first().toLower();
    if (first == QLatin1String("c") || first.startsWith(QLatin1String("c.")) || first.contains(QLatin1String("posix")))
        return false;
    return first == QLatin1String("en") || first.startsWith(QLatin1String("en-"))
        || first.startsWith(QLatin1String("en_"));
}

} // namespace

namespace uilanguage {

QString code(UiLanguage language)
{
    return language == UiLanguage::English ? QStringLiteral("en") : QStringLiteral("zh");
}

std::optional<UiLanguage> fromCode(const QString& code)
{
    if (code == QLatin1String("en"))
        return UiLanguage::English;
    if (code == QLatin1String("zh"))
        return UiLanguage::Chinese;
    return std::nullopt;
}

UiLanguage choose(std::optional<UiLanguage> forced, std::optional<UiLanguage> saved,
                  const QStringList& systemUiLanguages)
{
    if (forced)
        return *forced;
    if (saved)
        return *saved;
    return isEnglish(systemUiLanguages) ? UiLanguage::English : UiLanguage::Chinese;
}

// Named here rather than taken from the application's name, so that the workbench and the
// updater share one choice.
std::unique_ptr<QSettings> programSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("canbench"), QStringLiteral("canbench"));
}

std::optional<UiLanguage> saved(const QSettings& settings)
{
    return fromCode(settings.value(kSettingKey).toString());
}

void save(QSettings& settings, UiLanguage language)
{
    settings.setValue(kSettingKey, code(language));
    settings.sync();
}

bool install(UiLanguage language, const QString& folder)
{
    if (language == UiLanguage::Chinese) {
        qCDebug(lcLanguage) << "language zh";
        return true;
    }
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    const QString name = QStringLiteral("canbench_") + code(language);
    if (!translator->load(name, folder)) {
        qCWarning(lcLanguage).noquote() << "translation" << name << "not found in" << folder;
        return false;
    }
    qCDebug(lcLanguage).noquote() << "language" << code(language) << "from" << translator->filePath();
    QCoreApplication::installTranslator(translator.release());
    return true;
}

UiLanguage setUp()
{
    const UiLanguage language = choose(fromCode(qEnvironmentVariable("CANBENCH_LANG")), saved(*programSettings()),
                                       QLocale::system().uiLanguages());
    if (install(language, InstallLayout::current().translationsDir()))
        running() = language;
    return running();
}

UiLanguage current()
{
    return running();
}

} // namespace uilanguage
