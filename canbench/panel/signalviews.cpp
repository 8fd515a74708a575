#include "canbench/panel/signalviews.h"

#include "canbench/dbc/candbc.h"
#include "canbench/dbcui/sdbcsigwidget.h"
#include "canbench/frames/framerow.h"

#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace {

template <typename T>
QMap<int, T> shiftedUp(const QMap<int, T>& byRow)
{
    QMap<int, T> shifted;
    for (auto it = byRow.cbegin(); it != byRow.cend(); ++it)
        if (it.key() > 0)
            shifted.insert(it.key() - 1, it.value());
    return shifted;
}

} // namespace

SignalViews::SignalViews(QTableView* table)
    : m_table(table)
{
    m_scrolled =
        QObject::connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, m_table, [this] { publish(); });
}

SignalViews::~SignalViews()
{
    QObject::disconnect(m_scrolled);
}

void SignalViews::setDbc(CanDBC* dbc, const QMap<quint32, int>& receivedRows)
{
    publish();
    m_dbc = dbc;
    for (auto it = receivedRows.cbegin(); it != receivedRows.cend(); ++it) {
        if (dbc && dbc->containsMessage(it.key())) {
            create(it.value(), it.key());
        } else if (m_views.remove(it.value())) {
            // Its message index would now name another message of the new database.
            setCellWidget(it.value(), nullptr);
            m_table->resizeRowToContents(it.value());
        }
    }
}

bool SignalViews::decodes(const CanDisplayFrame& frame) const
{
    if (!m_dbc || !m_dbc->containsMessage(frame.identifier))
        return false;
    return messageReadsFrame(m_dbc->message(m_dbc->indexOfMessage(frame.identifier)),
                             frame.protocol != FrameProtocol::Can);
}

void SignalViews::update(int row, const CanDisplayFrame& frame)
{
    const ViewBytes bytes = viewBytes(frame, m_dbc->message(m_dbc->indexOfMessage(frame.identifier)));
    if (m_views.contains(row)) {
        m_pending[row] = bytes;
        return;
    }
    create(row, frame.identifier)->showFrameData(QByteArray(bytes.data.data(), bytes.length));
    m_pending.remove(row);
}

// Decoding and showing a view that nobody sees would be wasted on a busy bus.
void SignalViews::publish()
{
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (!inView(it.key())) {
            ++it;
            continue;
        }
        if (SDbcSigWidget* view = m_views.value(it.key()))
            view->showFrameData(QByteArray(it->data.data(), it->length));
        it = m_pending.erase(it);
    }
}

// A table that is not shown counts as all in view.
bool SignalViews::inView(int row) const
{
    if (!m_table->isVisible())
        return true;
    const int top = m_table->rowAt(0);
    const int bottom = m_table->rowAt(m_table->viewport()->height() - 1);
    return row >= top && (bottom < 0 || row <= bottom);
}

SignalViews::ViewBytes SignalViews::viewBytes(const CanDisplayFrame& frame, const DbcMessage& message)
{
    ViewBytes bytes;
    bytes.length = messageBytes(message, frame.data, frame.length, reinterpret_cast<uchar*>(bytes.data.data()));
    return bytes;
}

SDbcSigWidget* SignalViews::create(int row, quint32 identifier)
{
    auto* view = new SDbcSigWidget(SDbcSigWidget::DisplayMode);
    view->setStyleSheet(QStringLiteral("background-color:#C8C8FA"));
    // Opaque: the cell beneath, with its selection colour, would show around the controls.
    // A style sheet turns autoFillBackground off; a styled background paints the sheet's.
    view->setAttribute(Qt::WA_StyledBackground);
    view->setMessage(m_dbc, m_dbc->indexOfMessage(identifier));
    QObject::connect(view, &SDbcSigWidget::showHideBtnClick, m_table, [this, view](int maxH) { fitRow(view, maxH); });
    setCellWidget(row, view);  // deletes a view the cell had
    m_views.insert(row, view);
    return view;
}

void SignalViews::setCellWidget(int row, SDbcSigWidget* view)
{
    m_table->setIndexWidget(m_table->model()->index(row, ColumnData), view);
}

// The view's row moves when older rows leave the table, so it is looked up each time.
void SignalViews::fitRow(SDbcSigWidget* view, int height)
{
    const int row = m_views.key(view, -1);
    if (row < 0)
        return;
    m_table->setRowHeight(row, height);
    m_table->resizeColumnToContents(ColumnData);
}

void SignalViews::firstRowRemoved()
{
    // The table deletes the removed row's view itself.
    m_views = shiftedUp(m_views);
    m_pending = shiftedUp(m_pending);
}

void SignalViews::clear()
{
    for (int row : m_views.keys())
        setCellWidget(row, nullptr);
    m_views.clear();
    m_pending.clear();
}
