#include "upgrader/mainwindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextStream>

namespace {

// "--unattended" presses "更新" as soon as it is enabled and ends the program when the
// update is complete (exit code 0) or has stopped (1), writing the log to stderr. For
// scripted installs and tests; the workbench starts the updater without arguments.
int runUnattended(QApplication& app, MainWindow& window)
{
    const auto end = [&app, &window](int code) {
        QTextStream(stderr) << window.findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->toPlainText()
                            << '\n';
        app.exit(code);
    };
    if (window.state() == MainWindow::State::Stopped) {
        end(1);
        return 1;
    }
    QObject::connect(&window, &MainWindow::stateChanged, &app, [&window, end](MainWindow::State state) {
        if (state == MainWindow::State::Ready)
            window.findChild<QPushButton*>(QStringLiteral("btn_update"))->click();
        else if (state == MainWindow::State::Done)
            end(0);
        else if (state == MainWindow::State::Stopped)
            end(1);
    }, Qt::QueuedConnection);
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    if (app.arguments().contains(QStringLiteral("--unattended")))
        return runUnattended(app, window);
    return app.exec();
}
