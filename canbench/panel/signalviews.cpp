#include "canbench/panel/signalviews.h"

#include "canbench/dbc/candbc.h"
#include "canbench/dbc/sdbcsigwidget.h"
#include "canbench/frames/framerow.h"

#include <QTableWidget>

SignalViews::SignalViews(QTableWidget* table) : m_table(table) {}

void SignalViews::setDbc(CanDBC* dbc, const QMap<quint32, int>& receivedRows)
{
    m_dbc = dbc;
    for (auto it = receivedRows.cbegin(); it != receivedRows.cend(); ++it) {
        if (dbc && dbc->containsMessage(it.key())) {
            create(it.value(), it.key());
        } else if (m_views.remove(it.value())) {
            // Its message index would now name another message of the new database.
            m_table->removeCellWidget(it.value(), ColumnData);
            m_table->resizeRowToContents(it.value());
        }
    }
}

bool SignalViews::decodes(const CanDisplayFrame& frame) const
{
    return frame.protocol == FrameProtocol::Can && m_dbc && m_dbc->containsMessage(frame.identifier);
}

void SignalViews::show(int row, const CanDisplayFrame& frame)
{
    SDbcSigWidget* view = m_views.value(row);
    if (!view)
        view = create(row, frame.identifier);
    view->showFrameData(QByteArray(reinterpret_cast<const char*>(frame.data), std::min<int>(frame.length, 8)));
}

SDbcSigWidget* SignalViews::create(int row, quint32 identifier)
{
    auto* view = new SDbcSigWidget(SDbcSigWidget::DisplayMode);
    view->setStyleSheet(QStringLiteral("background-color:#C8C8FA"));
    view->setMessage(m_dbc, m_dbc->indexOfMessage(identifier));
    QObject::connect(view, &SDbcSigWidget::showHideBtnClick, m_table,
                     [this, view](int maxH) { fitRow(view, maxH); });
    m_table->setCellWidget(row, ColumnData, view);  // deletes a view the cell had
    m_views.insert(row, view);
    return view;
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
    QMap<int, SDbcSigWidget*> shifted;
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it)
        if (it.key() > 0)
            shifted.insert(it.key() - 1, it.value());
    m_views.swap(shifted);
}

void SignalViews::clear()
{
    for (int row : m_views.keys())
        m_table->removeCellWidget(row, ColumnData);
    m_views.clear();
}
