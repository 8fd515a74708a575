#include "common/language/languagemenu.h"

#include "common/language/uilanguage.h"

#include <QActionGroup>
#include <QMenu>
#include <QSettings>

#include <utility>

QMenu* languageMenu(QWidget* parent, LanguageNotice tell)
{
    const QString title = QStringLiteral("语言 / Language");
    auto* menu = new QMenu(title, parent);
    menu->setObjectName(QStringLiteral("languageMenu"));
    auto* group = new QActionGroup(menu);
    const std::pair<UiLanguage, QString> choices[] = {{UiLanguage::Chinese, QStringLiteral("中文")},
                                                      {UiLanguage::English, QStringLiteral("English")}};
    for (const auto& [language, text] : choices) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QStringLiteral("language_") + uilanguage::code(language));
        action->setCheckable(true);
        action->setChecked(language == uilanguage::current());
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [language, tell, title] {
            uilanguage::save(*uilanguage::programSettings(), language);
            if (language != uilanguage::current())
                tell(title, QStringLiteral("语言将在下次启动时切换。\nThe language changes at the next start."));
        });
    }
    return menu;
}
