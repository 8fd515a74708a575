/*
 * Shows a small modal choice between ANSI and Utf-8, with ok accepting and cancel rejecting, and
 * hands back the chosen text.
 */
#include "canbench/windows/encodingdialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

EncodingDialog::EncodingDialog(const QString& current, QWidget* parent)
    : QDialog(parent)
    , m_box(new QComboBox(this))
{
    m_box->addItems({QStringLiteral("ANSI"), QStringLiteral("Utf-8")});
    // If current matches neither entry, the first entry, ANSI, stays selected.
    m_box->setCurrentText(current);
    auto* ok = new QPushButton(tr("ok"), this);
    auto* cancel = new QPushButton(tr("cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_box);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString EncodingDialog::encoding() const
{
    return m_box->currentText();
}

std::optional<QString> EncodingDialog::ask(const QString& current)
{
    // The dialog has no parent and lives only for this call; the combo box is read after exec
    // returns Accepted.
    EncodingDialog dialog(current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.encoding();
}
