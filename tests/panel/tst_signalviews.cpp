#include "canbench/dbc/candbc.h"
#include "canbench/dbcui/sdbcsigwidget.h"
#include "canbench/panel/frametable.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <algorithm>

namespace {

CanDisplayFrame frame(quint32 id, quint8 firstByte, FrameProtocol protocol = FrameProtocol::Can,
                      FrameDirection direction = FrameDirection::Received)
{
    CanDisplayFrame f{};
    f.identifier = id;
    f.length = 8;
    f.protocol = protocol;
    f.direction = direction;
    f.data[0] = firstByte;
    return f;
}

QWidget* cellWidget(const QTableView& table, int row, int column)
{
    return table.indexWidget(table.model()->index(row, column));
}

QString text(const QTableView& table, int row, int column)
{
    return table.model()->data(table.model()->index(row, column)).toString();
}

QString viewBytes(QTableView& table, int row)
{
    auto* view = qobject_cast<SDbcSigWidget*>(cellWidget(table, row, 9));
    return view ? view->frameText() : QString();
}

} // namespace

class TestSignalViews : public QObject {
    Q_OBJECT

private slots:
    void init();
    void viewsOnlyForReceivedClassicFramesOfTheDatabase();
    void existingRowsGetViewsWhenTheDatabaseArrives();
    void laterDatabaseWithoutTheMessageRemovesTheView();
    void clearDeletesViews();
    void viewsMoveWithTheirRowsAtTheCap();
    void shortFramesReachTheViewZeroFilled();
    void viewHidesTheDataText();
    void viewOutOfSightCatchesUpWhenScrolledTo();
    void canFdMessagesGetTheWholePayload();

private:
    CanDBC m_engine;
    CanDBC m_doors;
};

void TestSignalViews::init()
{
    for (auto [dbc, file] : {std::pair{&m_engine, "engine.dbc"}, std::pair{&m_doors, "doors.dbc"}}) {
        dbc->setEncoding("Utf-8");
        QVERIFY(dbc->loadFile(QStringLiteral(CANBENCH_TEST_DATA "/") + file));
    }
}

void TestSignalViews::viewsOnlyForReceivedClassicFramesOfTheDatabase()
{
    QTableView widget;
    FrameTable table(&widget);
    table.setDbc(&m_engine);
    table.show(frame(0x100, 0x10));                                                    // row 0
    table.show(frame(0x300, 0x10));                                                    // row 1: unknown id
    table.show(frame(0x200, 0x01, FrameProtocol::CanFd));                              // row 2: FD
    table.show(frame(0x100, 0x10, FrameProtocol::Can, FrameDirection::Sent));          // row 3: sent

    QVERIFY(table.hasSignalView(0));
    QCOMPARE(viewBytes(widget, 0), QStringLiteral("10 00 00 00 00 00 00 00 "));
    for (int row : {1, 2, 3}) {
        QVERIFY(!table.hasSignalView(row));
        QVERIFY(!cellWidget(widget, row, 9));
        QVERIFY(!text(widget, row, 9).isEmpty());
    }
    table.show(frame(0x100, 0x20));
    QCOMPARE(viewBytes(widget, 0), QStringLiteral("20 00 00 00 00 00 00 00 "));
    QCOMPARE(text(widget, 0, 0), QStringLiteral("2"));
}

void TestSignalViews::existingRowsGetViewsWhenTheDatabaseArrives()
{
    QTableView widget;
    FrameTable table(&widget);
    table.show(frame(0x200, 0x01));
    table.show(frame(0x100, 0x02));
    QVERIFY(!cellWidget(widget, 0, 9) && !cellWidget(widget, 1, 9));

    table.setDbc(&m_engine);
    QVERIFY(table.hasSignalView(0) && table.hasSignalView(1));
    table.show(frame(0x100, 0x44));
    QCOMPARE(viewBytes(widget, 1), QStringLiteral("44 00 00 00 00 00 00 00 "));
}

void TestSignalViews::laterDatabaseWithoutTheMessageRemovesTheView()
{
    QTableView widget;
    FrameTable table(&widget);
    table.setDbc(&m_engine);
    table.show(frame(0x100, 0x10));
    table.show(frame(0x200, 0x01));
    QWidget* doorsView = cellWidget(widget, 1, 9);

    table.setDbc(&m_doors);
    QVERIFY(!table.hasSignalView(0));
    QVERIFY(!cellWidget(widget, 0, 9));
    QCOMPARE(text(widget, 0, 9), QStringLiteral("10 00 00 00 00 00 00 00 "));
    QVERIFY(table.hasSignalView(1));
    QVERIFY(cellWidget(widget, 1, 9) != doorsView);  // rebuilt for the new database

    table.show(frame(0x100, 0x11));
    QVERIFY(!cellWidget(widget, 0, 9));
    QCOMPARE(text(widget, 0, 9), QStringLiteral("11 00 00 00 00 00 00 00 "));
}

void TestSignalViews::clearDeletesViews()
{
    QTableView widget;
    FrameTable table(&widget);
    table.setDbc(&m_engine);
    table.show(frame(0x100, 0x10));
    QPointer<QWidget> view = cellWidget(widget, 0, 9);
    table.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(view.isNull());
    QVERIFY(!table.hasSignalView(0));

    table.show(frame(0x100, 0x33));
    QVERIFY(table.hasSignalView(0));
    QCOMPARE(viewBytes(widget, 0), QStringLiteral("33 00 00 00 00 00 00 00 "));
}

void TestSignalViews::viewsMoveWithTheirRowsAtTheCap()
{
    QTableView widget;
    FrameTable table(&widget);
    table.setDbc(&m_engine);
    table.show(frame(0x5, 0x00));    // row 0, pushed out later
    table.show(frame(0x100, 0x10));  // row 1, with a view
    for (quint32 id = 0x1000; id < 0x1000 + 999; ++id)
        table.show(frame(id, 0));
    QCOMPARE(widget.model()->rowCount(), 1001);
    table.show(frame(0x9999, 0));  // removes row 0

    QVERIFY(table.hasSignalView(0));
    QVERIFY(!table.hasSignalView(1));
    table.show(frame(0x100, 0x77));
    QCOMPARE(viewBytes(widget, 0), QStringLiteral("77 00 00 00 00 00 00 00 "));
}

// A view always gets eight bytes: what a short frame lacks is zero, also where an earlier
// longer frame of the row had bytes.
void TestSignalViews::shortFramesReachTheViewZeroFilled()
{
    QTableView widget;
    FrameTable table(&widget);
    table.setDbc(&m_engine);
    CanDisplayFrame shortFrame = frame(0x100, 0x12);
    shortFrame.length = 2;
    shortFrame.data[1] = 0x34;
    table.show(shortFrame);
    QCOMPARE(viewBytes(widget, 0), QStringLiteral("12 34 00 00 00 00 00 00 "));

    CanDisplayFrame full = frame(0x100, 0xff);
    std::fill_n(full.data, 8, 0xff);
    table.show(full);
    table.show(shortFrame);
    QCOMPARE(viewBytes(widget, 0), QStringLiteral("12 34 00 00 00 00 00 00 "));
}

// Nothing of the cell shows around the view's controls: the model gives the cell no text,
// and the view paints its own background over the cell, even over a selected row's.
void TestSignalViews::viewHidesTheDataText()
{
    QTableView widget;
    FrameTable table(&widget);
    table.setDbc(&m_engine);
    table.show(frame(0x100, 0xc0));
    const QModelIndex data = widget.model()->index(0, 9);
    QVERIFY(!widget.model()->data(data, Qt::DisplayRole).isValid());
    table.show(frame(0x100, 0xc1));
    QVERIFY(!widget.model()->data(data, Qt::DisplayRole).isValid());

    widget.resize(1400, 300);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.selectRow(0);
    QWidget* view = cellWidget(widget, 0, 9);
    const QImage shot = widget.viewport()->grab().toImage();
    // Beside the drawn "+" of the flat expand button, which has no background of its own.
    const QPoint besidePlus = view->mapTo(widget.viewport(), QPoint(3, 3));
    QCOMPARE(shot.pixelColor(besidePlus), QColor(0xC8, 0xC8, 0xFA));
}

// A view scrolled out of sight is not decoded on every frame, and shows the row's last
// frame once it is scrolled into sight.
void TestSignalViews::viewOutOfSightCatchesUpWhenScrolledTo()
{
    QTableView widget;
    FrameTable table(&widget);
    table.setDbc(&m_engine);
    widget.resize(600, 200);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    table.show(frame(0x100, 0x11));
    for (quint32 id = 0x300; id < 0x328; ++id)
        table.show(frame(id, 0));
    table.show(frame(0x200, 0x22));
    const int last = widget.model()->rowCount() - 1;
    QCOMPARE(viewBytes(widget, last), QStringLiteral("22 00 00 00 00 00 00 00 "));

    table.show(frame(0x200, 0x33));
    table.show(frame(0x100, 0x44));
    QCOMPARE(viewBytes(widget, last), QStringLiteral("22 00 00 00 00 00 00 00 "));
    QCOMPARE(viewBytes(widget, 0), QStringLiteral("44 00 00 00 00 00 00 00 "));
    widget.scrollToBottom();
    QCOMPARE(viewBytes(widget, last), QStringLiteral("33 00 00 00 00 00 00 00 "));
}

// A CAN FD message's view decodes past byte 8, from any frame of it, zero-filled to the
// message's 16 bytes; a CAN FD frame of a classic message still shows its bytes.
void TestSignalViews::canFdMessagesGetTheWholePayload()
{
    CanDBC dbc;
    dbc.setEncoding("Utf-8");
    QVERIFY(dbc.loadBytes("VERSION \"\"\n\nBU_: Engine Cluster\n\n"
                          "BO_ 256 EngineData: 8 Engine\n SG_ Speed : 0|16@1+ (1,0) [0|0] \"\" Cluster\n\n"
                          "BO_ 768 Battery: 16 Engine\n SG_ Cells : 96|16@1+ (1,0) [0|0] \"\" Cluster\n"));
    QTableView widget;
    FrameTable table(&widget);
    table.setDbc(&dbc);
    const auto cellsValue = [&](int row) {
        auto* view = qobject_cast<SDbcSigWidget*>(cellWidget(widget, row, 9));
        QLayoutItem* field = view ? view->findChild<QGridLayout*>()->itemAtPosition(0, 1) : nullptr;
        auto* label = field ? qobject_cast<QLabel*>(field->widget()) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    };

    CanDisplayFrame fd = frame(0x300, 0x01, FrameProtocol::CanFdBrs);
    fd.length = 16;
    fd.data[12] = 0x34;
    fd.data[13] = 0x12;
    table.show(fd);                                                       // row 0
    QVERIFY(table.hasSignalView(0));
    QCOMPARE(viewBytes(widget, 0), QStringLiteral("01 00 00 00 00 00 00 00 00 00 00 00 34 12 00 00 "));
    QCOMPARE(cellsValue(0), QStringLiteral("4660"));

    fd.length = 12;
    table.show(fd);
    QCOMPARE(viewBytes(widget, 0), QStringLiteral("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "));
    QCOMPARE(cellsValue(0), QStringLiteral("0"));
    fd.length = 64;
    std::fill_n(fd.data + 16, 48, 0xee);
    table.show(fd);
    QCOMPARE(viewBytes(widget, 0).size(), 64 * 3);
    QCOMPARE(cellsValue(0), QStringLiteral("4660"));

    table.show(frame(0x100, 0x01, FrameProtocol::CanFd));                 // row 1: classic message
    QVERIFY(!table.hasSignalView(1));
    QVERIFY(!text(widget, 1, 9).isEmpty());
}

QTEST_MAIN(TestSignalViews)
#include "tst_signalviews.moc"
