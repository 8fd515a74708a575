#pragma once
// The menu "语言 / Language" of both programs' main windows. Its title, choices and notice
// are written in both languages alike, never translated: whoever needs them may not read
// the language shown. A choice is saved at once and takes effect at the next start.

#include <functional>

class QMenu;
class QString;
class QWidget;

// tell(title, text) shows the notice that the choice waits for the next start.
using LanguageNotice = std::function<void(const QString& title, const QString& text)>;

// The menu, for the caller to add to its menu bar or to one of its menus.
QMenu* languageMenu(QWidget* parent, LanguageNotice tell);
