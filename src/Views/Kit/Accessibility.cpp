#include "Views/Kit/Accessibility.h"

#include "Views/Kit/Cards.h"
#include "Views/Kit/DisclosureRow.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/SegmentGroup.h"
#include "Views/Kit/ToggleSwitch.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QLineEdit>
#include <QTextDocumentFragment>
#include <QToolButton>

namespace {

const char *const groupProperty = "velmorAccessibleGroup";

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

// Text the kit paints itself reads as a label does: its whole text, not the part that fits.
class ElidedLabelAccessible : public QAccessibleWidget {
public:
    explicit ElidedLabelAccessible(ElidedLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text which) const override
    {
        const auto *label = static_cast<const ElidedLabel *>(widget());
        if (which == QAccessible::Name && label->accessibleName().isEmpty())
            return label->text();
        const QString text = QAccessibleWidget::text(which);
        // The tooltip of a cut text is the whole text, the name already.
        if (which == QAccessible::Description && text == label->text())
            return {};
        return text;
    }
};

// A mode card opens its mode on a click or a key: a button, named by its title, its description its text.
class ModeCardAccessible : public QAccessibleWidget {
public:
    explicit ModeCardAccessible(ModeCard *card) : QAccessibleWidget(card, QAccessible::Button) {}

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction())
            static_cast<ModeCard *>(widget())->open();
        else
            QAccessibleWidget::doAction(action);
    }
};

// A window made from a plain widget: Qt reads any plain widget as a filler, a window too.
class PlainWindowAccessible : public QAccessibleWidget {
public:
    explicit PlainWindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::Role role() const override
    {
        return widget()->isWindow() ? QAccessible::Window : QAccessible::Client;
    }
};

// A drop-down is named by what it chooses (its label, or the name it was given) and tells its choice as its value.
// Qt's own names it by its choice on this platform and leaves the label to a relation, which a reader walking the
// window does not follow.
class ComboAccessible : public QAccessibleWidget {
public:
    explicit ComboAccessible(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }

    QString text(QAccessible::Text which) const override
    {
        switch (which) {
        case QAccessible::Name: {
            if (!combo()->accessibleName().isEmpty())
                return combo()->accessibleName();
            const auto labels = relations(QAccessible::Label);
            for (const auto &[label, relation] : labels) {
                if (const QString name = label->text(QAccessible::Name); !name.isEmpty())
                    return name;
            }
            return combo()->currentText();
        }
        case QAccessible::Value: return combo()->currentText();
        default: return QAccessibleWidget::text(which);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const bool open = combo()->view() && combo()->view()->isVisible();
        state.expandable = true;
        state.expanded = open;
        state.collapsed = !open;
        return state;
    }

    // Its one child is the list it opens, as in Qt's own.
    int childCount() const override { return combo()->view() ? 1 : 0; }

    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && combo()->view() ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && combo()->view() && child->object() == combo()->view() ? 0 : -1;
    }

    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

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

// Tooltips of outside text are rich text (escaped, inside <qt>) so that Qt shows them as they stand; Qt also
// reads a tooltip as the widget's description, where a screen reader would read out the markup. The description
// is the tooltip's plain text instead, for as long as the tooltip is there.
class PlainToolTipDescriptions : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ToolTipChange || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const bool ours = widget->property(descriptionProperty).toBool();
        if (!ours && !widget->accessibleDescription().isEmpty())
            return false; // a description of its own, given by the program
        const QString tip = widget->toolTip();
        if (Qt::mightBeRichText(tip)) {
            widget->setAccessibleDescription(QTextDocumentFragment::fromHtml(tip).toPlainText());
            widget->setProperty(descriptionProperty, true);
        } else if (ours) {
            widget->setAccessibleDescription({});
            widget->setProperty(descriptionProperty, false);
        }
        return false;
    }

private:
    static constexpr const char *descriptionProperty = "velmorToolTipDescription";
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

bool cellChecked(const QModelIndex &cell)
{
    return cell.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

bool cellHasCheck(const QModelIndex &cell)
{
    return cell.isValid() && cell.data(Qt::CheckStateRole).isValid();
}

// Notes the cells a person's key or click may flip, with their state then, and announces those whose state the
// model shows changed. A flip is staged first and shown one pass later, so the announcement waits for the model.
class CheckAnnouncer : public QObject {
public:
    explicit CheckAnnouncer(QAbstractItemView *view) : QObject(view), m_view(view)
    {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        attach();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only a person's key or click flips a cell. The view is not asked anything for other events: its viewport
        // still sends some while the view is being destroyed, when it is no longer an item view.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::MouseButtonRelease)
            return false;
        if (m_model != m_view->model())
            attach();
        if (watched == m_view && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Select)
                && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !key->isAutoRepeat())
                noteKeyboardRows();
        } else if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            m_noted.clear();
            if (mouse->button() == Qt::LeftButton)
                note(m_view->indexAt(mouse->position().toPoint()));
        }
        return false;
    }

private:
    struct Noted {
        QPersistentModelIndex cell;
        bool checked = false;
    };

    void attach()
    {
        if (m_model)
            disconnect(m_model, nullptr, this, nullptr);
        m_model = m_view->model();
        m_noted.clear();
        if (!m_model)
            return;
        connect(m_model, &QAbstractItemModel::dataChanged, this, &CheckAnnouncer::changed);
        // A list laid out anew is no flip of the cells noted.
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_noted.clear(); });
    }

    void note(const QModelIndex &cell)
    {
        if (cellHasCheck(cell) && m_noted.size() < maximumNoted)
            m_noted.append({cell, cellChecked(cell)});
    }

    // Space flips the rows chosen, else the keyboard's row: every check box on them.
    void noteKeyboardRows()
    {
        m_noted.clear();
        QList<int> rows;
        if (const QModelIndex current = m_view->currentIndex(); current.isValid()) {
            // Where each cell is a check box of its own, the keyboard's cell is the one.
            if (cellHasCheck(current))
                note(current);
            else
                rows.append(current.row());
        }
        if (QItemSelectionModel *selection = m_view->selectionModel()) {
            const QModelIndexList chosen = selection->selectedIndexes();
            for (const QModelIndex &index : chosen) {
                if (!rows.contains(index.row()))
                    rows.append(index.row());
                if (rows.size() >= maximumNoted)
                    break;
            }
        }
        for (const int row : std::as_const(rows)) {
            for (int column = 0; column < m_model->columnCount(m_view->rootIndex()); ++column) {
                const QModelIndex cell = m_model->index(row, column, m_view->rootIndex());
                if (cell != m_view->currentIndex())
                    note(cell);
            }
        }
    }

    void changed(const QModelIndex &topLeft, const QModelIndex &bottomRight)
    {
        for (qsizetype i = 0; i < m_noted.size();) {
            const QModelIndex cell = m_noted[i].cell;
            const bool inside = cell.isValid() && cell.parent() == topLeft.parent() && cell.row() >= topLeft.row()
                                && cell.row() <= bottomRight.row() && cell.column() >= topLeft.column()
                                && cell.column() <= bottomRight.column();
            if (!inside || cellChecked(cell) == m_noted[i].checked) {
                ++i;
                continue;
            }
            m_noted.removeAt(i);
            Accessibility::announceChecked(m_view, cell);
        }
    }

    static constexpr qsizetype maximumNoted = 256;
    QAbstractItemView *m_view;
    QPointer<QAbstractItemModel> m_model;
    QList<Noted> m_noted;
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // Asked first for the object's own class, then for each class it derives from.
    const bool ownClass = className == QLatin1String(object->metaObject()->className());
    if (ownClass && object->property(groupProperty).toBool())
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    if (className == QLatin1String("ElidedLabel"))
        return new ElidedLabelAccessible(static_cast<ElidedLabel *>(object));
    if (className == QLatin1String("ModeCard"))
        return new ModeCardAccessible(static_cast<ModeCard *>(object));
    if (className == QLatin1String("QComboBox") && !static_cast<QComboBox *>(object)->isEditable())
        return new ComboAccessible(static_cast<QComboBox *>(object));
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
    // Qt's own widget classes keep their own interfaces; a plain widget, or one of the program's own made straight
    // from it, reads as a window whenever it is one.
    const bool plainWidget = object->metaObject() == &QWidget::staticMetaObject
                             || (object->metaObject()->superClass() == &QWidget::staticMetaObject
                                 && !className.startsWith(QLatin1Char('Q')));
    if (ownClass && plainWidget && widget->isWindow()
        && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
        return new PlainWindowAccessible(widget);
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
    if (qApp) {
        qApp->installEventFilter(new ContextMenuKey(qApp));
        qApp->installEventFilter(new PlainToolTipDescriptions(qApp));
    }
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

void announceCheckChanges(QAbstractItemView *view)
{
    new CheckAnnouncer(view);
}

void announceChecked(QAbstractItemView *view, const QModelIndex &cell)
{
    if (!cell.isValid())
        return;
    // Told as item views tell their own events: on the view, with the cell as its accessible child, so that the
    // screen reader asks the cell for its state.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *table = face ? face->tableInterface() : nullptr;
    QAccessibleInterface *cellFace = table ? table->cellAt(cell.row(), cell.column()) : nullptr;
    const int child = cellFace ? face->indexOfChild(cellFace) : -1;
    if (child < 0)
        return;
    QAccessible::State checked;
    checked.checked = true;
    QAccessibleStateChangeEvent event(view, checked);
    event.setChild(child);
    announce(&event);
}

namespace {

Listener &listener()
{
    static Listener ear;
    return ear;
}

} // namespace

void announce(QAccessibleEvent *event)
{
    QAccessible::updateAccessibility(event);
    if (const Listener &ear = listener())
        ear(event);
}

Listener setListener(Listener ear)
{
    return std::exchange(listener(), std::move(ear));
}

void describe(QWidget *control, const QString &name, const QString &context)
{
    control->setAccessibleName(name);
    control->setAccessibleDescription(context);
}

void markGroup(QWidget *container, const QString &name)
{
    container->setProperty(groupProperty, true);
    // A screen reader may have asked about the container before: that answer was a filler's.
    if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(container);
        face && face->role() != QAccessible::Grouping)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
    container->setAccessibleName(name);
}

void nameClearButton(QLineEdit *field, const QString &name)
{
    // Qt makes the button with the action and gives neither a text.
    const auto *clear = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    const auto buttons = field->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    for (QToolButton *button : buttons) {
        if (clear && button->defaultAction() == clear)
            button->setAccessibleName(name);
    }
}

} // namespace Accessibility
