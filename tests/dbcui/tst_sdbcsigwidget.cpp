#include "canbench/dbc/candbc.h"
#include "canbench/dbcui/sdbcsigwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// The fixture's messages by index: 0 EngineData, 1 ClusterInfo, 2 BodyStatus, 3 ExtendedStatus.
enum { Engine = 0, Cluster = 1, Body = 2, Extended = 3 };

std::unique_ptr<CanDBC> loadFixture(const char* name)
{
    auto dbc = std::make_unique<CanDBC>();
    dbc->setEncoding(QStringLiteral("Utf-8"));
    if (!dbc->loadFile(QStringLiteral(CANBENCH_TEST_DATA "/") + QLatin1String(name)))
        return nullptr;
    return dbc;
}

std::unique_ptr<CanDBC> loadVehicle()
{
    return loadFixture("vehicle.dbc");
}

// multiplexed.dbc by index: 0 Simple (rows Speed, Fuel, Range, Page, Always, Typo), 1 Nested
// (rows Mode, Sub, Temp, Low, High, Wide).
enum { Simple = 0, Nested = 1 };

// Value tables on scaled fields, and a field the file gives no range ([0|0]).
const QByteArray kScaledDbc = R"(VERSION ""

BU_: Panel

BO_ 291 Scaled: 8 Panel
 SG_ Switch : 0|8@1+ (0.5,0) [0|127.5] "" Panel
 SG_ Fault : 8|8@1- (0.5,10) [-54|73.5] "" Panel
 SG_ Free : 16|8@1+ (1,0) [0|0] "" Panel

VAL_ 291 Switch 0 "Off" 1 "On" ;
VAL_ 291 Fault -1 "Err" 0 "OK" ;
)";

std::unique_ptr<CanDBC> loadScaled()
{
    auto dbc = std::make_unique<CanDBC>();
    dbc->setEncoding(QStringLiteral("Utf-8"));
    if (!dbc->loadBytes(kScaledDbc))
        return nullptr;
    return dbc;
}

QWidget* cell(SDbcSigWidget& widget, int row, int column)
{
    auto* grid = widget.findChild<QGridLayout*>();
    QLayoutItem* item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? item->widget() : nullptr;
}

// Counts the events of one type that reach the objects it watches.
class EventCounter : public QObject {
public:
    EventCounter(QEvent::Type type, int* count)
        : m_type(type)
        , m_count(count)
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == m_type)
            ++*m_count;
        return false;
    }

private:
    QEvent::Type m_type;
    int* m_count;
};

QString cellText(SDbcSigWidget& widget, int row, int column)
{
    auto* label = qobject_cast<QLabel*>(cell(widget, row, column));
    return label ? label->text() : QStringLiteral("<none>");
}

QByteArray frame(std::initializer_list<int> bytes)
{
    QByteArray data;
    for (int b : bytes)
        data.append(char(b));
    return data;
}

bool sendWheel(QWidget* target)
{
    QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
    return wheel.isAccepted();
}

} // namespace

class TestSDbcSigWidget : public QObject {
    Q_OBJECT

private slots:
    void init();
    void compactAtStartAndExpands();
    void rowLabels();
    void editorControls_data();
    void editorControls();
    void startsWithShownValuesPacked();
    void packingAndChangeSignal();
    void valueTableComboPacksKey();
    void wheelGuard();
    void displayShowsValues();
    void valueTablesNameRawValues();
    void noRangeGivenMeansTheFieldsRange();
    void displayShowsOnlyTheSelectedPage();
    void editorPacksOnlyTheSelectedPage();
    void nestedSwitchesInTheEditor();
    void canFdMessagePastByteEight();
    void newFrameBytesLeaveTheLayoutAlone();

private:
    std::unique_ptr<CanDBC> m_dbc;
};

void TestSDbcSigWidget::init()
{
    m_dbc = loadVehicle();
    QVERIFY(m_dbc);
}

void TestSDbcSigWidget::compactAtStartAndExpands()
{
    SDbcSigWidget widget(SDbcSigWidget::EditMode);
    QCOMPARE(widget.frameText(), QStringLiteral("00 00 00 00 00 00 00 00"));
    widget.setMessage(m_dbc.get(), Body);
    QSignalSpy heights(&widget, &SDbcSigWidget::showHideBtnClick);
    auto* details = widget.findChild<QGridLayout*>()->parentWidget();
    QVERIFY(details->isHidden());
    QCOMPARE(details->minimumHeight(), 60);

    auto* button = widget.findChildren<QPushButton*>().first();
    QVERIFY(button->text().isEmpty());
    button->click();
    QVERIFY(!details->isHidden());
    button->click();
    QVERIFY(details->isHidden());
    QCOMPARE(heights.size(), 2);
    QCOMPARE(heights.at(0).at(0).toInt(), 30 * 2 + 45);
    QCOMPARE(heights.at(1).at(0).toInt(), 30);
}

void TestSDbcSigWidget::rowLabels()
{
    SDbcSigWidget widget(SDbcSigWidget::DisplayMode);
    widget.setMessage(m_dbc.get(), Engine);
    // Rows follow the file's order, not the parser's.
    QCOMPARE(cellText(widget, 0, 0), QStringLiteral("VehicleSpeed"));
    QCOMPARE(cellText(widget, 3, 0), QStringLiteral("AccelPedal"));
    QCOMPARE(cell(widget, 0, 0)->toolTip(),
             QStringLiteral("数据类型：unsigned integer\n协议类型：Intel\n起始位：0\n位长度：16\n"
                            "分辨率：0.01\n偏移量：0\n描述：车速 (vehicle speed)"));
    QCOMPARE(cell(widget, 2, 0)->toolTip(),
             QStringLiteral("数据类型：signed integer\n协议类型：Motorola\n起始位：31\n位长度：12\n"
                            "分辨率：0.5\n偏移量：-10\n描述："));
    QCOMPARE(cellText(widget, 0, 2), QStringLiteral("(km/h) [0...250]"));
    QCOMPARE(cellText(widget, 1, 2), QStringLiteral("[0...15]"));
    QCOMPARE(cellText(widget, 2, 2), QStringLiteral("(Nm) [-1000...1000]"));
}

void TestSDbcSigWidget::editorControls_data()
{
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    QTest::newRow("factor 0.01") << int(Engine) << 0 << "QDoubleSpinBox" << 0.01 << 2 << 0.0 << 250.0;
    QTest::newRow("factor 0.5") << int(Engine) << 2 << "QDoubleSpinBox" << 0.5 << 1 << -1000.0 << 1000.0;
    QTest::newRow("factor 1") << int(Cluster) << 0 << "QSpinBox" << 1.0 << 0 << 0.0 << 16777215.0;
    QTest::newRow("factor 2") << int(Body) << 1 << "QSpinBox" << 2.0 << 0 << 0.0 << 510.0;
    QTest::newRow("whole numbers beyond int")
        << int(Extended) << 3 << "QDoubleSpinBox" << 1.0 << 0 << 0.0 << 4294967295.0;
    QTest::newRow("table within range") << int(Engine) << 1 << "QComboBox" << 0.0 << 0 << 0.0 << 0.0;
}

void TestSDbcSigWidget::editorControls()
{
    QFETCH(int, message);
    QFETCH(int, row);
    QFETCH(QString, kind);
    QFETCH(double, step);
    QFETCH(int, decimals);
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    SDbcSigWidget widget(SDbcSigWidget::EditMode);
    widget.setMessage(m_dbc.get(), message);
    QWidget* control = cell(widget, row, 1);
    QVERIFY(control);
    QCOMPARE(QString(control->metaObject()->className()), kind);
    QCOMPARE(control->focusPolicy(), Qt::StrongFocus);
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
        QCOMPARE(spin->singleStep(), step);
        QCOMPARE(spin->decimals(), decimals);
        QCOMPARE(spin->minimum(), minimum);
        QCOMPARE(spin->maximum(), maximum);
        QCOMPARE(spin->value(), minimum);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        QCOMPARE(spin->singleStep(), int(step));
        QCOMPARE(spin->minimum(), int(minimum));
        QCOMPARE(spin->maximum(), int(maximum));
        QCOMPARE(spin->value(), int(minimum));
    } else {
        QVERIFY(!cell(widget, row, 2)); // no range label beside a drop-down list
    }
}

// Every control's starting value is in the bytes, also where setting the minimum leaves
// the control's value unchanged (Level: minimum 0, offset -50, so raw 50).
void TestSDbcSigWidget::startsWithShownValuesPacked()
{
    SDbcSigWidget engine(SDbcSigWidget::EditMode);
    engine.setMessage(m_dbc.get(), Engine);
    // Torque -1000 is raw -1980: 0x844 in 12 Motorola bits from bit 31.
    QCOMPARE(engine.frameText(), QStringLiteral("00 00 00 84 40 00 00 00"));

    SDbcSigWidget extended(SDbcSigWidget::EditMode);
    extended.setMessage(m_dbc.get(), Extended);
    QCOMPARE(extended.frameText(), QStringLiteral("00 32 00 00 00 00 00 00"));
    // A value-table key outside the range (Lamps: 600 > 510) means a number control.
    SDbcSigWidget body(SDbcSigWidget::EditMode);
    body.setMessage(m_dbc.get(), Body);
    QVERIFY(qobject_cast<QSpinBox*>(cell(body, 1, 1)));
}

void TestSDbcSigWidget::packingAndChangeSignal()
{
    SDbcSigWidget widget(SDbcSigWidget::EditMode);
    widget.setMessage(m_dbc.get(), Engine);
    QSignalSpy changes(&widget, &SDbcSigWidget::sigDataChange);
    auto* speed = qobject_cast<QDoubleSpinBox*>(cell(widget, 0, 1));
    auto* pedal = qobject_cast<QDoubleSpinBox*>(cell(widget, 3, 1));

    speed->setValue(12.34); // raw 1234 = 0x04d2
    QCOMPARE(widget.frameText(), QStringLiteral("d2 04 00 84 40 00 00 00"));
    QCOMPARE(changes.size(), 0);

    widget.findChild<QCheckBox*>()->setChecked(true);
    pedal->setValue(50); // raw 125
    QCOMPARE(widget.frameText(), QStringLiteral("d2 04 00 84 40 7d 00 00"));
    QCOMPARE(changes.size(), 1);
    speed->setValue(0);
    QCOMPARE(changes.size(), 2);

    auto* refresh = widget.findChildren<QPushButton*>().last();
    QCOMPARE(refresh->text(), QStringLiteral("刷新"));
    widget.findChild<QCheckBox*>()->setChecked(false);
    refresh->click();
    QCOMPARE(changes.size(), 3);
    QCOMPARE(widget.packSignal(m_dbc->message(Engine).signalMap.value("Gear").description, 9),
             QStringLiteral("00 00 09 84 40 7d 00 00"));
}

void TestSDbcSigWidget::valueTableComboPacksKey()
{
    SDbcSigWidget widget(SDbcSigWidget::EditMode);
    widget.setMessage(m_dbc.get(), Engine);
    auto* gear = qobject_cast<QComboBox*>(cell(widget, 1, 1));
    QCOMPARE(gear->count(), 6);
    QCOMPARE(gear->itemText(0), QStringLiteral("P"));
    QCOMPARE(gear->currentIndex(), 0);
    gear->setCurrentIndex(3);
    QCOMPARE(widget.frameText(), QStringLiteral("00 00 03 84 40 00 00 00"));
    // Two entries with one text still pack their own keys.
    gear->setCurrentIndex(4);
    QCOMPARE(widget.frameText(), QStringLiteral("00 00 04 84 40 00 00 00"));
    gear->setCurrentIndex(5);
    QCOMPARE(widget.frameText(), QStringLiteral("00 00 05 84 40 00 00 00"));
}

void TestSDbcSigWidget::wheelGuard()
{
    SDbcSigWidget widget(SDbcSigWidget::EditMode);
    widget.setMessage(m_dbc.get(), Engine);
    widget.findChildren<QPushButton*>().first()->click();
    widget.show();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    auto* pedal = qobject_cast<QDoubleSpinBox*>(cell(widget, 3, 1));
    auto* gear = qobject_cast<QComboBox*>(cell(widget, 1, 1));

    QVERIFY(!sendWheel(pedal));
    QVERIFY(!sendWheel(gear));
    QCOMPARE(pedal->value(), 0.0);
    QCOMPARE(gear->currentIndex(), 0);

    pedal->setFocus();
    QTRY_VERIFY(pedal->hasFocus());
    sendWheel(pedal);
    QCOMPARE(pedal->value(), 0.4);
}

void TestSDbcSigWidget::displayShowsValues()
{
    SDbcSigWidget widget(SDbcSigWidget::DisplayMode);
    widget.setMessage(m_dbc.get(), Engine);
    QVERIFY(widget.findChildren<QCheckBox*>().isEmpty());
    QCOMPARE(cellText(widget, 0, 1), QStringLiteral(" "));
    QVERIFY(cell(widget, 0, 1)->styleSheet().contains("border: 1px solid #aaaaaa"));

    // Speed 1234 (12.34), gear 3 (a table text), torque raw -1980 (-1000.0), pedal 125.
    widget.showFrameData(frame({0xd2, 0x04, 0x03, 0x84, 0x40, 0x7d, 0, 0}));
    QCOMPARE(widget.frameText(), QStringLiteral("d2 04 03 84 40 7d 00 00 "));
    QCOMPARE(cellText(widget, 0, 1), QStringLiteral("12.34"));
    QCOMPARE(cellText(widget, 1, 1), QStringLiteral("D"));
    QCOMPARE(cellText(widget, 2, 1), QStringLiteral("-1000.0"));
    QCOMPARE(cellText(widget, 3, 1), QStringLiteral("50.0"));

    // A value the table lacks is shown as the number.
    widget.showFrameData(frame({0, 0, 0x07, 0, 0, 0, 0, 0}));
    QCOMPARE(cellText(widget, 1, 1), QStringLiteral("7"));
    QCOMPARE(cellText(widget, 2, 1), QStringLiteral("-10.0"));

    // A signal running past the eight bytes shows nothing; a short frame counts as zeros.
    SDbcSigWidget extended(SDbcSigWidget::DisplayMode);
    extended.setMessage(m_dbc.get(), Extended);
    extended.showFrameData(frame({0x05}));
    QCOMPARE(cellText(extended, 0, 0), QStringLiteral("Mode"));
    QCOMPARE(cellText(extended, 0, 1), QStringLiteral("5"));
    QCOMPARE(cellText(extended, 1, 1), QStringLiteral("-50"));
    QCOMPARE(cellText(extended, 2, 1), QString());
    QCOMPARE(cellText(extended, 3, 1), QStringLiteral("0"));
}

// Keys of VAL_ are raw field values: both the display and the editor go by the raw value,
// whatever the factor and offset; a signed field's negative key names its signed raw value.
void TestSDbcSigWidget::valueTablesNameRawValues()
{
    const std::unique_ptr<CanDBC> dbc = loadScaled();
    QVERIFY(dbc);

    SDbcSigWidget display(SDbcSigWidget::DisplayMode);
    display.setMessage(dbc.get(), 0);
    display.showFrameData(frame({0x01, 0xFF, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(cellText(display, 0, 1), QStringLiteral("On"));
    QCOMPARE(cellText(display, 1, 1), QStringLiteral("Err"));
    display.showFrameData(frame({0x00, 0x00, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(cellText(display, 0, 1), QStringLiteral("Off"));
    QCOMPARE(cellText(display, 1, 1), QStringLiteral("OK"));
    // Raw 2 is physical 1: no entry names it.
    display.showFrameData(frame({0x02, 0x01, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(cellText(display, 0, 1), QStringLiteral("1.0"));
    QCOMPARE(cellText(display, 1, 1), QStringLiteral("10.5"));

    SDbcSigWidget editor(SDbcSigWidget::EditMode);
    editor.setMessage(dbc.get(), 0);
    auto* onOff = qobject_cast<QComboBox*>(cell(editor, 0, 1));
    auto* fault = qobject_cast<QComboBox*>(cell(editor, 1, 1));
    QVERIFY(onOff && fault);
    // Entries in the order of their raw values: a negative key comes first.
    QCOMPARE(fault->itemText(0), QStringLiteral("Err"));
    fault->setCurrentIndex(fault->findText(QStringLiteral("OK")));
    onOff->setCurrentIndex(onOff->findText(QStringLiteral("On")));
    QCOMPARE(editor.frameText(), QStringLiteral("01 00 00 00 00 00 00 00"));
    fault->setCurrentIndex(fault->findText(QStringLiteral("Err")));
    QCOMPARE(editor.frameText(), QStringLiteral("01 ff 00 00 00 00 00 00"));
}

// [0|0] is how DBC files say "no range": the control takes what the field can hold.
void TestSDbcSigWidget::noRangeGivenMeansTheFieldsRange()
{
    const std::unique_ptr<CanDBC> dbc = loadScaled();
    QVERIFY(dbc);
    SDbcSigWidget editor(SDbcSigWidget::EditMode);
    editor.setMessage(dbc.get(), 0);
    auto* free = qobject_cast<QSpinBox*>(cell(editor, 2, 1));
    QVERIFY(free);
    free->setValue(200);
    QCOMPARE(free->value(), 200);
    QCOMPARE(editor.frameText().mid(6, 2), QStringLiteral("c8"));
    QCOMPARE(cellText(editor, 2, 2), QStringLiteral("[0...255]"));
}

// Signals of other pages show nothing, and their rows are disabled, also where the frame's
// bits would give them a value.
void TestSDbcSigWidget::displayShowsOnlyTheSelectedPage()
{
    const std::unique_ptr<CanDBC> dbc = loadFixture("multiplexed.dbc");
    QVERIFY(dbc);
    SDbcSigWidget simple(SDbcSigWidget::DisplayMode);
    simple.setMessage(dbc.get(), Simple);
    const auto values = [](SDbcSigWidget& widget) {
        QStringList texts;
        for (int row = 0; row < 6; ++row)
            texts << cellText(widget, row, 1);
        return texts;
    };
    // Page 1: Speed 0x04d2 * 0.1; Fuel and Range share its bits but are not carried.
    simple.showFrameData(frame({0x01, 0xd2, 0x04, 0, 0, 0, 0, 0x07}));
    QCOMPARE(values(simple), (QStringList{"123.4", "", "", "1", "7", ""}));
    QVERIFY(cell(simple, 0, 0)->isEnabled());
    QVERIFY(!cell(simple, 1, 0)->isEnabled() && !cell(simple, 1, 1)->isEnabled());
    simple.showFrameData(frame({0x02, 0x32, 0xe8, 0x03, 0, 0, 0, 0x07}));
    QCOMPARE(values(simple), (QStringList{"", "50", "1000", "2", "7", ""}));
    QVERIFY(!cell(simple, 0, 1)->isEnabled() && cell(simple, 1, 1)->isEnabled());
    // Typo's switch does not exist: never shown.
    QVERIFY(!cell(simple, 5, 0)->isEnabled());

    // Mode (low nibble) selects Sub (1), which selects Low (1..3); Temp and Wide are mode 0.
    SDbcSigWidget nested(SDbcSigWidget::DisplayMode);
    nested.setMessage(dbc.get(), Nested);
    nested.showFrameData(frame({0x21, 0x05}));
    QCOMPARE(values(nested), (QStringList{"1", "2", "", "5", "", ""}));
    nested.showFrameData(frame({0x23, 0x05}));
    QCOMPARE(values(nested), (QStringList{"3", "", "", "", "", "0"}));
    nested.showFrameData(frame({0x00, 0x45}));
    QCOMPARE(values(nested), (QStringList{"0", "", "29", "", "", "0"}));
}

// Setting the switch enables its page's controls; only they and the switch are packed.
void TestSDbcSigWidget::editorPacksOnlyTheSelectedPage()
{
    const std::unique_ptr<CanDBC> dbc = loadFixture("multiplexed.dbc");
    QVERIFY(dbc);
    SDbcSigWidget editor(SDbcSigWidget::EditMode);
    editor.setMessage(dbc.get(), Simple);
    auto* speed = qobject_cast<QDoubleSpinBox*>(cell(editor, 0, 1));
    auto* fuel = qobject_cast<QSpinBox*>(cell(editor, 1, 1));
    auto* range = qobject_cast<QSpinBox*>(cell(editor, 2, 1));
    auto* page = qobject_cast<QSpinBox*>(cell(editor, 3, 1));
    QVERIFY(speed && fuel && range && page);
    QCOMPARE(editor.frameText(), QStringLiteral("00 00 00 00 00 00 00 00"));
    QVERIFY(!speed->isEnabled() && !fuel->isEnabled() && page->isEnabled());

    page->setValue(2);
    QVERIFY(!speed->isEnabled() && fuel->isEnabled() && range->isEnabled());
    fuel->setValue(50);
    range->setValue(1000);
    QCOMPARE(editor.frameText(), QStringLiteral("02 32 e8 03 00 00 00 00"));
    speed->setValue(10.0);   // not on this page: not packed
    QCOMPARE(editor.frameText(), QStringLiteral("02 32 e8 03 00 00 00 00"));

    QSignalSpy changes(&editor, &SDbcSigWidget::sigDataChange);
    editor.findChild<QCheckBox*>()->setChecked(true);
    page->setValue(1);   // Speed raw 100 in bytes 1-2; Fuel and Range no longer in the frame
    QCOMPARE(editor.frameText(), QStringLiteral("01 64 00 00 00 00 00 00"));
    QCOMPARE(changes.size(), 1);
    QVERIFY(speed->isEnabled() && !fuel->isEnabled());
    QVERIFY(!cell(editor, 5, 1)->isEnabled());   // Typo: skipped
}

void TestSDbcSigWidget::nestedSwitchesInTheEditor()
{
    const std::unique_ptr<CanDBC> dbc = loadFixture("multiplexed.dbc");
    QVERIFY(dbc);
    SDbcSigWidget editor(SDbcSigWidget::EditMode);
    editor.setMessage(dbc.get(), Nested);
    auto* mode = qobject_cast<QSpinBox*>(cell(editor, 0, 1));
    auto* sub = qobject_cast<QSpinBox*>(cell(editor, 1, 1));
    auto* temp = qobject_cast<QSpinBox*>(cell(editor, 2, 1));
    auto* low = qobject_cast<QSpinBox*>(cell(editor, 3, 1));
    QVERIFY(mode && sub && temp && low);
    QVERIFY(temp->isEnabled() && !sub->isEnabled() && !low->isEnabled());

    mode->setValue(1);
    QVERIFY(sub->isEnabled() && !low->isEnabled() && !temp->isEnabled());
    sub->setValue(2);
    low->setValue(7);
    QCOMPARE(editor.frameText(), QStringLiteral("21 07 00 00 00 00 00 00"));
    // Back to mode 0: Sub is no longer selected, and with it Low.
    temp->setValue(-39);
    mode->setValue(0);
    QVERIFY(!sub->isEnabled() && !low->isEnabled() && temp->isEnabled());
    QCOMPARE(editor.frameText(), QStringLiteral("00 01 00 00 00 00 00 00"));
}

// A CAN FD message of 20 bytes: its frame text has all 20, and a signal in the last byte is
// packed and shown.
void TestSDbcSigWidget::canFdMessagePastByteEight()
{
    const std::unique_ptr<CanDBC> dbc = loadFixture("canfd.dbc");
    QVERIFY(dbc);
    const int longMessage = dbc->indexOfMessage(0x102);
    SDbcSigWidget editor(SDbcSigWidget::EditMode);
    editor.setMessage(dbc.get(), longMessage);
    QCOMPARE(editor.frameText(), QStringLiteral("00 ").repeated(19) + QStringLiteral("00"));
    qobject_cast<QSpinBox*>(cell(editor, 0, 1))->setValue(171);
    QCOMPARE(editor.frameText().right(5), QStringLiteral("00 ab"));

    SDbcSigWidget display(SDbcSigWidget::DisplayMode);
    display.setMessage(dbc.get(), longMessage);
    QByteArray bytes(20, 0);
    bytes[19] = 0x10;
    display.showFrameData(bytes);
    QCOMPARE(cellText(display, 0, 1), QStringLiteral("16"));
    QCOMPARE(display.frameText(), QStringLiteral("00 ").repeated(19) + QStringLiteral("10 "));
    // A longer frame than the message shows every byte it brought.
    display.showFrameData(bytes + QByteArray(4, char(0xee)));
    QCOMPARE(display.frameText().right(12), QStringLiteral("ee ee ee ee "));
}

// A new frame text must not lay out the widget (and with it the table row) again, and the
// label must still hold its whole text right of the button.
void TestSDbcSigWidget::newFrameBytesLeaveTheLayoutAlone()
{
    const std::unique_ptr<CanDBC> fd = loadFixture("canfd.dbc");
    QVERIFY(fd);
    const struct {
        CanDBC* dbc;
        int message;
        int bytes;
    } cases[] = {{m_dbc.get(), Engine, 8}, {fd.get(), fd->indexOfMessage(0x102), 64}};
    for (const auto& c : cases) {
        QWidget table;
        auto* view = new SDbcSigWidget(SDbcSigWidget::DisplayMode, &table);
        view->setMessage(c.dbc, c.message);
        view->setGeometry(0, 0, 2000, 30);
        table.resize(2000, 30);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QCoreApplication::processEvents();

        // Once the label has had its widest text, new bytes only repaint it.
        const char patterns[] = {'\x00', '\xdd', '\x0f', '\xee', '\xbb', '\x88'};
        for (char byte : patterns)
            view->showFrameData(QByteArray(c.bytes, byte));
        // A layout request that is handled posts the next one to the parent.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        int layoutRequests = 0;
        EventCounter counter(QEvent::LayoutRequest, &layoutRequests);
        view->installEventFilter(&counter);
        table.installEventFilter(&counter);
        for (char byte : patterns) {
            view->showFrameData(QByteArray(c.bytes, byte));
            QCoreApplication::processEvents();
        }
        QCOMPARE(layoutRequests, 0);

        auto* button = view->findChild<QPushButton*>();
        QLabel* label = nullptr;
        for (QLabel* candidate : view->findChildren<QLabel*>())
            if (candidate->parentWidget() == view)
                label = candidate;
        QVERIFY(label && button);
        QCOMPARE(label->text().size(), 3 * c.bytes);
        QVERIFY(label->x() <= button->geometry().right() + 20);
        for (char byte : patterns) {
            view->showFrameData(QByteArray(c.bytes, byte));
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(label->text()));
        }
    }
}

QTEST_MAIN(TestSDbcSigWidget)
#include "tst_sdbcsigwidget.moc"
