// canbench-shots DIR: starts the workbench, opens the adapter on the virtual bus, lets
// traffic arrive and writes a PNG of each window into DIR. For reviewers without a screen
// (./dev shot DIR runs it offscreen beside the traffic generator).

#include "canbench/frames/framemetatypes.h"
#include "canbench/panel/cantool.h"
#include "canbench/shell/mainwindow.h"
#include "canbench/windows/scanfilterwidget.h"
#include "canbench/windows/scantracingw.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget* window, const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    const bool ok = window->grab().save(path);
    QTextStream(stdout) << (ok ? "wrote " : "could not write ") << path << "\n";
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    registerFrameMetaTypes();
    const QDir dir(app.arguments().value(1, QStringLiteral(".")));

    MainWindow window;
    window.setVersionText(QStringLiteral("v") + QStringLiteral(CANBENCH_VERSION));
    window.resize(1280, 800);
    window.show();
    CANTool* panel = window.canTool();
    panel->findChild<QPushButton*>(QStringLiteral("btn_openDevice"))->click();

    SCANTracingW* tracing = window.tracingWindow();
    tracing->show();
    for (QAction* action : tracing->findChild<QToolBar*>()->actions())
        if (action->text() == QStringLiteral("start"))
            action->trigger();
    wait(1500);

    bool ok = save(&window, dir, QStringLiteral("main-window.png"));
    ok = save(tracing, dir, QStringLiteral("record-window.png")) && ok;

    panel->findChild<QPushButton*>(QStringLiteral("btn_filter"))->click();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* filter = qobject_cast<SCanFilterWidget*>(top);
        if (!filter || !filter->isVisible())
            continue;
        for (const char* id : {"7df", "18daf110"}) {
            filter->findChild<QLineEdit*>(QStringLiteral("lineEdit_black"))->setText(QLatin1String(id));
            filter->findChild<QPushButton*>(QStringLiteral("btn_addblack"))->click();
        }
        filter->findChild<QLineEdit*>(QStringLiteral("lineEdit_white"))->setText(QStringLiteral("100"));
        filter->findChild<QPushButton*>(QStringLiteral("btn_addwhite"))->click();
        wait(200);
        ok = save(filter, dir, QStringLiteral("filter-dialog.png")) && ok;
        filter->hide();
    }
    return ok ? 0 : 1;
}
