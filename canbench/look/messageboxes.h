#pragma once
// Every modal message box of the workbench goes through these functions, so that tests can
// replace the presenter and see what the user would have been told, without blocking.

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

struct MessageBoxRequest {
    QMessageBox::Icon icon;
    QWidget* parent;
    QString title;
    QString text;
};

// Returns the button the user pressed.
using MessageBoxPresenter = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;

QMessageBox::StandardButton showWarning(QWidget* parent, const QString& title, const QString& text);
QMessageBox::StandardButton showInformation(QWidget* parent, const QString& title, const QString& text);

// An empty presenter restores the real message boxes.
void setMessageBoxPresenter(MessageBoxPresenter presenter);
