#include "canbench/look/stylesheets.h"

#include "common/layout/installlayout.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>

// The texts are used exactly as written, comments inside them included.
const QString styleButton = QStringLiteral(
    "QPushButton { border: 1px solid #999999; border-radius: 8px; padding: 3px 7px; color: #000000;background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f0f0f0, stop: 1 #e5e5e5); }"
    "QPushButton:hover { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #e1e1e1, stop: 1 #d8d8d8); }"
    "QPushButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #dadbde, stop: 1 #e4e4e4); border: 2px solid #4facfe;}"
    "QPushButton:disabled { color: gray; background-color: #f0f0f0; border-color: #d3d3d3; }");

const QString styleButtonActive = QStringLiteral(
    "QPushButton { border-radius: 5px; background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #21f018, stop: 1 #22fe22); }"
    "QPushButton:hover { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #21e018, stop: 1 #22ee22); }"
    "QPushButton:pressed { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #51e048, stop: 1 #12fe12); }"
    "QPushButton:disabled { color: gray; background-color: #f0f0f0; border-color: #d3d3d3; }");

const QString styleLabel = QStringLiteral(
    "QLabel {font-family: 'Arial', sans-serif;font-size: 15px;color: #000000;background-color: #ecf6f9;}");

const QString styleMenuBar =
    QStringLiteral("QMenuBar {background-color: #ecf6f9;color: #000000;}"
                   "QMenu { background-color: #f0f0f0;margin: 5px;padding: 2px;color: #000000;}"
                   "QMenu::item:selected { background-color: #3399FF; color: white; }"
                   "QMenu::item::disabled{color:#888888;background-color:#eeeeee;}");

const QString styleScrollBarH = QStringLiteral(
    "QScrollBar:horizontal {height: 12px;background: #f0f0f0;padding: 0px;border: none;}"
    "QScrollBar::handle:horizontal {height: 10px;background: #ddd;border-radius: 5px;min-width: 20px;}"
    "QScrollBar::handle:horizontal:hover {background: rgb(150, 150, 150);height: 15px;}"
    "QScrollBar::handle:horizontal:pressed {background: #666666;height: 15px;}"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {background: none;width: 0px;subcontrol-position: bottom;subcontrol-origin: margin;}");

const QString styleScrollBarV = QStringLiteral(
    "QScrollBar:vertical {width: 12px;background: #f0f0f0;padding: 0px;border: none;}"
    "QScrollBar::handle:vertical {width: 10px;background: #ddd;border-radius: 5px;min-height: 20px;}"
    "QScrollBar::handle:vertical:hover {background: rgb(150, 150, 150);width: 5px;}"
    "QScrollBar::handle:vertical:pressed {background: #666666;width: 15px;}"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {background: none;height: 0px;subcontrol-position: bottom;subcontrol-origin: margin;}");

const QString styleHeaderSection = QStringLiteral(
    "QHeaderView::section {    background-color: #D9EBF9;    color: #303030;    font-weight: bold;    border: 1px solid #808080;    padding: 4px;}");

const QString styleLineEdit = QStringLiteral(
    "QLineEdit {border: 1px solid #999999; /* 设置边框颜色和宽度 */border-radius: 5px; /* 设置边框圆角 */padding: 5px; /* 设置内边距 */background-color: #ffffff; /* 设置背景颜色 */color: #333333; /* 设置文本颜色 */font-size: 17px; /* 设置字体大小 */font-family: 'Arial', sans-serif; /* 设置字体和备选字体 */selection-background-color: #b3d4fc; /* 设置选中文本的背景颜色 */selection-color: #000000; /* 设置选中文本的文字颜色 */}"
    "QLineEdit:focus {border: 1px solid #4d90fe; /* 焦点时边框颜色 */}"
    "QLineEdit:error {border: 1px solid #ff0000; /* 错误时边框颜色 */background-color: #ffeeee; /* 错误时背景颜色 */}"
    "QLineEdit:hover {border: 1px solid #7eb4ea; /* 悬停时边框颜色 */}"
    "QLineEdit:disabled {color: #999999; /* 禁用时文本颜色 */background-color: #f0f0f0; /* 禁用时背景颜色 */}");

const QString styleComboLineEdit = QStringLiteral(
    "QLineEdit {border: none;border-radius: 0px;padding: 0px;background-color: #ffffff;color: #333333;font-size: 17px;font-family: 'Arial', sans-serif; /* 设置字体和备选字体 */selection-background-color: #b3d4fc;selection-color: #000000;}");

const QString styleComboBox = QStringLiteral(
    "QComboBox { border: 1px solid #cccccc; border-radius: 5px; padding: 2px; background-color: #ffffff; color: #111111; font-size: 17px; font-family: 'Arial', sans-serif; /* 设置字体和备选字体 */selection-background-color: #ddd; }"
    "QComboBox::disabled {color: #999999; /* 禁用时文本颜色 */background-color: #f0f0f0; /* 禁用时背景颜色 */}"
    "QComboBox::drop-down { width: 20px; border: none; }"
    "QComboBox::down-arrow {image: url(image/downarrow.png);width: 20px;height: 20px;padding-right: 5px;}");

const QString styleItemView =
    QStringLiteral("QAbstractItemView { border: 1px solid #ccc; background-color: #D9E9F1; color: #111111}"
                   "QAbstractItemView::item { padding: 2px; }"
                   "QAbstractItemView::item:selected { background-color: #00E4FF; }");

QString withPicturesOf(const QString& style, const InstallLayout& layout)
{
    if (!layout.isSystem())
        return style;
    static const QRegularExpression kPicture(QStringLiteral("url\\((image/[^)]*)\\)"));
    QString located = style;
    for (const QRegularExpressionMatch& match : kPicture.globalMatch(style))
        located.replace(match.captured(0), QStringLiteral("url(\"%1\")").arg(layout.dataFile(match.captured(1))));
    return located;
}

void applyComboBoxStyle(QWidget* root)
{
    static const QString comboStyle = withPicturesOf(styleComboBox, InstallLayout::current());
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        if (combo->isEditable() && combo->lineEdit())
            combo->lineEdit()->setStyleSheet(styleComboLineEdit);
        combo->setStyleSheet(comboStyle);
        combo->view()->verticalScrollBar()->setStyleSheet(styleScrollBarV);
        combo->view()->setStyleSheet(styleItemView);
    }
}

void applyLabelLook(QWidget* window)
{
    for (QLabel* label : window->findChildren<QLabel*>())
        label->setStyleSheet(styleLabel);
}

void applyButtonLook(QWidget* window, int minimumHeight)
{
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        button->setStyleSheet(styleButton);
        button->setMinimumHeight(minimumHeight);
    }
}

void applyLineEditLook(QWidget* window)
{
    for (QLineEdit* edit : window->findChildren<QLineEdit*>())
        edit->setStyleSheet(styleLineEdit);
}

void applyTableLook(QWidget* window)
{
    for (QTableView* table : window->findChildren<QTableView*>()) {
        table->horizontalHeader()->setStyleSheet(styleHeaderSection);
        table->verticalScrollBar()->setStyleSheet(styleScrollBarV);
        table->horizontalScrollBar()->setStyleSheet(styleScrollBarH);
    }
}

void applyMenuBarLook(QWidget* window)
{
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window))
        mainWindow->menuBar()->setStyleSheet(styleMenuBar);
}

void applyFormWindowLook(QWidget* window)
{
    window->setStyleSheet(QStringLiteral("background-color:#ecf6f9"));
    applyLabelLook(window);
    applyButtonLook(window);
    applyComboBoxStyle(window);
    applyLineEditLook(window);
}
