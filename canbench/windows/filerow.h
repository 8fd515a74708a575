#pragma once
// The row the log and replay windows share: a read-only path field that takes the row's
// width, and a button beside it that asks for the file.

#include <QString>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

struct FileRow {
    QLineEdit* edit = nullptr;
    QPushButton* chooseButton = nullptr;
    QHBoxLayout* layout = nullptr;
};

// The field gets the object name and the placeholder; the caller connects the button.
FileRow makeFileRow(QWidget* owner, const QString& objectName, const QString& placeholder, const QString& buttonText);
