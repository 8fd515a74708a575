#include "dbcworkspacetest.h"

#include "canbench/look/messageboxes.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

void DbcWorkspaceTest::setUpWindow()
{
    m_dir = std::make_unique<TemporaryWorkingDirectory>();
    QVERIFY(m_dir->isValid());
    m_dbcPath = m_dir->path() + "/workspace.dbc";
    QVERIFY(putFile(m_dbcPath, kWorkspaceDbc));
    m_boxes.clear();
    setMessageBoxPresenter([this](const MessageBoxRequest& request) {
        m_boxes << request.title + ":" + request.text;
        return QMessageBox::Ok;
    });
    m_window = std::make_unique<CanDBCWidget>();
    m_window->setEncodingChooser([](const QString&) { return std::nullopt; });
}

void DbcWorkspaceTest::tearDownWindow()
{
    m_window.reset();
    setMessageBoxPresenter({});
    m_dir.reset();
}

QAction* DbcWorkspaceTest::menuAction(const QString& text)
{
    for (QMenu* menu : m_window->findChild<QMenuBar*>()->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

void DbcWorkspaceTest::open(const QString& path)
{
    m_window->setFileChooser([path](QWidget*) { return path; });
    menuAction("打开文件")->trigger();
}

void DbcWorkspaceTest::openFdWorkspace()
{
    const QString path = m_dir->path() + "/fd.dbc";
    QVERIFY(putFile(path, kFdWorkspaceDbc));
    open(path);
}

void DbcWorkspaceTest::contextMenu(const QString& actionText)
{
    whenShown<QMenu>([actionText](QMenu* menu) {
        for (QAction* action : menu->actions())
            if (action->text() == actionText)
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QWidget* viewport = table()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(viewport, &event);
}

QStringList DbcWorkspaceTest::names()
{
    QStringList result;
    for (int row = 0; row < table()->rowCount(); ++row)
        result << table()->item(row, 0)->text();
    return result;
}
