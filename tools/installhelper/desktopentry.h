#pragma once
// The freedesktop.org desktop entry that lists the workbench in a desktop's menu and starts
// it in its installation directory, where it finds its manifest and pictures; or, for a
// system installation, starts it by name from PATH with the icon theme's icon.

#include <QString>
#include <QStringList>

struct DesktopEntryOptions {
    QString installDir;  // absolute; empty for a system installation
    QStringList command; // the program and its arguments; empty: installDir + "/canbench"
    bool terminal = false;
};

QString desktopEntry(const DesktopEntryOptions& options);

// One argument of an "Exec" value: quoted, with the characters that quoting reserves
// escaped, "%" doubled, and then escaped as a string value.
QString execArgument(const QString& argument);

// A value of type string: backslash, newline, tab and carriage return escaped.
QString stringValue(const QString& text);
