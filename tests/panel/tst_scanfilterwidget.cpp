#include "canbench/panel/scanfilterwidget.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

class TestSCanFilterWidget : public QObject {
    Q_OBJECT

private slots:
    void addRules_data();
    void addRules();
    void enterAddsToItsOwnSide();
    void removeTakesOnlyTheSelectedItem();
    void rebindingShowsTheLists();

private:
    static QStringList itemTexts(QListWidget* list);
};

QStringList TestSCanFilterWidget::itemTexts(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

void TestSCanFilterWidget::addRules_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<quint32>>("list");
    QTest::addColumn<QString>("entryAfter");

    QTest::newRow("lower and upper case, then a duplicate")
        << QStringList{"7ff", "7FF"} << QList<quint32>{0x7FF} << "7FF";
    QTest::newRow("largest identifier") << QStringList{"1FFFFFFF"} << QList<quint32>{0x1FFFFFFF} << "";
    QTest::newRow("too large") << QStringList{"20000000"} << QList<quint32>{} << "20000000";
    QTest::newRow("zero") << QStringList{"0"} << QList<quint32>{} << "0";
    QTest::newRow("not a number") << QStringList{"xyz"} << QList<quint32>{} << "xyz";
    QTest::newRow("past 32 bits") << QStringList{"100000000"} << QList<quint32>{} << "100000000";
    QTest::newRow("order kept") << QStringList{"200", "100", "1a2"} << QList<quint32>{0x200, 0x100, 0x1A2} << "";
}

void TestSCanFilterWidget::addRules()
{
    QFETCH(QStringList, entries);
    QFETCH(QList<quint32>, list);
    QFETCH(QString, entryAfter);

    SCanFilterWidget dialog;
    IdentifierList black, white;
    dialog.bindWhitelist(&white);
    dialog.bindBlacklist(&black);
    auto* entry = dialog.findChild<QLineEdit*>("lineEdit_black");
    auto* add = dialog.findChild<QPushButton*>("btn_addblack");
    for (const QString& text : entries) {
        entry->setText(text);
        add->click();
    }
    QCOMPARE(black, list);
    QVERIFY(white.isEmpty());
    QCOMPARE(entry->text(), entryAfter);
    QStringList shown;
    for (quint32 id : list)
        shown << "0x" + QString::number(id, 16);
    QCOMPARE(itemTexts(dialog.findChild<QListWidget*>("listW_blacklist")), shown);
}

void TestSCanFilterWidget::enterAddsToItsOwnSide()
{
    SCanFilterWidget dialog;
    IdentifierList black, white;
    dialog.bindWhitelist(&white);
    dialog.bindBlacklist(&black);
    auto* entry = dialog.findChild<QLineEdit*>("lineEdit_white");
    entry->setText("18DAF110");
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(white, (IdentifierList{0x18DAF110}));
    QVERIFY(black.isEmpty());
}

void TestSCanFilterWidget::removeTakesOnlyTheSelectedItem()
{
    SCanFilterWidget dialog;
    IdentifierList black{0x100, 0x7DF, 0x200};
    IdentifierList white;
    dialog.bindWhitelist(&white);
    dialog.bindBlacklist(&black);
    auto* view = dialog.findChild<QListWidget*>("listW_blacklist");
    auto* remove = dialog.findChild<QPushButton*>("btn_removeBlack");

    remove->click();  // nothing selected
    QCOMPARE(black.size(), 3);

    view->setCurrentRow(1);
    remove->click();
    QCOMPARE(black, (IdentifierList{0x100, 0x200}));
    QCOMPARE(itemTexts(view), (QStringList{"0x100", "0x200"}));
}

void TestSCanFilterWidget::rebindingShowsTheLists()
{
    SCanFilterWidget dialog;
    IdentifierList black{0x1A2}, white{0x7FF, 0x100};
    dialog.bindWhitelist(&white);
    dialog.bindBlacklist(&black);
    dialog.findChild<QLineEdit*>("lineEdit_black")->setText("typed but not added");
    black.append(0x333);  // the panel's lists may change between openings

    dialog.bindWhitelist(&white);
    dialog.bindBlacklist(&black);
    QCOMPARE(itemTexts(dialog.findChild<QListWidget*>("listW_blacklist")), (QStringList{"0x1a2", "0x333"}));
    QCOMPARE(itemTexts(dialog.findChild<QListWidget*>("listW_whitelist")), (QStringList{"0x7ff", "0x100"}));
    QVERIFY(dialog.findChild<QLineEdit*>("lineEdit_black")->text().isEmpty());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("过滤器"));
}

QTEST_MAIN(TestSCanFilterWidget)
#include "tst_scanfilterwidget.moc"
