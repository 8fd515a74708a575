#include "canbench/windows/candbcwidget.h"

#include "canbench/dbc/candbc.h"
#include "canbench/dbc/sdbcsigwidget.h"
#include "canbench/shell/look/messageboxes.h"
#include "canbench/shell/look/stylesheets.h"
#include "canbench/windows/encodingdialog.h"
#include "tests/support/testfiles.h"
#include "tests/windows/openadapter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <set>

namespace {

// Index order (ascending id): 0 EngineData 0x100, 1 Status 0x200, 2 LastStandard 0x7FF,
// 3 FirstExtended 0x800.
const QByteArray kWorkspaceDbc = R"(VERSION ""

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

const QByteArray kRejectedDbc = "VERSION \"\"\n\nBO_ x200 Broken: 8 Engine\n SG_ V : 0|8@1+ (1,0) [0|255] \"\" X\n";

// Runs act on the first visible top-level widget of type T once it shows, for example
// inside a modal dialog's or a menu's own event loop.
template <typename T>
void whenShown(std::function<void(T*)> act)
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

} // namespace

class TestCanDBCWidget : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formAndMenus();
    void loadAnnouncesTheDatabase();
    void rowColumns_data();
    void rowColumns();
    void addThroughTheSelectDialog();
    void periodicSendPacksSignals();
    void onceSendsOneFrame_data();
    void onceSendsOneFrame();
    void deleteRemovesExactlyTheSelected();
    void sortedTableKeepsRowsTogether();
    void editorExpandFitsItsRow();
    void fileChangeReloads();
    void encodingChangeReloads();
    void encodingDialog();
    void failedLoadTellsWhy_data();
    void failedLoadTellsWhy();
    void skippedItemsAreShown();

private:
    QTableWidget* table() { return m_window->findChild<QTableWidget*>("msg_view"); }
    QAction* menuAction(const QString& text);
    void open(const QString& path);
    void contextMenu(const QString& actionText);
    QStringList names();
    template <typename T>
    T* cell(int row, int column) { return qobject_cast<T*>(table()->cellWidget(row, column)); }

    OpenAdapter m_adapter;
    std::unique_ptr<QCanBusDevice> m_can0;
    std::unique_ptr<QCanBusDevice> m_can1;
    std::unique_ptr<TemporaryWorkingDirectory> m_dir;
    std::unique_ptr<CanDBCWidget> m_window;
    QStringList m_boxes;
    QString m_dbcPath;
};

void TestCanDBCWidget::initTestCase()
{
    QVERIFY(m_adapter.open());
    m_can0 = m_adapter.listener(0);
    m_can1 = m_adapter.listener(1);
    QVERIFY(m_can0 && m_can1);
}

void TestCanDBCWidget::init()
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

void TestCanDBCWidget::cleanup()
{
    m_window.reset();
    setMessageBoxPresenter({});
    OpenAdapter::settle({m_can0.get(), m_can1.get()});
    m_dir.reset();
}

QAction* TestCanDBCWidget::menuAction(const QString& text)
{
    for (QMenu* menu : m_window->findChild<QMenuBar*>()->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
    return nullptr;
}

void TestCanDBCWidget::open(const QString& path)
{
    m_window->setFileChooser([path](QWidget*) { return path; });
    menuAction("打开文件")->trigger();
}

void TestCanDBCWidget::contextMenu(const QString& actionText)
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

QStringList TestCanDBCWidget::names()
{
    QStringList result;
    for (int row = 0; row < table()->rowCount(); ++row)
        result << table()->item(row, 0)->text();
    return result;
}

void TestCanDBCWidget::formAndMenus()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("CanDBCWidget"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("DBC"));
    QVERIFY(m_window->windowState() & Qt::WindowMaximized);
    const QList<QAction*> menus = m_window->findChild<QMenuBar*>()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("文件"));
    QCOMPARE(menus[1]->text(), QStringLiteral("设置"));
    QVERIFY(menuAction("打开文件") && menuAction("字符编码"));

    QCOMPARE(table()->columnCount(), 11);
    const QStringList headers{"消息名", "CAN ID(0x)", "data-endian", "DLC", "Transmitter", "Comment",
                              "data", "channel", "周期", "周期发送", "单次发送"};
    for (int column = 0; column < headers.size(); ++column)
        QCOMPARE(table()->horizontalHeaderItem(column)->text(), headers[column]);
    QVERIFY(table()->isSortingEnabled());
    QCOMPARE(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table()->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(table()->verticalHeader()->isHidden());
    QCOMPARE(table()->horizontalHeader()->styleSheet(), styleHeaderSection);
}

void TestCanDBCWidget::loadAnnouncesTheDatabase()
{
    QSignalSpy changed(m_window.get(), &CanDBCWidget::sigChangeDBC);
    open(m_dbcPath);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].value<CanDBC*>(), m_window->dbc());
    QCOMPARE(m_window->dbc()->messageCount(), 4);
    QCOMPARE(m_window->windowTitle(), "DBC-" + m_dbcPath);
    QVERIFY(m_window->findChild<QLabel*>("lab_skipped")->isHidden());
    QVERIFY(m_boxes.isEmpty());
}

void TestCanDBCWidget::rowColumns_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("period");
    QTest::newRow("Intel, cycle time") << 0 << QStringList{"EngineData", "100", "Intel", "8", "Engine", "发动机"}
                                       << "100";
    QTest::newRow("Motorola, default period") << 1 << QStringList{"Status", "200", "Motorola", "4", "Gateway", ""}
                                              << "20";
}

void TestCanDBCWidget::rowColumns()
{
    QFETCH(int, index);
    QFETCH(QStringList, texts);
    QFETCH(QString, period);
    m_window->dbc()->setEncoding("Utf-8");
    open(m_dbcPath);
    m_window->addMessageRow(index);
    QCOMPARE(table()->rowCount(), 1);
    for (int column = 0; column < texts.size(); ++column)
        QCOMPARE(table()->item(0, column)->text(), texts[column]);
    QVERIFY(cell<SDbcSigWidget>(0, 6));
    auto* channel = cell<QComboBox>(0, 7);
    QCOMPARE(channel->count(), 2);
    QCOMPARE(channel->itemText(0), QStringLiteral("CAN 1"));
    QCOMPARE(channel->itemText(1), QStringLiteral("CAN 2"));
    QCOMPARE(cell<QLineEdit>(0, 8)->text(), period);
    auto* send = cell<QPushButton>(0, 9);
    QCOMPARE(send->text(), QStringLiteral("send"));
    QCOMPARE(send->property("S_status").toInt(), 0);
    QCOMPARE(cell<QPushButton>(0, 10)->text(), QStringLiteral("once"));
    for (int column = 7; column <= 10; ++column)
        QCOMPARE(table()->cellWidget(0, column)->maximumHeight(), 50);
}

void TestCanDBCWidget::addThroughTheSelectDialog()
{
    open(m_dbcPath);
    auto pick = [this](QList<int> rows) {
        whenShown<QDialog>([rows](QDialog* dialog) {
            auto* list = dialog->findChild<QTableWidget*>("tableWidget");
            for (int row : rows)
                list->selectionModel()->select(list->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        contextMenu("添加");
    };
    pick({0, 2});
    QCOMPARE(names(), (QStringList{"EngineData", "LastStandard"}));
    // A message appears at most once.
    pick({1, 2});
    QCOMPARE(names(), (QStringList{"EngineData", "LastStandard", "Status"}));
    m_window->addMessageRow(0);
    QCOMPARE(table()->rowCount(), 3);
}

void TestCanDBCWidget::periodicSendPacksSignals()
{
    open(m_dbcPath);
    m_window->addMessageRow(0);
    auto* editor = cell<SDbcSigWidget>(0, 6);
    editor->findChild<QDoubleSpinBox*>()->setValue(10.0);   // Speed 1000 = e8 03
    cell<QLineEdit>(0, 8)->setText("5");
    auto* send = cell<QPushButton>(0, 9);
    auto* once = cell<QPushButton>(0, 10);
    send->click();
    QCOMPARE(send->property("S_status").toInt(), 1);
    QCOMPARE(send->styleSheet(), styleButtonActive);
    QVERIFY(!once->isEnabled());
    QList<QCanBusFrame> frames = waitForFrames(*m_can0, 3);
    QVERIFY(frames.size() >= 3);
    QCOMPARE(frames[0].frameId(), 0x100u);
    QVERIFY(!frames[0].hasExtendedFrameFormat());
    QCOMPARE(frames[0].payload(), QByteArray::fromHex("e803000000000000"));

    // With the editor's check box set, each change reaches the running send.
    editor->findChild<QCheckBox*>()->setChecked(true);
    editor->findChild<QSpinBox*>()->setValue(3);   // Gear in byte 2
    QVERIFY(QTest::qWaitFor([&] {
        const QList<QCanBusFrame> latest = m_can0->readAllFrames();
        return !latest.isEmpty() && latest.last().payload() == QByteArray::fromHex("e803030000000000");
    }, 5000));

    send->click();
    QCOMPARE(send->property("S_status").toInt(), 0);
    QCOMPARE(send->styleSheet(), QStringLiteral(" "));
    QVERIFY(once->isEnabled());
    OpenAdapter::settle({m_can0.get()});
    QTest::qWait(100);
    QCOMPARE(m_can0->framesAvailable(), 0);
}

void TestCanDBCWidget::onceSendsOneFrame_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("channel");
    QTest::addColumn<uint>("id");
    QTest::addColumn<bool>("extended");
    QTest::newRow("CAN 2") << 0 << 1 << 0x100u << false;
    QTest::newRow("0x7ff standard") << 2 << 0 << 0x7FFu << false;
    QTest::newRow("0x800 extended") << 3 << 0 << 0x800u << true;
}

void TestCanDBCWidget::onceSendsOneFrame()
{
    QFETCH(int, index);
    QFETCH(int, channel);
    QFETCH(uint, id);
    QFETCH(bool, extended);
    open(m_dbcPath);
    m_window->addMessageRow(index);
    cell<QComboBox>(0, 7)->setCurrentIndex(channel);
    cell<QLineEdit>(0, 8)->setText("10");
    cell<QPushButton>(0, 10)->click();
    QCanBusDevice& listener = channel ? *m_can1 : *m_can0;
    const QList<QCanBusFrame> frames = waitForFrames(listener, 1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].frameId(), id);
    QCOMPARE(frames[0].hasExtendedFrameFormat(), extended);
    QCOMPARE(cell<QPushButton>(0, 9)->property("S_status").toInt(), 0);
    QTest::qWait(100);
    QCOMPARE(listener.framesAvailable(), 0);
}

void TestCanDBCWidget::deleteRemovesExactlyTheSelected()
{
    open(m_dbcPath);
    for (int index = 0; index < 4; ++index) {
        m_window->addMessageRow(index);
        cell<QLineEdit>(index, 8)->setText("5");
        cell<QPushButton>(index, 9)->click();
    }
    for (int row : {0, 2, 3})
        table()->selectionModel()->select(table()->model()->index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    contextMenu("删除");
    QCOMPARE(names(), (QStringList{"Status"}));

    OpenAdapter::settle({m_can0.get()});
    const QList<QCanBusFrame> frames = waitForFrames(*m_can0, 20);
    std::set<quint32> ids;
    for (const QCanBusFrame& frame : frames)
        ids.insert(frame.frameId());
    QCOMPARE(ids, (std::set<quint32>{0x200}));
}

void TestCanDBCWidget::sortedTableKeepsRowsTogether()
{
    open(m_dbcPath);
    table()->sortItems(0, Qt::AscendingOrder);
    for (int index : {3, 0, 2, 1})
        m_window->addMessageRow(index);
    QCOMPARE(names(), (QStringList{"EngineData", "FirstExtended", "LastStandard", "Status"}));
    for (int row = 0; row < table()->rowCount(); ++row) {
        const quint32 id = table()->item(row, 1)->text().toUInt(nullptr, 16);
        cell<QLineEdit>(row, 8)->setText("0");
        cell<QPushButton>(row, 10)->click();
        const QList<QCanBusFrame> frames = waitForFrames(*m_can0, 1);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].frameId(), id);
        const int index = m_window->dbc()->indexOfMessage(id);
        const QString signalName = m_window->dbc()->message(index).signalOrder.first();
        bool found = false;
        for (QLabel* label : cell<SDbcSigWidget>(row, 6)->findChildren<QLabel*>())
            found = found || label->text() == signalName;
        QVERIFY2(found, qPrintable(table()->item(row, 0)->text()));
    }
}

void TestCanDBCWidget::editorExpandFitsItsRow()
{
    open(m_dbcPath);
    m_window->addMessageRow(1);
    m_window->addMessageRow(0);
    for (QPushButton* button : cell<SDbcSigWidget>(1, 6)->findChildren<QPushButton*>())
        if (button->text().isEmpty())
            button->click();
    QCOMPARE(table()->rowHeight(1), 30 * 2 + 45);
    QVERIFY(table()->rowHeight(0) != 30 * 2 + 45);
}

void TestCanDBCWidget::fileChangeReloads()
{
    open(m_dbcPath);
    m_window->addMessageRow(0);
    m_window->addMessageRow(1);
    cell<QLineEdit>(0, 8)->setText("5");
    cell<QPushButton>(0, 9)->click();
    QVERIFY(!waitForFrames(*m_can0, 1).isEmpty());

    QSignalSpy changed(m_window.get(), &CanDBCWidget::sigChangeDBC);
    QVERIFY(putFile(m_dbcPath, kWorkspaceDbc + "\nCM_ BO_ 512 \"changed\";\n"));
    QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 5000);
    QCOMPARE(m_boxes.value(0), QStringLiteral("文件更改:文件发生变化，是否刷新？"));
    QCOMPARE(table()->rowCount(), 0);
    OpenAdapter::settle({m_can0.get()});
    QTest::qWait(100);
    QCOMPARE(m_can0->framesAvailable(), 0);
    // The reloaded file is watched again.
    m_window->addMessageRow(1);
    QCOMPARE(table()->item(0, 5)->text(), QStringLiteral("changed"));
}

void TestCanDBCWidget::encodingChangeReloads()
{
    open(m_dbcPath);
    m_window->addMessageRow(0);
    QSignalSpy changed(m_window.get(), &CanDBCWidget::sigChangeDBC);
    QString offered;
    m_window->setEncodingChooser([&offered](const QString& current) {
        offered = current;
        return std::optional<QString>();
    });
    menuAction("字符编码")->trigger();
    QCOMPARE(offered, QStringLiteral("ANSI"));
    QCOMPARE(table()->rowCount(), 1);
    QCOMPARE(changed.size(), 0);

    m_window->setEncodingChooser([](const QString&) { return std::optional<QString>("Utf-8"); });
    menuAction("字符编码")->trigger();
    QCOMPARE(m_window->dbc()->encoding(), QStringLiteral("Utf-8"));
    QCOMPARE(table()->rowCount(), 0);
    QCOMPARE(changed.size(), 1);

    // After a cancelled open dialog there is no file to reload, and nothing to tell.
    open(QString());
    menuAction("字符编码")->trigger();
    QCOMPARE(changed.size(), 1);
    QVERIFY(m_boxes.isEmpty());
}

void TestCanDBCWidget::encodingDialog()
{
    EncodingDialog dialog("Utf-8");
    auto* box = dialog.findChild<QComboBox*>();
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), QStringLiteral("Utf-8"));
    box->setCurrentText("ANSI");
    dialog.show();
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == "ok")
            button->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.encoding(), QStringLiteral("ANSI"));
}

void TestCanDBCWidget::failedLoadTellsWhy_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("told");
    QTest::newRow("missing") << "missing.dbc" << QByteArray() << true;
    QTest::newRow("rejected") << "rejected.dbc" << kRejectedDbc << true;
    QTest::newRow("cancelled") << "" << QByteArray() << false;
}

void TestCanDBCWidget::failedLoadTellsWhy()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(bool, told);
    open(m_dbcPath);
    m_window->addMessageRow(0);
    QString path;
    if (!file.isEmpty())
        path = m_dir->path() + "/" + file;
    if (!content.isEmpty())
        QVERIFY(putFile(path, content));

    QSignalSpy changed(m_window.get(), &CanDBCWidget::sigChangeDBC);
    open(path);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(table()->rowCount(), 1);
    QCOMPARE(m_window->windowTitle(), "DBC-" + m_dbcPath);
    QCOMPARE(m_boxes.size(), told ? 1 : 0);
    if (told) {
        const QString prefix = QStringLiteral("警告:DBC文件加载失败：");
        QVERIFY2(m_boxes[0].startsWith(prefix) && m_boxes[0].size() > prefix.size(), qPrintable(m_boxes[0]));
    }
}

void TestCanDBCWidget::skippedItemsAreShown()
{
    const QString path = m_dir->path() + "/skips.dbc";
    QVERIFY(putFile(path, kWorkspaceDbc + "\nBO_ 768 NoSignals: 2 Gateway\n"));
    open(path);
    auto* skipped = m_window->findChild<QLabel*>("lab_skipped");
    const QStringList warnings = m_window->dbc()->warnings();
    QVERIFY(!warnings.isEmpty());
    QVERIFY(skipped->isVisible() || !skipped->isHidden());
    QCOMPARE(skipped->text(), QStringLiteral("已跳过 %1 项").arg(warnings.size()));
    QVERIFY(skipped->toolTip().contains(warnings.first()));

    open(m_dbcPath);
    QVERIFY(skipped->isHidden());
}

QTEST_MAIN(TestCanDBCWidget)
#include "tst_candbcwidget.moc"
