#pragma once
// The DBC workspace "DBC": opens and watches a DBC file, shows chosen messages as rows with
// a signal editor, and sends each row's frame once or periodically on channel 1 or 2: a
// CAN FD frame for a CAN FD message (with the bit rate switched where the file says so),
// else a classic one. After every successful load it hands its database on with
// sigChangeDBC.

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class CanDBC;
class QFileSystemWatcher;
class QLabel;
class SDBCSelectDialog;
struct RowFrameSettings;

namespace Ui {
class CanDBCWidget;
}

class CanDBCWidget : public QWidget {
    Q_OBJECT

public:
    // The questions the window asks; tests replace them so that nothing blocks.
    // A file chooser returns the chosen path, empty when the user cancelled.
    using FileChooser = std::function<QString(QWidget* parent)>;
    // An encoding chooser returns "ANSI" or "Utf-8", nothing when the user cancelled.
    using EncodingChooser = std::function<std::optional<QString>(const QString& current)>;

    explicit CanDBCWidget(QWidget* parent = nullptr);
    // Every row's thread has left its loop before the window is gone.
    ~CanDBCWidget() override;

    // Valid for the window's lifetime; its content changes with every successful load.
    CanDBC* dbc() const { return m_dbc.get(); }

    void setFileChooser(FileChooser chooser);
    void setEncodingChooser(EncodingChooser chooser);

    // The add-row procedure: a row for the message at this index of the database, unless
    // the message already has one.
    void addMessageRow(int index);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sigChangeDBC(CanDBC* dbc);

private:
    struct MessageRow;

    void buildMenus();
    void setUpTable();
    void openFile();
    void chooseEncoding();
    void askReload(const QString& path);
    // On failure the table, rows, watcher and title stay, and the user is told why.
    bool loadPath(const QString& path);
    void showSkipped(const QStringList& warnings);
    void pickMessages();
    void deleteSelectedRows();
    void releaseRow(std::unique_ptr<MessageRow> row);
    void releaseAllRows();
    void refreshFrame(MessageRow& row);
    void fitRow(const MessageRow& row, int maxH);
    // The frame, channel and period that the row's editor and cells give.
    RowFrameSettings rowSettings(const MessageRow& row) const;
    // The editor's frame: classic, or CAN FD for a CAN FD message.
    void setRowFrame(const MessageRow& row, RowFrameSettings& settings) const;

    std::unique_ptr<Ui::CanDBCWidget> ui;
    std::map<quint32, std::unique_ptr<MessageRow>> m_rows; // by identifier
    QString m_filePath;
    std::unique_ptr<CanDBC> m_dbc;
    QFileSystemWatcher* m_watcher = nullptr;
    std::unique_ptr<SDBCSelectDialog> m_selectDialog;
    QLabel* m_skippedLabel = nullptr;
    FileChooser m_fileChooser;
    EncodingChooser m_encodingChooser;
};
