#pragma once
// The non-blocking dialog that offers a published version. Closing it only hides it.

#include <QDialog>

class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    UpdateDialog(QWidget* parent, const QString& currentVersion, const QString& newVersion);

signals:
    void showLogRequested();
    void updateRequested();
};
