#include "Views/Kit/Accessibility.h"

#include "Views/Kit/DisclosureRow.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/SegmentGroup.h"
#include "Views/Kit/ToggleSwitch.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTextDocumentFragment>

namespace {

QString shownText(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        QString text = label->text();
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        return text.trimmed();
    }
    if (const auto *elided = qobject_cast<const ElidedLabel *>(widget))
        return elided->text().trimmed();
    return {};
}

// An on/off switch reads as a check box named by the label beside it.
class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(ToggleSwitch *toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox) {}

    ToggleSwitch *toggle() const { return static_cast<ToggleSwitch *>(widget()); }

    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Name && toggle()->accessibleName().isEmpty())
            return Accessibility::labelText(toggle()->label());
        return QAccessibleWidget::text(which);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = toggle()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == toggleAction() || action == pressAction())
            toggle()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// A disclosure arrow reads as a button that is expandable, and open or closed.
class DisclosureAccessible : public QAccessibleWidget {
public:
    explicit DisclosureAccessible(DisclosureArrow *arrow) : QAccessibleWidget(arrow, QAccessible::Button) {}

    DisclosureArrow *arrow() const { return static_cast<DisclosureArrow *>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = arrow()->isExpanded();
        state.collapsed = !arrow()->isExpanded();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            arrow()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// A format badge is drawn in colour when the copy is on and grey when off; screen readers hear the format's name
// and the same state as a check mark, which they read in their own language.
class FormatTagAccessible : public QAccessibleWidget {
public:
    explicit FormatTagAccessible(FormatTag *tag) : QAccessibleWidget(tag, QAccessible::StaticText) {}

    FormatTag *tag() const { return static_cast<FormatTag *>(widget()); }

    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Name && tag()->accessibleName().isEmpty())
            return PluginFormats::rawValue(tag()->format());
        return QAccessibleWidget::text(which);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = tag()->on();
        return state;
    }
};

// A segment of a strip reads as one of a group of radio buttons, named by its text.
class SegmentAccessible : public QAccessibleWidget {
public:
    explicit SegmentAccessible(QAbstractButton *button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Name && button()->accessibleName().isEmpty()) {
            // The text without its mnemonic marks; "&&" is a shown "&".
            QString name = button()->text();
            name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
            name.remove(QLatin1Char('&'));
            name.replace(QStringLiteral("\x01"), QStringLiteral("&"));
            return name;
        }
        return QAccessibleWidget::text(which);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// Shift+F10 opens the context menu of the focused control, as the Menu key does: Qt answers only the Menu key.
class ContextMenuKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier)
            return false;
        QWidget *focused = QApplication::focusWidget();
        if (!focused || focused != watched || !focused->isEnabled())
            return false;
        const QPoint at = focused->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focused->mapToGlobal(at), key->modifiers());
        QApplication::sendEvent(focused, &menu);
        return true;
    }
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ToggleSwitch") && object && object->isWidgetType())
        return new SwitchAccessible(static_cast<ToggleSwitch *>(object));
    if (className == QLatin1String("FormatTag") && object && object->isWidgetType())
        return new FormatTagAccessible(static_cast<FormatTag *>(object));
    if (className == QLatin1String("DisclosureArrow") && object && object->isWidgetType())
        return new DisclosureAccessible(static_cast<DisclosureArrow *>(object));
    if (auto *button = qobject_cast<QAbstractButton *>(object); button && SegmentGroup::isSegment(button))
        return new SegmentAccessible(button);
    // The segments' row: one group, named as the strip is.
    if ((className == QLatin1String("SegmentedControl") || className == QLatin1String("SegmentStrip")) && object
        && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

namespace Accessibility {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
    if (qApp)
        qApp->installEventFilter(new ContextMenuKey(qApp));
}

QString labelText(const QWidget *label)
{
    if (!label)
        return {};
    const QString own = shownText(label);
    if (!own.isEmpty())
        return own;
    QStringList parts;
    const auto children = label->findChildren<QWidget *>();
    for (const QWidget *child : children) {
        if (child->isHidden())
            continue;
        const QString text = shownText(child);
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(QStringLiteral(", "));
}

void describe(QWidget *control, const QString &name, const QString &context)
{
    control->setAccessibleName(name);
    control->setAccessibleDescription(context);
}

} // namespace Accessibility
