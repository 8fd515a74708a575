#pragma once
// The decoded-signal views of the frame table: received frames of messages that the
// loaded database knows show their signals in the data cell instead of the bytes. Classic
// frames always; CAN FD frames where the database has the message as a CAN FD message.

#include "canbench/dbc/signalcodec.h"
#include "canbench/frames/canrecords.h"

#include <QMap>
#include <QObject>

#include <array>

class CanDBC;
struct DbcMessage;
class QTableView;
class SDbcSigWidget;

class SignalViews {
public:
    explicit SignalViews(QTableView* table);
    ~SignalViews();
    SignalViews(const SignalViews&) = delete;
    SignalViews& operator=(const SignalViews&) = delete;

    // Takes over a newly loaded database: rows of identifiers it knows get a fresh view, and
    // rows whose identifier it no longer knows lose theirs (their data text shows again).
    void setDbc(CanDBC* dbc, const QMap<quint32, int>& receivedRows);

    bool decodes(const CanDisplayFrame& frame) const;
    // Notes the frame's bytes for the row's view, making the view if needed; a new view
    // shows them at once, an existing one at the next publish() that finds its row in view
    // (a scroll publishes too). A classic message's view gets the first eight bytes, a CAN
    // FD message's view the whole payload; either is zero-filled to the message's frame
    // length.
    void update(int row, const CanDisplayFrame& frame);
    void publish();

    // Row 0 of the table went away and every later row moved up by one.
    void firstRowRemoved();
    void clear();
    bool hasView(int row) const { return m_views.contains(row); }

private:
    SDbcSigWidget* create(int row, quint32 identifier);
    void setCellWidget(int row, SDbcSigWidget* view);
    void fitRow(SDbcSigWidget* view, int height);
    bool inView(int row) const;

    QTableView* m_table;
    QMetaObject::Connection m_scrolled;
    CanDBC* m_dbc = nullptr;
    QMap<int, SDbcSigWidget*> m_views;
    struct ViewBytes {
        std::array<char, kMaxFrameBytes> data{};
        int length = 0;
    };
    static ViewBytes viewBytes(const CanDisplayFrame& frame, const DbcMessage& message);

    QMap<int, ViewBytes> m_pending;  // row -> bytes not yet shown; no allocation per frame
};
