/*
 * Builds a read-only path field with a choose button to its right, laid out in one row.
 */
#include "filerow.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

FileRow makeFileRow(QWidget* owner, const QString& objectName, const QString& placeholder, const QString& buttonText)
{
    FileRow row;
    row.edit = new QLineEdit(owner);
    row.edit->setObjectName(objectName);
    row.edit->setReadOnly(true);
    row.edit->setPlaceholderText(placeholder);
    row.chooseButton = new QPushButton(buttonText, owner);
    // The layout is created without a parent, so the caller has to add it to its own layout.
    row.layout = new QHBoxLayout;
    // A stretch factor of 1 makes the field take all the width the button does not use.
    row.layout->addWidget(row.edit, 1);
    row.layout->addWidget(row.chooseButton);
    return row;
}
