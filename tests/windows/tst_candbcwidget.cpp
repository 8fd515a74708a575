#include "canbench/dbc/candbc.h"
#include "canbench/dbcui/sdbcsigwidget.h"
#include "canbench/look/stylesheets.h"
#include "canbench/windows/encodingdialog.h"
#include "dbcworkspacetest.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestCanDBCWidget : public DbcWorkspaceTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formAndMenus();
    void loadAnnouncesTheDatabase();
    void rowColumns_data();
    void rowColumns();
    void addThroughTheSelectDialog();
    void editorExpandFitsItsRow();
    void encodingChangeReloads();
    void encodingDialog();
    void failedLoadTellsWhy_data();
    void failedLoadTellsWhy();
    void skippedItemsAreShown();
};

void TestCanDBCWidget::init()
{
    setUpWindow();
}

void TestCanDBCWidget::cleanup()
{
    tearDownWindow();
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
    const QStringList headers{"消息名", "CAN ID(0x)", "data-endian", "DLC",      "Transmitter", "Comment",
                              "data",   "channel",    "周期",        "周期发送", "单次发送"};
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
    QTest::newRow("Motorola, default period")
        << 1 << QStringList{"Status", "200", "Motorola", "4", "Gateway", ""} << "20";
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

    // Signals the database keeps but never decodes count too: one past its message's
    // eight bytes, one whose multiplexor switch does not exist.
    QVERIFY(putFile(path,
                    kWorkspaceDbc
                        + "\nBO_ 768 Odd: 8 Gateway\n SG_ Past : 64|8@1+ (1,0) [0|0] \"\" Engine\n"
                          " SG_ Page M : 0|8@1+ (1,0) [0|0] \"\" Engine\n"
                          " SG_ Lost m1 : 8|8@1+ (1,0) [0|0] \"\" Engine\n"
                          "SG_MUL_VAL_ 768 Lost Nope 1-1;\n"));
    open(path);
    const int count = int(m_window->dbc()->warnings().size() + m_window->dbc()->skippedSignals().size());
    QCOMPARE(m_window->dbc()->skippedSignals().size(), 2);
    QCOMPARE(skipped->text(), QStringLiteral("已跳过 %1 项").arg(count));
    QVERIFY(skipped->toolTip().contains(
        QStringLiteral("Signal Lost of message 0x300 is skipped: multiplexor switch Nope is not in the message")));
}

QTEST_MAIN(TestCanDBCWidget)
#include "tst_candbcwidget.moc"
