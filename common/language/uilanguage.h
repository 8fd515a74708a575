#pragma once
// Which language the programs show. Chinese is the language of every text in the sources;
// English comes from the translation canbench_en.qm. The choice is made once at start: the
// language that CANBENCH_LANG forces ("zh" or "en", for tests and screenshots), else the
// user's saved choice, else English when the system's first UI language is English and
// Chinese for any other, the C/POSIX locale included, so that scripts keep the Chinese texts.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

enum class UiLanguage { Chinese, English };

namespace uilanguage {

// "zh" and "en", as the setting and CANBENCH_LANG write them.
QString code(UiLanguage language);
std::optional<UiLanguage> fromCode(const QString& code);

UiLanguage choose(std::optional<UiLanguage> forced, std::optional<UiLanguage> saved,
                  const QStringList& systemUiLanguages);

// The settings both programs share, and the choice saved in them.
std::unique_ptr<QSettings> programSettings();
std::optional<UiLanguage> saved(const QSettings& settings);
void save(QSettings& settings, UiLanguage language);

// Loads the translation of language from folder into the running application; Chinese needs
// none. False when the translation is missing, and the texts stay Chinese.
bool install(UiLanguage language, const QString& folder);

// At program start, before any window: chooses with the environment, the program settings
// and the system locale, installs from the installation's translations folder, and remembers
// the language for current().
UiLanguage setUp();
// The language set up at start (Chinese before).
UiLanguage current();

} // namespace uilanguage
