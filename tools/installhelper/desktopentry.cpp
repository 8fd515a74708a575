#include "tools/installhelper/desktopentry.h"

QString stringValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Readers undo the string escapes first and the quoting second, so the quoting escapes are
// applied first here; a literal backslash ends up as four.
QString execArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return stringValue(quoted);
}

QString desktopEntry(const DesktopEntryOptions& options)
{
    const bool system = options.installDir.isEmpty();
    const QString program = system ? QStringLiteral("canbench") : options.installDir + QStringLiteral("/canbench");
    const QStringList command = options.command.isEmpty() ? QStringList{program} : options.command;
    QStringList exec;
    for (const QString& argument : command)
        exec.append(execArgument(argument));

    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.5\n"
                                  "Name=canbench\n"
                                  "Name[zh_CN]=车载CAN总线调试工具\n"
                                  "GenericName=CAN bus workbench\n"
                                  "Comment=Watch, send, decode and record CAN and CAN FD frames\n"
                                  "Categories=Development;Electronics;\n"
                                  "Keywords=CAN;CAN FD;bus;DBC;vehicle;ECU;trace;\n");
    // Hidden from the menu once the installation is gone.
    text += QStringLiteral("TryExec=") + stringValue(program) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + exec.join(QLatin1Char(' ')) + QLatin1Char('\n');
    if (!system)
        text += QStringLiteral("Path=") + stringValue(options.installDir) + QLatin1Char('\n');
    const QString icon = system ? QStringLiteral("canbench") : options.installDir + QStringLiteral("/canbench.png");
    text += QStringLiteral("Icon=") + stringValue(icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=") + QLatin1String(options.terminal ? "true" : "false") + QLatin1Char('\n');
    return text;
}
