#include "canbench/dbc/candbc.h"
#include "canbench/dbcui/sdbcselectdialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

namespace {

bool load(CanDBC& dbc, const char* name)
{
    dbc.setEncoding(QStringLiteral("Utf-8"));
    return dbc.loadFile(QStringLiteral(CANBENCH_TEST_DATA "/") + QLatin1String(name));
}

QStringList column(QTableWidget* table, int c)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, c)->text());
    return texts;
}

void clickRow(QTableWidget* table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cell.center());
}

} // namespace

class TestSDbcSelectDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void fillsInIdOrder();
    void collectsSelectedRanges();
    void overlappingRangesAddRowOnce();
    void doubleClickAccepts();
    void cancelCollectsNothing();

private:
    CanDBC m_dbc;
};

void TestSDbcSelectDialog::init()
{
    QVERIFY(load(m_dbc, "three.dbc"));
}

void TestSDbcSelectDialog::fillsInIdOrder()
{
    SDBCSelectDialog dialog;
    auto* table = dialog.findChild<QTableWidget*>("tableWidget");
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("name"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("CAN ID"));
    dialog.setDbc(&m_dbc);
    QCOMPARE(column(table, 0), (QStringList{"First", "Second", "Third"}));
    QCOMPARE(column(table, 1), (QStringList{"100", "200", "300"}));

    // Refilling for another database leaves none of the old rows.
    CanDBC vehicle;
    QVERIFY(load(vehicle, "vehicle.dbc"));
    dialog.setDbc(&vehicle);
    QCOMPARE(column(table, 1), (QStringList{"100", "200", "300", "18ff0010"}));
    QCOMPARE(column(table, 0).first(), QStringLiteral("EngineData"));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
}

void TestSDbcSelectDialog::collectsSelectedRanges()
{
    CanDBC vehicle;
    QVERIFY(load(vehicle, "vehicle.dbc"));
    SDBCSelectDialog dialog;
    dialog.setDbc(&vehicle);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* table = dialog.findChild<QTableWidget*>("tableWidget");
    clickRow(table, 0);
    clickRow(table, 1, Qt::ShiftModifier);
    clickRow(table, 3, Qt::ControlModifier);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(dialog.selectedRows(), (QList<int>{0, 1, 3}));
    dialog.clearSelectedRows();
    QVERIFY(dialog.selectedRows().isEmpty());
}

void TestSDbcSelectDialog::overlappingRangesAddRowOnce()
{
    SDBCSelectDialog dialog;
    dialog.setDbc(&m_dbc);
    auto* table = dialog.findChild<QTableWidget*>("tableWidget");
    table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
    table->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 1), true);
    dialog.accept();
    QCOMPARE(dialog.selectedRows(), (QList<int>{0, 1, 2}));
}

void TestSDbcSelectDialog::doubleClickAccepts()
{
    SDBCSelectDialog dialog;
    dialog.setDbc(&m_dbc);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* table = dialog.findChild<QTableWidget*>("tableWidget");
    clickRow(table, 0);
    const QRect cell = table->visualRect(table->model()->index(2, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.selectedRows().contains(0));
    QVERIFY(dialog.selectedRows().contains(2));
}

void TestSDbcSelectDialog::cancelCollectsNothing()
{
    SDBCSelectDialog dialog;
    dialog.setDbc(&m_dbc);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* table = dialog.findChild<QTableWidget*>("tableWidget");
    clickRow(table, 1);
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(rejected.size(), 1);
    QVERIFY(dialog.selectedRows().isEmpty());
}

QTEST_MAIN(TestSDbcSelectDialog)
#include "tst_sdbcselectdialog.moc"
