#include "tests/support/visibletexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTextEdit>

namespace {

class Collector {
public:
    explicit Collector(const QWidget* root)
    {
        for (const QMenu* menu : root->findChildren<QMenu*>(QStringLiteral("languageMenu"))) {
            m_skipped.insert(menu);
            m_skipped.insert(menu->menuAction());
            for (const QAction* action : menu->actions())
                m_skipped.insert(action);
        }
    }

    QStringList collect(const QWidget* root)
    {
        widget(root);
        for (const QWidget* child : root->findChildren<QWidget*>())
            widget(child);
        for (const QAction* action : root->findChildren<QAction*>())
            this->action(action);
        return m_texts;
    }

private:
    void add(const QObject* owner, const QString& text)
    {
        if (!text.isEmpty())
            m_texts << owner->objectName() + QStringLiteral(": ") + text;
    }

    void action(const QAction* action)
    {
        if (m_skipped.contains(action))
            return;
        add(action, action->text());
        add(action, action->toolTip());
        add(action, action->statusTip());
    }

    void widget(const QWidget* w)
    {
        if (m_skipped.contains(w))
            return;
        if (w->isWindow())
            add(w, w->windowTitle());
        add(w, w->toolTip());
        add(w, w->statusTip());
        for (const QAction* a : w->actions())
            action(a);
        if (auto* label = qobject_cast<const QLabel*>(w))
            add(w, label->text());
        if (auto* button = qobject_cast<const QAbstractButton*>(w))
            add(w, button->text());
        if (auto* group = qobject_cast<const QGroupBox*>(w))
            add(w, group->title());
        if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
            add(w, edit->text());
            add(w, edit->placeholderText());
        }
        if (auto* edit = qobject_cast<const QTextEdit*>(w))
            add(w, edit->toPlainText());
        if (auto* menu = qobject_cast<const QMenu*>(w))
            add(w, menu->title());
        if (auto* combo = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                add(w, combo->itemText(i));
        if (auto* tabs = qobject_cast<const QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(w, tabs->tabText(i));
        if (auto* view = qobject_cast<const QAbstractItemView*>(w))
            model(view, view->model());
    }

    void model(const QObject* view, const QAbstractItemModel* model)
    {
        if (!model)
            return;
        for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
            for (int column = 0; column < model->columnCount(); ++column)
                add(view, model->headerData(column, Qt::Horizontal, role).toString());
            for (int row = 0; row < model->rowCount(); ++row) {
                add(view, model->headerData(row, Qt::Vertical, role).toString());
                for (int column = 0; column < model->columnCount(); ++column)
                    add(view, model->index(row, column).data(role).toString());
            }
        }
    }

    QSet<const QObject*> m_skipped;
    QStringList m_texts;
};

} // namespace

QStringList visibleTexts(const QWidget* root)
{
    return Collector(root).collect(root);
}

QStringList chineseTexts(const QStringList& texts)
{
    static const QRegularExpression kChinese(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    QStringList found;
    for (const QString& text : texts)
        if (text.contains(kChinese))
            found << text;
    return found;
}
