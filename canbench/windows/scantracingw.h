#pragma once
// The record window "记录": records the panel's received rows while recording is on, keeps
// at most the cache size (plus one) rows, and saves them as text or CSV, or as a trace that
// other tools read (candump log, Vector ASC, BLF).

#include "canbench/frames/framerow.h"
#include "canbench/windows/tracemodel.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QIODevice;
class QLineEdit;

namespace Ui {
class SCANTracingW;
}

// The cache size that the text of "缓存大小：" sets: nothing for an empty text or a negative
// number; a text that is not a number (a lone sign) reads as 0.
std::optional<int> readCacheSizeText(const QString& text);

class SCANTracingW : public QMainWindow {
    Q_OBJECT

public:
    explicit SCANTracingW(QWidget* parent = nullptr);
    ~SCANTracingW() override;

    int cacheSize() const { return m_cacheSize; }
    bool isRecording() const { return m_recording; }

    // Writes the table to the chosen path (the extension is appended unless present), in
    // the format of the extension: ".log", ".asc" and ".blf" hold the rows' frames with their own
    // times (rows handed over as texts have no frame and are left out), any other the
    // table's texts. An existing file is never replaced; the user is told when nothing was
    // saved.
    bool saveTable(const QString& chosenPath, const QString& extension);

public slots:
    void onRecvMessages(QStringList& msgs);
    // The panel's received frames of one burst, in order: recorded as if they had come one
    // by one, with one update of the table.
    void onRecvRecords(const QList<FrameRecord>& records);

private:
    void buildToolBar();
    void setRecording(bool on);
    void applyCacheSizeText();
    // Offers every file type, the action's own first; the type chosen decides the format.
    void askAndSave(int firstType);
    void writeTable(QIODevice& file) const;
    void writeTrace(QIODevice& file, const QString& path) const;
    void record(std::vector<TraceModel::Row>& rows);

    std::unique_ptr<Ui::SCANTracingW> ui;
    TraceModel m_model;
    int m_cacheSize = 10000;
    bool m_recording = false;
    QAction* m_startAction = nullptr;
    QAction* m_stopAction = nullptr;
    QLineEdit* m_cacheSizeEdit = nullptr;
};
