#pragma once
// Lets the user pick messages of the loaded database; a row index is the message's index
// in the database, because the table is filled in ascending id order and never sorted.

#include <QDialog>
#include <QList>

#include <memory>

class CanDBC;

namespace Ui {
class SDBCSelectDialog;
}

class SDBCSelectDialog : public QDialog {
    Q_OBJECT

public:
    explicit SDBCSelectDialog(QWidget* parent = nullptr);
    ~SDBCSelectDialog() override;

    void setDbc(CanDBC* dbc);
    QList<int>& selectedRows() { return m_selectedRows; }
    void clearSelectedRows() { m_selectedRows.clear(); }

public slots:
    void accept() override;

private:
    std::unique_ptr<Ui::SDBCSelectDialog> ui;
    QList<int> m_selectedRows;
};
