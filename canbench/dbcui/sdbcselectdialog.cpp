#include "canbench/dbcui/sdbcselectdialog.h"

#include "canbench/dbc/candbc.h"
#include "ui_sdbcselectdialog.h"

SDBCSelectDialog::SDBCSelectDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SDBCSelectDialog>())
{
    ui->setupUi(this);
    connect(ui->tableWidget, &QTableWidget::cellDoubleClicked, this, &SDBCSelectDialog::accept);
}

SDBCSelectDialog::~SDBCSelectDialog() = default;

void SDBCSelectDialog::setDbc(CanDBC* dbc)
{
    ui->tableWidget->clearContents();
    ui->tableWidget->setRowCount(0);
    for (int i = 0; i < dbc->messageCount(); ++i) {
        ui->tableWidget->insertRow(i);
        ui->tableWidget->setItem(i, 0, new QTableWidgetItem(dbc->messageDescription(i).name()));
        ui->tableWidget->setItem(i, 1, new QTableWidgetItem(QString::number(dbc->messageId(i), 16)));
    }
}

void SDBCSelectDialog::accept()
{
    // Overlapping ranges can report a row twice; it is added once.
    const auto ranges = ui->tableWidget->selectedRanges();
    for (const QTableWidgetSelectionRange& range : ranges) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
            if (!m_selectedRows.contains(row))
                m_selectedRows.append(row);
        }
    }
    QDialog::accept();
}
