#include "canbench/look/messageboxes.h"

namespace {

MessageBoxPresenter& presenter()
{
    static MessageBoxPresenter current;
    return current;
}

QMessageBox::StandardButton present(const MessageBoxRequest& request)
{
    if (presenter())
        return presenter()(request);
    if (request.icon == QMessageBox::Warning)
        return QMessageBox::warning(request.parent, request.title, request.text);
    return QMessageBox::information(request.parent, request.title, request.text);
}

} // namespace

QMessageBox::StandardButton showWarning(QWidget* parent, const QString& title, const QString& text)
{
    return present({QMessageBox::Warning, parent, title, text});
}

QMessageBox::StandardButton showInformation(QWidget* parent, const QString& title, const QString& text)
{
    return present({QMessageBox::Information, parent, title, text});
}

void setMessageBoxPresenter(MessageBoxPresenter replacement)
{
    presenter() = std::move(replacement);
}
