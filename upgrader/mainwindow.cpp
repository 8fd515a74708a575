#include "upgrader/mainwindow.h"

#include "ui_mainwindow.h"

#include "common/language/languagemenu.h"

#include <QMenuBar>
#include <QMessageBox>

#include <optional>

namespace {

QString ratio(qint64 done, qint64 total)
{
    return QStringLiteral("%1/%2").arg(done).arg(total);
}

// done * 100 / total, truncated; nothing when that is not a percentage (a total of 0 or -1).
std::optional<int> percent(qint64 done, qint64 total)
{
    const double value = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    // Checked before truncating: converting NaN or infinity to int is undefined.
    if (!(value > -1.0 && value < 101.0))
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

MainWindow::MainWindow(QWidget* parent, std::chrono::milliseconds transferTimeout, manifest::UpdateTrust trust)
    : QMainWindow(parent)
    , m_form(std::make_unique<Ui::MainWindow>())
    , m_session(new UpdateSession(this, transferTimeout, std::move(trust)))
{
    m_form->setupUi(this);
    menuBar()->addMenu(languageMenu(
        this, [this](const QString& title, const QString& text) { QMessageBox::information(this, title, text); }));
    m_form->btn_update->setEnabled(false);
    m_form->btn_finished->setEnabled(false);
    m_form->oneFile_progress->setValue(0);
    m_form->progressBar->setValue(0);

    connect(m_session, &UpdateSession::logLine, m_form->textBrowser, &QTextBrowser::append);
    connect(m_session, &UpdateSession::headlineChanged, m_form->label, &QLabel::setText);
    connect(m_session, &UpdateSession::manifestFound, m_form->lnE_installPath, &QLineEdit::setText);
    connect(m_session, &UpdateSession::checkingFile, this, &MainWindow::showCheckedFile);
    connect(m_session, &UpdateSession::downloadStarted, this, [this] { m_form->oneFile_progress->setValue(0); });
    connect(m_session, &UpdateSession::downloadProgress, this, &MainWindow::showFileProgress);
    connect(m_session, &UpdateSession::stateChanged, this, &MainWindow::showState);
    m_session->start();
}

MainWindow::~MainWindow() = default;

void MainWindow::on_btn_update_clicked()
{
    m_session->install();
}

void MainWindow::on_btn_finished_clicked()
{
    close();
}

void MainWindow::on_btn_cancel_clicked()
{
    close();
}

void MainWindow::showCheckedFile(int number, int count)
{
    m_form->total_label->setText(ratio(number, count));
    m_form->progressBar->setValue((number - 1) * 100 / count);
}

void MainWindow::showFileProgress(qint64 received, qint64 total)
{
    m_form->oneFile_label->setText(ratio(received, total));
    if (const std::optional<int> value = percent(received, total))
        m_form->oneFile_progress->setValue(*value);
}

void MainWindow::showState(State state)
{
    m_form->btn_update->setEnabled(state == State::Ready);
    switch (state) {
    case State::Checking:
    case State::Ready:
    case State::Installing:
        break;
    case State::Done:
        m_form->progressBar->setValue(100);
        m_form->btn_finished->setEnabled(true);
        m_form->btn_cancel->setEnabled(false);
        break;
    case State::Stopped:
        m_form->btn_finished->setEnabled(false);
        m_form->btn_cancel->setEnabled(true);
        break;
    }
}
