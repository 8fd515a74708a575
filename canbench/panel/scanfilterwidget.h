#pragma once
// The dialog "过滤器" that edits the panel's identifier black list and white list in place.

#include <QDialog>
#include <QList>

#include <memory>
#include <optional>

class QLineEdit;
class QListWidget;

namespace Ui {
class SCanFilterWidget;
}

using IdentifierList = QList<quint32>;

// The identifier typed into an entry line, read as hexadecimal; nothing when the text is
// not a number, is 0 or is beyond 0x1FFFFFFF.
std::optional<quint32> readFilterIdentifier(const QString& text);

class SCanFilterWidget : public QDialog {
    Q_OBJECT

public:
    explicit SCanFilterWidget(QWidget* parent = nullptr);
    ~SCanFilterWidget() override;

    void bindBlacklist(IdentifierList* list);
    void bindWhitelist(IdentifierList* list);

private slots:
    void on_btn_addblack_clicked();
    void on_btn_addwhite_clicked();
    void on_btn_removeBlack_clicked();
    void on_btn_removeWhite_clicked();

private:
    static void bind(IdentifierList* list, QListWidget* view, QLineEdit* entry);
    static void add(IdentifierList* list, QListWidget* view, QLineEdit* entry);
    static void removeSelected(IdentifierList* list, QListWidget* view);

    std::unique_ptr<Ui::SCanFilterWidget> ui;
    IdentifierList* m_blacklist = nullptr;
    IdentifierList* m_whitelist = nullptr;
};
