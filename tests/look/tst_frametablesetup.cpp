#include "canbench/look/frametablesetup.h"

#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

class TestFrameTableSetup : public QObject {
    Q_OBJECT

private slots:
    void emptyAreaStaysWhiteUnderAColouredWindow();
};

// The viewport fills its own white, so that an update of a cell repaints only the cells:
// the area without rows must still come out white, not the window's colour or garbage.
void TestFrameTableSetup::emptyAreaStaysWhiteUnderAColouredWindow()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background-color:#ecf6f9"));
    window.resize(900, 400);
    auto* table = new QTableView(&window);
    table->setGeometry(0, 0, 900, 400);
    QStandardItemModel model(1, FrameColumnCount);
    for (int column = 0; column < FrameColumnCount; ++column) {
        auto* item = new QStandardItem(QStringLiteral("1"));
        item->setBackground(QColor(0xC8, 0xC8, 0xFA));
        model.setItem(0, column, item);
    }
    table->setModel(&model);
    setUpFrameTable(table);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    model.item(0, 0)->setText(QStringLiteral("2"));
    const QImage drawn = table->viewport()->grab().toImage();
    const int rowHeight = table->rowHeight(0);
    QCOMPARE(drawn.pixelColor(200, rowHeight / 2 - 6), QColor(0xC8, 0xC8, 0xFA));
    QCOMPARE(drawn.pixelColor(200, rowHeight + 40), QColor(Qt::white));
    QCOMPARE(drawn.pixelColor(drawn.width() - 3, drawn.height() - 3), QColor(Qt::white));
}

QTEST_MAIN(TestFrameTableSetup)
#include "tst_frametablesetup.moc"
