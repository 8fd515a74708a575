#include "canbench/dbc/candbc.h"
#include "canbench/dbcui/sdbcsigwidget.h"
#include "canbench/look/stylesheets.h"
#include "dbcworkspacetest.h"
#include "openadapter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <set>

class TestDbcRowSending : public DbcWorkspaceTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void periodicSendPacksSignals();
    void onceSendsOneFrame_data();
    void onceSendsOneFrame();
    void periodBelowOneMsIsRefused_data();
    void periodBelowOneMsIsRefused();
    void deleteRemovesExactlyTheSelected();
    void sortedTableKeepsRowsTogether();
    void fileChangeReloads();
    void canFdRowIsRefusedOnAClassicFamily();

private:
    OpenAdapter m_adapter;
    std::unique_ptr<QCanBusDevice> m_can0;
    std::unique_ptr<QCanBusDevice> m_can1;
};

void TestDbcRowSending::initTestCase()
{
    QVERIFY(m_adapter.open());
    m_can0 = m_adapter.listener(0);
    m_can1 = m_adapter.listener(1);
    QVERIFY(m_can0 && m_can1);
}

void TestDbcRowSending::cleanupTestCase()
{
    m_adapter.close();
}

void TestDbcRowSending::init()
{
    setUpWindow();
}

void TestDbcRowSending::cleanup()
{
    tearDownWindow();
    OpenAdapter::settle({m_can0.get(), m_can1.get()});
}

void TestDbcRowSending::periodicSendPacksSignals()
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

void TestDbcRowSending::onceSendsOneFrame_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("channel");
    QTest::addColumn<uint>("id");
    QTest::addColumn<bool>("extended");
    QTest::newRow("CAN 2") << 0 << 1 << 0x100u << false;
    QTest::newRow("0x7ff standard") << 2 << 0 << 0x7FFu << false;
    QTest::newRow("0x800 extended") << 3 << 0 << 0x800u << true;
}

void TestDbcRowSending::onceSendsOneFrame()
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

void TestDbcRowSending::periodBelowOneMsIsRefused_data()
{
    QTest::addColumn<QString>("period");
    QTest::newRow("0, as event messages have") << "0";
    QTest::newRow("empty") << "";
    QTest::newRow("not a number") << "abc";
    QTest::newRow("negative") << "-5";
}

// Back-to-back frames without end would flood the bus: "send" refuses, "once" still sends.
void TestDbcRowSending::periodBelowOneMsIsRefused()
{
    QFETCH(QString, period);
    open(m_dbcPath);
    m_window->addMessageRow(0);
    cell<QLineEdit>(0, 8)->setText(period);
    auto* send = cell<QPushButton>(0, 9);
    auto* once = cell<QPushButton>(0, 10);
    send->click();
    QCOMPARE(m_boxes, QStringList{QStringLiteral("警告:发送周期无效，无法周期发送。\n周期须为不小于1的整数（ms）。")});
    QCOMPARE(send->property("S_status").toInt(), 0);
    QVERIFY(send->styleSheet() != styleButtonActive);
    QVERIFY(once->isEnabled());
    QTest::qWait(100);
    QCOMPARE(m_can0->framesAvailable(), 0);

    once->click();
    QCOMPARE(waitForFrames(*m_can0, 1).size(), 1);
    QTest::qWait(100);
    QCOMPARE(m_can0->framesAvailable(), 0);
}

void TestDbcRowSending::deleteRemovesExactlyTheSelected()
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

void TestDbcRowSending::sortedTableKeepsRowsTogether()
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

void TestDbcRowSending::fileChangeReloads()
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

// The adapter here is a WCAN-1, which has no CAN FD: a CAN FD message's row says so and
// sends nothing, once or periodically; a classic row of the same file still sends.
void TestDbcRowSending::canFdRowIsRefusedOnAClassicFamily()
{
    openFdWorkspace();
    m_window->addMessageRow(1);
    m_window->addMessageRow(0);
    const QString refused = QStringLiteral("警告:CAN FD消息无法发送。\n当前设备类型不支持CAN FD，请使用CAN FD设备。");
    cell<QPushButton>(0, 10)->click();
    QCOMPARE(m_boxes, QStringList{refused});
    auto* send = cell<QPushButton>(0, 9);
    cell<QLineEdit>(0, 8)->setText("5");
    send->click();
    QCOMPARE(m_boxes, (QStringList{refused, refused}));
    QCOMPARE(send->property("S_status").toInt(), 0);
    QVERIFY(cell<QPushButton>(0, 10)->isEnabled());

    cell<QPushButton>(1, 10)->click();
    const QList<QCanBusFrame> frames = waitForFrames(*m_can0, 1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].frameId(), 0x100u);
    QTest::qWait(100);
    QCOMPARE(m_can0->framesAvailable(), 0);
}

QTEST_MAIN(TestDbcRowSending)
#include "tst_dbcrowsending.moc"
