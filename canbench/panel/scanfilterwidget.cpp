#include "canbench/panel/scanfilterwidget.h"
#include "ui_scanfilterwidget.h"

#include "canbench/look/stylesheets.h"

namespace {

constexpr quint32 kLargestIdentifier = 0x1FFFFFFF;

QString identifierText(quint32 identifier)
{
    return QStringLiteral("0x") + QString::number(identifier, 16);
}

} // namespace

std::optional<quint32> readFilterIdentifier(const QString& text)
{
    bool ok = false;
    const quint32 identifier = text.toUInt(&ok, 16);
    if (!ok || identifier == 0 || identifier > kLargestIdentifier)
        return std::nullopt;
    return identifier;
}

SCanFilterWidget::SCanFilterWidget(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SCanFilterWidget>())
{
    ui->setupUi(this);
    setWindowTitle(tr("过滤器"));
    applyButtonLook(this);
    applyLineEditLook(this);
    // Enter in an entry line adds to its own list, never "presses" a dialog button.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    connect(ui->lineEdit_black, &QLineEdit::returnPressed, this, &SCanFilterWidget::on_btn_addblack_clicked);
    connect(ui->lineEdit_white, &QLineEdit::returnPressed, this, &SCanFilterWidget::on_btn_addwhite_clicked);
}

SCanFilterWidget::~SCanFilterWidget() = default;

void SCanFilterWidget::bindBlacklist(IdentifierList* list)
{
    m_blacklist = list;
    bind(list, ui->listW_blacklist, ui->lineEdit_black);
}

void SCanFilterWidget::bindWhitelist(IdentifierList* list)
{
    m_whitelist = list;
    bind(list, ui->listW_whitelist, ui->lineEdit_white);
}

void SCanFilterWidget::on_btn_addblack_clicked()
{
    add(m_blacklist, ui->listW_blacklist, ui->lineEdit_black);
}

void SCanFilterWidget::on_btn_addwhite_clicked()
{
    add(m_whitelist, ui->listW_whitelist, ui->lineEdit_white);
}

void SCanFilterWidget::on_btn_removeBlack_clicked()
{
    removeSelected(m_blacklist, ui->listW_blacklist);
}

void SCanFilterWidget::on_btn_removeWhite_clicked()
{
    removeSelected(m_whitelist, ui->listW_whitelist);
}

void SCanFilterWidget::bind(IdentifierList* list, QListWidget* view, QLineEdit* entry)
{
    view->clear();
    entry->clear();
    if (!list)
        return;
    for (quint32 identifier : *list)
        view->addItem(identifierText(identifier));
}

void SCanFilterWidget::add(IdentifierList* list, QListWidget* view, QLineEdit* entry)
{
    if (!list)
        return;
    const std::optional<quint32> identifier = readFilterIdentifier(entry->text());
    if (!identifier || list->contains(*identifier))
        return;
    list->append(*identifier);
    view->addItem(identifierText(*identifier));
    entry->clear();
}

void SCanFilterWidget::removeSelected(IdentifierList* list, QListWidget* view)
{
    for (QListWidgetItem* item : view->selectedItems()) {
        if (list)
            list->removeOne(item->text().mid(2).toUInt(nullptr, 16));
        delete item;
    }
}
