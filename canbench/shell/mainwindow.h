#pragma once
// The workbench's main window: the CAN panel, the menus that show the auxiliary windows,
// and a status bar with the version, the maker's link and a clock.

#include <QMainWindow>

#include <memory>

class CANTool;
class CanDBCWidget;
class CanMSWidget;
class QAction;
class QLabel;
class ReplayWindow;
class TraceLogWindow;
class SCANTracingW;
class SignalPlotWindow;
class StatisticsWindow;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static const QString kMakerName;
    static const QString kMakerAddress;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setVersionText(const QString& text);
    void setAboutText(const QString& text);

    CANTool* canTool() const { return m_canTool; }
    CanMSWidget* msWidget() const { return m_msWidget.get(); }
    CanDBCWidget* dbcWidget() const { return m_dbcWidget.get(); }
    SCANTracingW* tracingWindow() const { return m_tracingWindow.get(); }
    ReplayWindow* replayWindow() const { return m_replayWindow.get(); }
    TraceLogWindow* logWindow() const { return m_logWindow.get(); }
    StatisticsWindow* statisticsWindow() const { return m_statisticsWindow.get(); }
    SignalPlotWindow* plotWindow() const { return m_plotWindow.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createAuxiliaryWindows();
    void buildStatusBar();
    void placeOnScreen();

    std::unique_ptr<Ui::MainWindow> ui;
    CANTool* m_canTool = nullptr;
    std::unique_ptr<CanMSWidget> m_msWidget;
    std::unique_ptr<CanDBCWidget> m_dbcWidget;
    std::unique_ptr<SCANTracingW> m_tracingWindow;
    std::unique_ptr<ReplayWindow> m_replayWindow;
    std::unique_ptr<TraceLogWindow> m_logWindow;
    QMetaObject::Connection m_logConnection;
    std::unique_ptr<StatisticsWindow> m_statisticsWindow;
    std::unique_ptr<SignalPlotWindow> m_plotWindow;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_clockLabel = nullptr;
    QString m_aboutText;
};
