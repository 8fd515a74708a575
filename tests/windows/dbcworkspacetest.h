#pragma once
// What the DBC workspace's test programs share: a fixture database in a fresh working
// directory, a window whose message boxes are recorded, and helpers that drive its menus.

#include "canbench/windows/candbcwidget.h"
#include "tests/support/testfiles.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <memory>

// Index order (ascending id): 0 EngineData 0x100, 1 Status 0x200, 2 LastStandard 0x7FF,
// 3 FirstExtended 0x800.
inline const QByteArray kWorkspaceDbc = R"(VERSION ""

BU_: Engine Gateway

BO_ 256 EngineData: 8 Engine
 SG_ Speed : 0|16@1+ (0.01,0) [0|250] "km/h" Gateway
 SG_ Gear : 16|4@1+ (1,0) [0|15] "" Gateway

BO_ 512 Status: 4 Gateway
 SG_ Counter : 7|8@0+ (1,0) [0|255] "" Engine

BO_ 2047 LastStandard: 8 Engine
 SG_ Low : 0|8@1+ (1,0) [0|255] "" Gateway

BO_ 2147485696 FirstExtended: 8 Engine
 SG_ High : 0|8@1+ (1,0) [0|255] "" Gateway

CM_ BO_ 256 "发动机";
BA_DEF_ BO_ "GenMsgCycleTime" INT 0 65535;
BA_ "GenMsgCycleTime" BO_ 256 100;
)";

// Index order: 0 Classic 0x100 (8 bytes), 1 Battery 0x400 (20 bytes, StandardCAN_FD, bit
// rate switched), 2 Status 0x800 (12 bytes, ExtendedCAN_FD, no switch).
inline const QByteArray kFdWorkspaceDbc = R"(VERSION ""

BU_: Engine Gateway

BO_ 256 Classic: 8 Engine
 SG_ Speed : 0|16@1+ (1,0) [0|0] "" Gateway

BO_ 1024 Battery: 20 Engine
 SG_ Voltage : 144|16@1+ (0.1,0) [0|0] "V" Gateway

BO_ 2147485696 Status: 12 Engine
 SG_ Flags : 88|8@1+ (1,0) [0|0] "" Gateway

BA_DEF_ BO_  "VFrameFormat" ENUM  "StandardCAN","ExtendedCAN","reserved","reserved","reserved","reserved","reserved","reserved","reserved","reserved","reserved","reserved","reserved","reserved","StandardCAN_FD","ExtendedCAN_FD";
BA_DEF_ BO_  "CANFD_BRS" ENUM  "0","1";
BA_DEF_DEF_  "VFrameFormat" "StandardCAN";
BA_DEF_DEF_  "CANFD_BRS" "0";
BA_ "VFrameFormat" BO_ 1024 14;
BA_ "CANFD_BRS" BO_ 1024 1;
BA_ "VFrameFormat" BO_ 2147485696 15;
)";

inline const QByteArray kRejectedDbc =
    "VERSION \"\"\n\nBO_ x200 Broken: 8 Engine\n SG_ V : 0|8@1+ (1,0) [0|255] \"\" X\n";

// Runs act on the first visible top-level widget of type T once it shows, for example
// inside a modal dialog's or a menu's own event loop.
template <typename T>
inline void whenShown(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* shown = qobject_cast<T*>(widget);
            if (shown && shown->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(shown);
                return;
            }
        }
    });
    timer->start();
}

class DbcWorkspaceTest : public QObject {
protected:
    // For init() and cleanup().
    void setUpWindow();
    void tearDownWindow();

    QTableWidget* table() { return m_window->findChild<QTableWidget*>("msg_view"); }
    QAction* menuAction(const QString& text);
    // Through "打开文件", with the file dialog answering path.
    void open(const QString& path);
    // Writes kFdWorkspaceDbc into the working directory and opens it.
    void openFdWorkspace();
    // Right click on the table, then the menu entry.
    void contextMenu(const QString& actionText);
    // Column 0 of every row, top to bottom.
    QStringList names();
    template <typename T>
    T* cell(int row, int column)
    {
        return qobject_cast<T*>(table()->cellWidget(row, column));
    }

    std::unique_ptr<TemporaryWorkingDirectory> m_dir;
    std::unique_ptr<CanDBCWidget> m_window;
    QStringList m_boxes;   // "title:text" of every message box
    QString m_dbcPath;
};
