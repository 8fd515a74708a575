#include "canbench/frames/framemetatypes.h"
#include "canbench/panel/frametable.h"

#include <QHeaderView>
#include <QSet>
#include <QTableView>
#include <QTest>

#include <cstring>

namespace {

CanDisplayFrame frame(quint32 id, FrameDirection direction = FrameDirection::Received, uint8_t channel = 0)
{
    CanDisplayFrame f{};
    f.identifier = id;
    f.channel = channel;
    f.direction = direction;
    f.length = 8;
    return f;
}

QVariant cell(const QTableView& view, int row, int column, int role = Qt::DisplayRole)
{
    return view.model()->data(view.model()->index(row, column), role);
}

QString text(const QTableView& view, int row, int column)
{
    return cell(view, row, column).toString();
}

} // namespace

class TestFrameTable : public QObject {
    Q_OBJECT

private slots:
    void tableSetUp();
    void aggregatesByIdentifierAndDirection();
    void rowTexts_data();
    void rowTexts();
    void capKeepsMapsConsistent();
    void counterResetAndClear();
    void announcesTheCellsThatChanged_data();
    void announcesTheCellsThatChanged();
};

void TestFrameTable::tableSetUp()
{
    QTableView widget;
    FrameTable table(&widget);
    QAbstractItemModel* model = widget.model();
    QCOMPARE(model->columnCount(), 10);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->headerData(9, Qt::Horizontal).toString(), QStringLiteral("Data"));
    QCOMPARE(model->headerData(9, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignLeft | Qt::AlignVCenter));
    QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignHCenter | Qt::AlignVCenter));
    QCOMPARE(widget.columnWidth(9), 1300);
    QVERIFY(!widget.verticalHeader()->isVisible() || widget.verticalHeader()->isHidden());
    QCOMPARE(widget.editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestFrameTable::aggregatesByIdentifierAndDirection()
{
    QTableView widget;
    FrameTable table(&widget);
    table.show(frame(0x100, FrameDirection::Received, 0));
    table.show(frame(0x100, FrameDirection::Received, 0));
    table.show(frame(0x100, FrameDirection::Received, 0));
    const QStringList last = table.show(frame(0x100, FrameDirection::Received, 1));
    table.show(frame(0x100, FrameDirection::Sent, 0));

    QCOMPARE(widget.model()->rowCount(), 2);
    QCOMPARE(last[0], QStringLiteral("4"));
    QCOMPARE(text(widget, 0, 0), QStringLiteral("4"));
    QCOMPARE(text(widget, 0, 2), QStringLiteral("2"));  // the last frame's channel
    QCOMPARE(text(widget, 1, 3), QStringLiteral("发送"));
    QCOMPARE(cell(widget, 0, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(0xC8, 0xC8, 0xFA));
    QCOMPARE(cell(widget, 1, 0, Qt::BackgroundRole).value<QBrush>().color(), QColor(0xE6, 0xF7, 0xF7));
    QCOMPARE(cell(widget, 1, 0, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
}

void TestFrameTable::rowTexts_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("texts");  // columns 2 to 9

    QTest::newRow("classic") << 0 << false << false << 421u << 3
                             << QStringList{"1", "接收", "CAN", "0x1a5", "标准帧", "数据帧", "3", "01 ab ff "};
    QTest::newRow("fd 12 bytes") << 1 << false << true << 0x18DAF110u << 12
                                 << QStringList{"1",      "接收",   "CANFD", "0x18daf110",
                                                "扩展帧", "数据帧", "12",    "01 ab ff 00 00 00 00 00 00 00 00 00 "};
    QTest::newRow("fd bit-rate switch") << 2 << false << false << 0x7FFu << 1
                                        << QStringList{"1",      "接收",   "CANFD 加速", "0x7ff",
                                                       "标准帧", "数据帧", "1",          "01 "};
    QTest::newRow("remote") << 0 << true << false << 0x100u << 8
                            << QStringList{"1", "接收", "CAN", "0x100", "标准帧", "远程帧", "8", ""};
}

void TestFrameTable::rowTexts()
{
    QFETCH(int, protocol);
    QFETCH(bool, remote);
    QFETCH(bool, extended);
    QFETCH(quint32, id);
    QFETCH(int, length);
    QFETCH(QStringList, texts);

    CanDisplayFrame f = frame(id);
    f.protocol = FrameProtocol(protocol);
    f.remote = remote;
    f.extended = extended;
    f.length = uint8_t(length);
    const uint8_t bytes[] = {0x01, 0xAB, 0xFF};
    std::memcpy(f.data, bytes, 3);

    QTableView widget;
    FrameTable table(&widget);
    const QStringList shown = table.show(f);
    QCOMPARE(shown.size(), 10);
    QCOMPARE(shown.mid(2), texts);
    QVERIFY(QTime::fromString(shown[1], "hh:mm:ss.zzz").isValid());
    for (int column = 0; column < 10; ++column)
        QCOMPARE(text(widget, 0, column), shown[column]);
}

void TestFrameTable::capKeepsMapsConsistent()
{
    QTableView widget;
    FrameTable table(&widget);
    table.show(frame(0x5, FrameDirection::Sent));  // row 0, to be pushed out
    for (quint32 id = 1; id <= 1000; ++id)
        table.show(frame(0x1000 + id));
    QCOMPARE(widget.model()->rowCount(), 1001);

    table.show(frame(0x1000 + 10));  // existing row 10
    table.show(frame(0x9999));       // the 1,002nd row removes row 0
    QCOMPARE(widget.model()->rowCount(), 1001);
    QVERIFY(!table.sentRows().contains(0x5));
    QCOMPARE(table.receivedRows().value(0x9999), 1000);
    QCOMPARE(table.receivedRows().value(0x1000 + 10), 9);

    // A later frame of an identifier whose row moved updates that row, nothing else.
    table.show(frame(0x1000 + 10));
    QCOMPARE(text(widget, 9, 5), QStringLiteral("0x100a"));
    QCOMPARE(text(widget, 9, 0), QStringLiteral("3"));
    table.show(frame(0x5, FrameDirection::Sent));
    QCOMPARE(widget.model()->rowCount(), 1001);
    QCOMPARE(text(widget, 1000, 5), QStringLiteral("0x5"));
    QCOMPARE(text(widget, 1000, 0), QStringLiteral("1"));
    QCOMPARE(table.receivedRows().value(0x1000 + 1, -1), -1);
}

void TestFrameTable::counterResetAndClear()
{
    QTableView widget;
    FrameTable table(&widget);
    table.show(frame(0x1));
    table.show(frame(0x1));
    table.show(frame(0x2, FrameDirection::Sent));
    table.resetCounts();
    QCOMPARE(text(widget, 0, 0), QStringLiteral("0"));
    QCOMPARE(text(widget, 1, 0), QStringLiteral("0"));
    QCOMPARE(table.show(frame(0x1))[0], QStringLiteral("1"));

    table.clear();
    QCOMPARE(widget.model()->rowCount(), 0);
    QVERIFY(table.receivedRows().isEmpty() && table.sentRows().isEmpty());
    QCOMPARE(table.show(frame(0x2, FrameDirection::Sent))[0], QStringLiteral("1"));
    QCOMPARE(widget.model()->rowCount(), 1);
}

using Cells = QSet<QPair<int, int>>;

void TestFrameTable::announcesTheCellsThatChanged_data()
{
    QTest::addColumn<CanDisplayFrame>("next");
    QTest::addColumn<QList<int>>("columns");
    const CanDisplayFrame first = frame(0x1);
    CanDisplayFrame same = first;
    QTest::newRow("same frame") << same << QList<int>{ColumnCount};
    CanDisplayFrame later = first;
    later.timeUs = 5000;
    later.data[3] = 0x44;
    QTest::newRow("time and data") << later << QList<int>{ColumnCount, ColumnTime, ColumnData};
    CanDisplayFrame otherChannel = first;
    otherChannel.channel = 1;
    QTest::newRow("channel") << otherChannel << QList<int>{ColumnCount, ColumnChannel};
    CanDisplayFrame shorter = first;
    shorter.length = 3;
    QTest::newRow("length") << shorter << QList<int>{ColumnCount, ColumnLength, ColumnData};
    CanDisplayFrame remote = first;
    remote.remote = true;
    QTest::newRow("remote") << remote << QList<int>{ColumnCount, ColumnType, ColumnData};
    CanDisplayFrame fd = first;
    fd.protocol = FrameProtocol::CanFd;
    fd.extended = true;
    QTest::newRow("protocol and format") << fd << QList<int>{ColumnCount, ColumnProtocol, ColumnFormat};
}

// A busy table is repainted cell by cell: every cell that reads differently is announced,
// and no other.
void TestFrameTable::announcesTheCellsThatChanged()
{
    QFETCH(CanDisplayFrame, next);
    QFETCH(QList<int>, columns);
    QTableView widget;
    FrameTable table(&widget);
    table.show(frame(0x7));
    table.show(frame(0x1));
    Cells announced;
    connect(widget.model(), &QAbstractItemModel::dataChanged, this,
            [&announced](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            for (int column = topLeft.column(); column <= bottomRight.column(); ++column)
                announced.insert({row, column});
    });
    table.add(next);
    table.publish();
    Cells expected;
    for (int column : columns)
        expected.insert({1, column});
    QCOMPARE(announced, expected);
}

QTEST_MAIN(TestFrameTable)
#include "tst_frametable.moc"
