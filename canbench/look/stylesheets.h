#pragma once
// The workbench's one look: style-sheet texts shared by every window, and the steps
// that put them on a window's widgets.

#include <QString>

class InstallLayout;
class QWidget;

extern const QString styleButton;
extern const QString styleButtonActive;
extern const QString styleLabel;
extern const QString styleMenuBar;
extern const QString styleScrollBarH;
extern const QString styleScrollBarV;
extern const QString styleHeaderSection;
extern const QString styleLineEdit;
extern const QString styleComboLineEdit;
extern const QString styleComboBox;
extern const QString styleItemView;

// The style with the pictures it names ("url(image/...)", relative to the working directory
// of a folder installation) taken from the layout's data folder.
QString withPicturesOf(const QString& style, const InstallLayout& layout);

// Styles every combo box below root, with its line edit, drop-down list and scroll bar.
void applyComboBoxStyle(QWidget* root);

// The passes of the look step, each over the window's descendants at any depth. A window
// runs the ones it needs in this order: labels, buttons, combo boxes, line edits, tables,
// menu bar.
void applyLabelLook(QWidget* window);
void applyButtonLook(QWidget* window, int minimumHeight = 30);
void applyLineEditLook(QWidget* window);
void applyTableLook(QWidget* window);
void applyMenuBarLook(QWidget* window);
// A window of form controls: the workbench's background, then labels, buttons, combo boxes
// and line edits.
void applyFormWindowLook(QWidget* window);
