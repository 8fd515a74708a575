#pragma once
// The signals of one DBC message with the message's eight frame bytes: an editor whose
// controls pack physical values into the bytes (mode 0), or a read-only display of a
// received frame (mode 1). Compact by default; the signal rows show when expanded.

#include "canbench/dbc/signalcodec.h"

#include <QCanDbcFileParser>
#include <QIcon>
#include <QMap>
#include <QString>
#include <QWidget>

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
    // Shows the bytes (eight expected; missing ones count as zero) and, in display mode,
    // every signal's value.
    void showFrameData(const QByteArray& bytes);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void showHideBtnClick(int maxH);
    void sigDataChange();

private:
    // A signal's value field in display mode, with what unpacking it needs.
    struct DisplayRow {
        SignalLayout layout;
        int decimals = 0;
        QCanDbcFileParser::ValueDescriptions table;
        QLabel* label = nullptr;
        QString shown;
    };

    void toggleDetails();
    void addLabels(int row, const DbcSignal& signal, bool withRange);
    void addEditControl(int row, const DbcSignal& signal, const QCanDbcFileParser::ValueDescriptions* table);
    void addDisplayField(int row, const QCanSignalDescription& signal);
    // Pack into the shown bytes: a control's number, or a value-table entry's raw value.
    void applyPhysicalValue(const SignalLayout& layout, double physical);
    void applyRawValue(const SignalLayout& layout, double raw);
    void currentFrame(uchar* frame) const;
    void showPackedFrame(const uchar* frame);
    void installWheelGuard();

    int m_mode;
    QPushButton* m_showHideButton = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QCheckBox* m_sendOnChangeBox = nullptr;
    QLabel* m_frameLabel = nullptr;
    QWidget* m_detailsWidget = nullptr;
    QGridLayout* m_grid = nullptr;
    QIcon m_expandIcon;
    QIcon m_collapseIcon;
    bool m_expanded = false;
    int m_maxH = 30;
    CanDBC* m_dbc = nullptr;
    int m_messageIndex = 0;
    QMap<QString, QLabel*> m_valueLabels;
    std::vector<DisplayRow> m_displayRows; // in signal-name order
};
