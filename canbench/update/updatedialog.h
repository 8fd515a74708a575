#pragma once
// The non-blocking dialog that offers a published version, and says so when the version's
// manifest was not verified. Closing it only hides it.

#include <QDialog>

class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    UpdateDialog(QWidget* parent, const QString& currentVersion, const QString& newVersion, bool verified);

signals:
    void showLogRequested();
    void updateRequested();
};
