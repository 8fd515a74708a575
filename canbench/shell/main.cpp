#include "canbench/frames/canrecords.h"
#include "canbench/shell/buscheck.h"
#include "canbench/shell/mainwindow.h"
#include "canbench/update/vexupdatecheck.h"
#include "common/language/uilanguage.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextStream>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    uilanguage::setUp();
    qRegisterMetaType<QTextBlock>("QTextBlock");
    qRegisterMetaType<QTextCursor>("QTextCursor");
    qRegisterMetaType<VCI_CAN_OBJ>("VCI_CAN_OBJ");

    auto window = std::make_unique<MainWindow>();
    auto* check = new VexUpdateCheck(window.get(), [&window](const QString& text) { window->setVersionText(text); });
    window->setAboutText(check->aboutText());
    window->show();
    std::unique_ptr<BusCheck> busCheck;
    if (app.arguments().contains(QStringLiteral("--check-bus"))) {
        busCheck = std::make_unique<BusCheck>(window->canTool());
        QObject::connect(busCheck.get(), &BusCheck::finished, [](int exitCode, const QString& report) {
            QTextStream(stdout) << report << '\n';
            QCoreApplication::exit(exitCode);
        });
        QTimer::singleShot(0, busCheck.get(), &BusCheck::start);
    }
    const int exitCode = app.exec();
    busCheck.reset();
    delete check;
    window.reset();
    return exitCode;
}
