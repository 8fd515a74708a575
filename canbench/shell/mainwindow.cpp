#include "canbench/shell/mainwindow.h"
#include "ui_mainwindow.h"

#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"
#include "canbench/panel/cantool.h"
#include "canbench/traces/tracefiles.h"
#include "canbench/windows/candbcwidget.h"
#include "canbench/windows/canmswidget.h"
#include "canbench/windows/replaywindow.h"
#include "canbench/windows/scantracingw.h"
#include "canbench/windows/signalplotwindow.h"
#include "canbench/windows/statisticswindow.h"
#include "canbench/windows/tracelogwindow.h"
#include "common/language/languagemenu.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTime>
#include <QTimer>

const QString MainWindow::kMakerName = QStringLiteral("canbench");
const QString MainWindow::kMakerAddress = QStringLiteral("https://www.canbench.example/");

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    ui->centralwidget->setStyleSheet(QStringLiteral("background-color:#ecf6f9"));
    applyMenuBarLook(this);
    setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
    setWindowTitle(tr("车载CAN总线调试工具"));

    m_canTool = new CANTool;
    ui->horizontalLayout->addWidget(m_canTool);
    createAuxiliaryWindows();
    buildStatusBar();

    auto* clock = new QTimer(this);
    connect(clock, &QTimer::timeout, this,
            [this] { m_clockLabel->setText(QTime::currentTime().toString(Qt::TextDate)); });
    clock->start(1000);

    resize(800, 800);
    placeOnScreen();
    setFocusPolicy(Qt::ClickFocus);
}

// The panel goes first: its signal views read the database that the DBC window owns.
MainWindow::~MainWindow()
{
    delete m_canTool;
}

// The auxiliary windows live as long as the program, without a parent; the menus only show
// them. The multi-frame sender and the DBC window need an open device.
void MainWindow::createAuxiliaryWindows()
{
    m_msWidget = std::make_unique<CanMSWidget>();
    QMenu* toolMenu = menuBar()->addMenu(tr("工具"));
    QAction* multiSend = toolMenu->addAction(tr("CAN多发"));
    multiSend->setEnabled(false);
    connect(multiSend, &QAction::triggered, m_msWidget.get(), &QWidget::show);

    m_dbcWidget = std::make_unique<CanDBCWidget>();
    QAction* dbc = toolMenu->addAction(QStringLiteral("DBC"));
    dbc->setEnabled(false);
    connect(dbc, &QAction::triggered, m_dbcWidget.get(), &QWidget::show);

    // The menu bar keeps its three menus; the language waits among the tools.
    toolMenu->addSeparator();
    toolMenu->addMenu(
        languageMenu(this, [this](const QString& title, const QString& text) { showInformation(this, title, text); }));

    connect(m_dbcWidget.get(), &CanDBCWidget::sigChangeDBC, m_canTool, &CANTool::onChangeDBC);
    connect(m_canTool, &CANTool::sigMenuOption, this, [multiSend, dbc](int openCanType) {
        multiSend->setEnabled(openCanType > 0);
        dbc->setEnabled(openCanType > 0);
    });

    // The statistics take every frame from the start, shown or not, so that their counts
    // agree with the panel's.
    m_statisticsWindow = std::make_unique<StatisticsWindow>();
    connect(toolMenu->addAction(tr("统计")), &QAction::triggered, m_statisticsWindow.get(), &QWidget::show);
    connect(m_canTool, &CANTool::sigBusFrames, m_statisticsWindow.get(), &StatisticsWindow::onBusFrames);
    connect(m_canTool, &CANTool::sigCountersReset, m_statisticsWindow.get(), &StatisticsWindow::reset);
    connect(m_canTool, &CANTool::sigMenuOption, this, [this](int openCanType) {
        if (openCanType > 0)
            m_statisticsWindow->setBitRates(m_canTool->busBitRates());
    });

    m_plotWindow = std::make_unique<SignalPlotWindow>();
    connect(toolMenu->addAction(tr("信号曲线")), &QAction::triggered, m_plotWindow.get(), &QWidget::show);
    connect(m_dbcWidget.get(), &CanDBCWidget::sigChangeDBC, m_plotWindow.get(), &SignalPlotWindow::onChangeDBC);
    connect(m_canTool, &CANTool::sigBusFrames, m_plotWindow.get(), &SignalPlotWindow::onBusFrames);

    m_tracingWindow = std::make_unique<SCANTracingW>();
    QMenu* recordMenu = menuBar()->addMenu(tr("记录"));
    connect(recordMenu->addAction(tr("记录窗口")), &QAction::triggered, m_tracingWindow.get(), &QWidget::show);
    connect(m_canTool, &CANTool::sigRecvRecords, m_tracingWindow.get(), &SCANTracingW::onRecvRecords);

    m_logWindow = std::make_unique<TraceLogWindow>();
    connect(recordMenu->addAction(tr("记录到文件")), &QAction::triggered, m_logWindow.get(), &QWidget::show);
    // The log takes the panel's bus frames only while it logs.
    connect(m_logWindow.get(), &TraceLogWindow::loggingChanged, this, [this](bool logging) {
        disconnect(m_logConnection);
        if (logging)
            m_logConnection =
                connect(m_canTool, &CANTool::sigBusFrames, m_logWindow.get(), &TraceLogWindow::onBusFrames);
    });

    m_replayWindow = std::make_unique<ReplayWindow>(m_canTool->replayPlayer(), traceFileOpener);
    connect(recordMenu->addAction(tr("回放")), &QAction::triggered, m_replayWindow.get(), &QWidget::show);
    connect(m_canTool, &CANTool::sigMenuOption, m_replayWindow.get(),
            [this](int openCanType) { m_replayWindow->setDeviceOpen(openCanType > 0); });

    QMenu* helpMenu = menuBar()->addMenu(tr("帮助"));
    connect(helpMenu->addAction(tr("关于")), &QAction::triggered, this,
            [this] { showInformation(this, tr("关于"), m_aboutText); });
    connect(helpMenu->addAction(tr("使用说明")), &QAction::triggered, this,
            [this] { showInformation(this, tr("使用说明"), tr("请查看目录中的车载CAN总线调试工具使用说明文件。")); });
}

void MainWindow::buildStatusBar()
{
    m_clockLabel = new QLabel(this);
    m_versionLabel = new QLabel(this);
    auto* container = new QWidget(this);
    auto* layout = new QHBoxLayout(container);
    layout->addWidget(m_versionLabel);
    layout->addStretch();
    layout->addWidget(m_clockLabel);

    auto* maker = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(kMakerAddress, kMakerName), this);
    maker->setObjectName(QStringLiteral("makerLink"));
    maker->setOpenExternalLinks(true);
    statusBar()->addWidget(maker);
    statusBar()->addPermanentWidget(container);
}

// Centres a 1020 x 900 area on the primary screen, never placing the window off its edge.
void MainWindow::placeOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize size = screen->size();
    move(std::max(0, (size.width() - 1020) / 2), std::max(0, (size.height() - 900) / 2));
}

void MainWindow::setVersionText(const QString& text)
{
    m_versionLabel->setText(text);
}

void MainWindow::setAboutText(const QString& text)
{
    m_aboutText = text;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    m_msWidget->close();
    m_dbcWidget->close();
    m_tracingWindow->close();
    m_replayWindow->close();
    m_logWindow->close();
    m_statisticsWindow->close();
    m_plotWindow->close();
    event->accept();
}
