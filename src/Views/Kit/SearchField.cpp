/*
 * Sets up a line edit as a search field with an event filter and a window-wide Find shortcut, both
 * parented to the field so they go with it. The filter sees Escape twice: first as a
 * ShortcutOverride, where it only claims the key, then as the KeyPress, where it acts; both passes
 * work out the same answer, so they agree.
 */
#include "Views/Kit/SearchField.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>

namespace SearchField {

namespace {

class EscapeInSearch : public QObject {
    enum class Answer { clear, leave, passOn };

public:
    EscapeInSearch(QLineEdit *field, QWidget *searched) : QObject(field), m_field(field), m_searched(searched) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_field || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        // Text comes first: Escape in a field holding "abc" clears it and keeps the keyboard
        // there; only the next Escape leaves.
        const Answer answer = !m_field->text().isEmpty() ? Answer::clear
                              : m_searched && m_searched->isVisible() && m_searched->isEnabled() ? Answer::leave
                                                                                                  : Answer::passOn;
        if (event->type() == QEvent::ShortcutOverride) {
            // The field answers the key before any shortcut of its window does.
            if (answer != Answer::passOn)
                event->accept();
            // Returning false lets the override travel on; the accepted flag alone makes Qt
            // deliver the key to the field as a KeyPress instead of firing a shortcut.
            return false;
        }
        switch (answer) {
        case Answer::clear: m_field->clear(); return true;
        case Answer::leave: m_searched->setFocus(Qt::OtherFocusReason); return true;
        case Answer::passOn: return false;
        }
        return false;
    }

private:
    QLineEdit *m_field;
    // Guarded: once the searched widget is destroyed this reads null and Escape passes on.
    QPointer<QWidget> m_searched;
};

} // namespace

void clearOnEscape(QLineEdit *field, QWidget *searched)
{
    field->installEventFilter(new EscapeInSearch(field, searched));
    // A shortcut answers only while its widget is shown: a screen kept hidden between visits does not take the key.
    auto *find = new QShortcut(QKeySequence::Find, field);
    find->setContext(Qt::WindowShortcut);
    QObject::connect(find, &QShortcut::activated, field, [field] {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    });
}

} // namespace SearchField
