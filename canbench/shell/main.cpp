#include "canbench/frames/canrecords.h"
#include "canbench/shell/mainwindow.h"
#include "canbench/update/vexupdatecheck.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    qRegisterMetaType<QTextBlock>("QTextBlock");
    qRegisterMetaType<QTextCursor>("QTextCursor");
    qRegisterMetaType<VCI_CAN_OBJ>("VCI_CAN_OBJ");

    auto window = std::make_unique<MainWindow>();
    auto* check = new VexUpdateCheck(window.get(), [&window](const QString& text) { window->setVersionText(text); });
    window->setAboutText(check->aboutText());
    window->show();
    const int exitCode = app.exec();
    delete check;
    window.reset();
    return exitCode;
}
