#pragma once
// The multi-frame sender "CAN多发": a table of raw standard frames, each row sent once or
// periodically by its own thread through the process's transmit queues. Rows are added,
// never removed.

#include "canbench/windows/rowsending.h"

#include <QWidget>

#include <memory>
#include <vector>

class QStandardItemModel;

namespace Ui {
class CanMSWidget;
}

// What a row's cell texts give: texts that are not numbers read as 0 (identifier in hex,
// period in ms), channel "1" or "2" is 0 or 1, and every identifier is a standard frame.
RowFrameSettings rawRowSettings(const QString& idText, const QString& dataText, const QString& channelText,
                                const QString& periodText);

class CanMSWidget : public QWidget {
    Q_OBJECT

public:
    explicit CanMSWidget(QWidget* parent = nullptr);
    // Every row's thread has left its loop before the window is gone.
    ~CanMSWidget() override;

private slots:
    void on_btn_addRow_clicked();

private:
    // The frame, channel and period that row r's cells give.
    RowFrameSettings rowSettings(int row) const;
    void refreshRowFrame(int row);
    void toggleRow(int row);
    void sendRowOnce(int row);

    std::unique_ptr<Ui::CanMSWidget> ui;
    QStandardItemModel* m_model = nullptr;
    std::vector<std::unique_ptr<RowSending>> m_rows; // index = row number
};
