#pragma once
// The signals of one DBC message with the message's frame bytes (eight for a classic
// message, the message's length for a CAN FD one): an editor whose controls pack physical
// values into the bytes (mode 0), or a read-only display of a received frame (mode 1).
// Compact by default; the signal rows show when expanded. Of a multiplexed message only
// the signals that the switches select are packed and shown; the other rows are disabled
// and, in the display, empty. Rows of signals the database skips stay disabled.

#include "canbench/dbc/multiplexing.h"
#include "canbench/dbc/signalcodec.h"

#include <QCanDbcFileParser>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class CanDBC;
struct DbcSignal;
class QCanSignalDescription;
class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;

class SDbcSigWidget : public QWidget {
    Q_OBJECT

public:
    enum Mode { EditMode = 0, DisplayMode = 1 };

    explicit SDbcSigWidget(Mode mode, QWidget* parent = nullptr);

    // Builds the signal rows; called once. The database must outlive the widget.
    void setMessage(CanDBC* dbc, int messageIndex);

    QString frameText() const;
    // The current frame text with the value packed in, trimmed; the caller shows it.
    QString packSignal(const QCanSignalDescription& signal, double physical) const;
    // Shows the bytes (the message's frame length expected; missing ones count as zero,
    // a CAN FD message's extra ones are shown too) and, in display mode, every carried
    // signal's value.
    void showFrameData(const QByteArray& bytes);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void changeEvent(QEvent* event) override;

signals:
    void showHideBtnClick(int maxH);
    void sigDataChange();

private:
    // One signal's row, in the file's order.
    struct SignalRow {
        SignalLayout layout;
        QList<QWidget*> widgets; // name, field or control, range
        // Edit mode: packs the control's value into frame bytes.
        std::function<void(uchar*)> pack;
        // Display mode: the value field and what unpacking needs.
        int decimals = 0;
        QCanDbcFileParser::ValueDescriptions table;
        QLabel* field = nullptr;
        QString shown;
    };

    void toggleDetails();
    void setFrameText(const QString& text);
    void fitFrameLabel(const QString& text);
    void addLabels(SignalRow& row, int gridRow, const DbcSignal& signal, bool withRange);
    void addEditControl(SignalRow& row, int gridRow, const DbcSignal& signal,
                        const QCanDbcFileParser::ValueDescriptions* table);
    void addDisplayField(SignalRow& row, int gridRow);
    // Edit mode: the frame from the controls, switches first; rows of signals it does not
    // carry are disabled.
    void composeFrame();
    void showCarriedRows();
    QString frameTextOf(const uchar* frame) const;
    void currentFrame(uchar* frame) const;
    void installWheelGuard();

    int m_mode;
    QPushButton* m_showHideButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QCheckBox* m_sendOnChangeBox = nullptr;
    QLabel* m_frameLabel = nullptr;
    QFont m_frameLabelFont; // the font and text length the label's fixed size was measured for
    int m_fittedLength = -1;
    QWidget* m_detailsWidget = nullptr;
    QGridLayout* m_grid = nullptr;
    QIcon m_expandIcon;
    QIcon m_collapseIcon;
    bool m_expanded = false;
    int m_maxH = 30;
    CanDBC* m_dbc = nullptr;
    int m_messageIndex = 0;
    bool m_canFd = false;
    int m_frameBytes = kClassicFrameBytes;
    std::vector<SignalRow> m_rows;
    SignalPresence m_presence;
    std::vector<bool> m_present;
    std::array<uchar, kMaxFrameBytes> m_frame{}; // the display's decoding buffer
};
