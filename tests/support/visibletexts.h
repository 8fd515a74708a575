#pragma once
// What the English tests read: every text a user can see in a window, and the ones that
// still hold a Chinese character.

#include <QStringList>

class QWidget;

// Window titles, tool tips, status tips, the texts of labels, buttons, group boxes, line
// edits, combo box items, tabs, menus and actions, and the headers and cells of item views,
// of root and everything below it; each as "objectName: text", so that a failure names its
// widget. The language menu is left out: it is written in both languages on purpose.
QStringList visibleTexts(const QWidget* root);

// Those of texts with a Chinese character.
QStringList chineseTexts(const QStringList& texts);
