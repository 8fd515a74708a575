#include "common/language/uilanguage.h"
#include "upgrader/mainwindow.h"
#include "upgrader/updatesession.h"

#include <QApplication>
#include <QTextStream>

#include <cstring>

namespace {

bool hasArgument(int argc, char* argv[], const char* wanted)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    }
    return false;
}

// "--unattended" runs the update without a window: it installs as soon as the check
// allows, writes the log to stderr line by line and ends when the update is complete
// (exit code 0) or has stopped (1). For scripted installs and tests; the workbench starts
// the updater without arguments.
int runUnattended(QCoreApplication& app)
{
    UpdateSession session;
    QTextStream log(stderr);
    QObject::connect(&session, &UpdateSession::logLine, &app, [&log](const QString& line) {
        log << line << '\n';
        log.flush();
    });
    QObject::connect(&session, &UpdateSession::stateChanged, &app, [&app, &session](UpdateSession::State state) {
        if (state == UpdateSession::State::Ready)
            session.install();
        else if (state == UpdateSession::State::Done)
            app.exit(0);
        else if (state == UpdateSession::State::Stopped)
            app.exit(1);
    }, Qt::QueuedConnection);
    session.start();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    if (hasArgument(argc, argv, "--unattended")) {
        QCoreApplication app(argc, argv);
        uilanguage::setUp();
        return runUnattended(app);
    }
    QApplication app(argc, argv);
    uilanguage::setUp();
    MainWindow window;
    window.show();
    return app.exec();
}
