#pragma once
// The rows of the record window, oldest first: the panel's frame records, or lists of
// texts handed over as they are. Rows leave at the front and arrive at the back, each
// costing the same whatever the table's size.

#include "canbench/look/frametablesetup.h"

#include <QStringList>

#include <deque>

class TraceModel : public FrameColumnsModel {
public:
    struct Row {
        FrameRecord record;
        QStringList texts;  // used instead of the record when fromTexts
        bool fromTexts = false;
    };

    using FrameColumnsModel::FrameColumnsModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The cell's text; empty where a short list has no text.
    QString text(int row, int column) const;
    const Row& row(int row) const { return m_rows[size_t(row)]; }
    void removeFirstRows(int count);
    template <typename It>
    void appendRows(It first, It last)
    {
        const int count = int(std::distance(first, last));
        if (count <= 0)
            return;
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size()) + count - 1);
        m_rows.insert(m_rows.end(), first, last);
        endInsertRows();
    }
    void clear();

private:
    std::deque<Row> m_rows;
};
