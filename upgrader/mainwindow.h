#pragma once
// The updater's window: shows what its update session reports, and starts the install
// when "更新" is pressed.

#include "common/manifest/manifestkeys.h"
#include "upgrader/updatesession.h"

#include <QMainWindow>

#include <chrono>
#include <memory>

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    using State = UpdateSession::State;

    // transferTimeout and trust go to the update session.
    explicit MainWindow(QWidget* parent = nullptr,
                        std::chrono::milliseconds transferTimeout = manifest::kTransferTimeout,
                        manifest::UpdateTrust trust = manifest::UpdateTrust::builtIn());
    ~MainWindow() override;

    State state() const { return m_session->state(); }

private slots:
    void on_btn_update_clicked();
    void on_btn_finished_clicked();
    void on_btn_cancel_clicked();

private:
    void showCheckedFile(int number, int count);
    void showFileProgress(qint64 received, qint64 total);
    void showState(State state);

    std::unique_ptr<Ui::MainWindow> m_form;
    UpdateSession* m_session;
};
