#pragma once
// The question "字符编码" of the DBC workspace: which text encoding DBC files are read with.

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;

class EncodingDialog : public QDialog {
    Q_OBJECT

public:
    explicit EncodingDialog(const QString& current, QWidget* parent = nullptr);

    QString encoding() const;

    // Asks modally; empty when the user cancelled.
    static std::optional<QString> ask(const QString& current);

private:
    QComboBox* m_box = nullptr;
};
