// The updater with a user who presses "更新" as soon as it is offered: started by the kill
// test, which ends it at random moments. Exits 0 once the update is complete, 1 when it
// stopped with a failure headline.

#include "upgrader/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    auto* update = window.findChild<QPushButton*>(QStringLiteral("btn_update"));
    auto* finished = window.findChild<QPushButton*>(QStringLiteral("btn_finished"));
    auto* headline = window.findChild<QLabel*>(QStringLiteral("label"));
    const QStringList failures{QStringLiteral("本地更新文件不存在！"), QStringLiteral("连接服务器失败！"),
                               QStringLiteral("更新校验错误！"), QStringLiteral("下载文件失败！")};
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (update->isEnabled())
            update->click();
        else if (finished->isEnabled())
            app.exit(0);
        else if (failures.contains(headline->text()))
            app.exit(1);
    });
    poll.start(1);
    return app.exec();
}
