#pragma once
// The non-blocking dialog that offers a published version, and says so when the version's
// manifest was not verified. Closing it only hides it.

#include <QDialog>

// Who installs the new version: the updater, which the dialog offers to start, or the
// system's package manager, which owns a packaged installation's files and is only named.
enum class UpdateRoute { Updater, PackageManager };

class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    UpdateDialog(QWidget* parent, const QString& currentVersion, const QString& newVersion, bool verified,
                 UpdateRoute route = UpdateRoute::Updater);

signals:
    void showLogRequested();
    void updateRequested();
};
