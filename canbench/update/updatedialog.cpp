#include "canbench/update/updatedialog.h"

#include "common/manifest/publication.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdateDialog::UpdateDialog(QWidget* parent, const QString& currentVersion, const QString& newVersion, bool verified,
                           UpdateRoute route)
    : QDialog(parent)
{
    setWindowTitle(tr("检查更新"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(300, 250);

    const bool byUpdater = route == UpdateRoute::Updater;
    QString text = (byUpdater ? tr("发现有新版本更新，是否更新。\n当前版本：%1\n新版本：%2")
                              : tr("发现有新版本更新，请通过系统的软件包管理器安装。\n当前版本：%1\n新版本：%2"))
                       .arg(currentVersion, newVersion);
    if (!verified)
        text += QLatin1Char('\n') + manifest::unverifiedUpdateNotice();
    auto* message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("lab_message"));
    message->setAlignment(Qt::AlignCenter);

    auto* showLog = new QPushButton(tr("点击查看更新内容"), this);
    showLog->setObjectName(QStringLiteral("btn_showLog"));
    auto* cancel = new QPushButton(byUpdater ? tr("取消") : tr("确定"), this);
    cancel->setObjectName(QStringLiteral("btn_cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (byUpdater) {
        auto* update = new QPushButton(tr("更新"), this);
        update->setObjectName(QStringLiteral("btn_update"));
        buttons->addWidget(update);
        connect(update, &QPushButton::clicked, this, &UpdateDialog::updateRequested);
    }
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(showLog);
    layout->addLayout(buttons);

    connect(showLog, &QPushButton::clicked, this, &UpdateDialog::showLogRequested);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}
