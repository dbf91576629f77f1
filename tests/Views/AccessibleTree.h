#pragma once

// Reads a window the way a screen reader does: from the window's accessible interface down through the children
// each interface reports, as the desktop's accessibility bus hands them on. Each node keeps what the reader is told
// (role, name, value, description, state) and where it sits.

#include "Views/Kit/ElidedLabel.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include <functional>

struct AccessibleNode {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString value;
    QString description;
    QAccessible::State state;
    QString className; // of the object behind the interface, when there is one
    QString path;      // the names of the nodes above it, for a reader of the test's output
    QObject *object = nullptr;
    int childCount = 0;
    int parent = -1; // the index of the node above it; none for the root

    QString describe() const
    {
        QString text = QStringLiteral("%1 %2 \"%3\"").arg(roleName(role), className, name);
        if (!value.isEmpty())
            text += QStringLiteral(" = \"%1\"").arg(value);
        if (!description.isEmpty())
            text += QStringLiteral(" (%1)").arg(description);
        return text + QStringLiteral(" in ") + path;
    }

    static QString roleName(QAccessible::Role role)
    {
        switch (role) {
        case QAccessible::Client: return QStringLiteral("[filler]");
        case QAccessible::Window: return QStringLiteral("[window]");
        case QAccessible::Dialog: return QStringLiteral("[dialog]");
        case QAccessible::StaticText: return QStringLiteral("[text]");
        case QAccessible::Button: return QStringLiteral("[button]");
        case QAccessible::CheckBox: return QStringLiteral("[check box]");
        case QAccessible::RadioButton: return QStringLiteral("[radio]");
        case QAccessible::ComboBox: return QStringLiteral("[combo]");
        case QAccessible::EditableText: return QStringLiteral("[edit]");
        case QAccessible::Grouping: return QStringLiteral("[group]");
        case QAccessible::Cell: return QStringLiteral("[cell]");
        case QAccessible::ListItem: return QStringLiteral("[list item]");
        case QAccessible::Row: return QStringLiteral("[row]");
        case QAccessible::Table: return QStringLiteral("[table]");
        case QAccessible::List: return QStringLiteral("[list]");
        case QAccessible::PageTab: return QStringLiteral("[tab]");
        case QAccessible::PageTabList: return QStringLiteral("[tab list]");
        default: return QStringLiteral("[role 0x%1]").arg(int(role), 0, 16);
        }
    }
};

// Every node a screen reader can reach from `root`, the root first, depth first. Hidden nodes (and what is below
// them) are left out: the reader does not offer them either.
inline QList<AccessibleNode> accessibleTree(QObject *root, int limit = 20000)
{
    QList<AccessibleNode> nodes;
    QSet<QAccessible::Id> seen;
    const std::function<void(QAccessibleInterface *, const QString &, int)> visit
        = [&](QAccessibleInterface *face, const QString &above, int parent) {
              if (!face || !face->isValid() || nodes.size() >= limit)
                  return;
              const QAccessible::Id id = QAccessible::uniqueId(face);
              if (seen.contains(id))
                  return;
              seen.insert(id);
              AccessibleNode node;
              node.role = face->role();
              node.name = face->text(QAccessible::Name);
              node.value = face->text(QAccessible::Value);
              node.description = face->text(QAccessible::Description);
              node.state = face->state();
              node.object = face->object();
              node.className = node.object ? QString::fromLatin1(node.object->metaObject()->className()) : QString();
              node.path = above;
              node.childCount = face->childCount();
              node.parent = parent;
              if (node.state.invisible)
                  return;
              nodes.append(node);
              const int index = int(nodes.size()) - 1;
              const QString here = above + QStringLiteral(" / ") + AccessibleNode::roleName(node.role)
                                   + QLatin1Char(' ') + node.name.left(30);
              for (int i = 0; i < node.childCount; ++i)
                  visit(face->child(i), here, index);
          };
    visit(QAccessible::queryAccessibleInterface(root), QString(), -1);
    return nodes;
}

inline QString treeText(const QList<AccessibleNode> &nodes)
{
    QStringList lines;
    for (const AccessibleNode &node : nodes)
        lines.append(node.describe());
    return lines.join(QLatin1Char('\n'));
}

// Markup a screen reader would read out as it stands: the program's rich-text wrappers and line breaks, or the
// entities outside text is escaped with. Tags that are part of outside text itself ("<b>" in a folder's name) are
// its plain text, and the fixtures' names hold none of the wrappers.
inline bool hasMarkup(const QString &text)
{
    static const QRegularExpression markup(
        QStringLiteral("<\\s*/?\\s*(qt|html|body|br|span|font|div|nobr)\\b[^>]*>|&(lt|gt|amp|quot|nbsp|#\\d+);"),
        QRegularExpression::CaseInsensitiveOption);
    return markup.match(text).hasMatch();
}

// What a screen reader cannot make sense of in a window's tree:
// - a control that takes the keyboard without a name, or as a filler (it says nothing of what it does);
// - text without a name, or text shown as a filler (a label that paints its own text);
// - a label whose name is not its whole text (the cut text read out, or none);
// - a drop-down named by its value, which says what is chosen but not what is being chosen;
// - markup in a name, read out tag by tag;
// - a choice (radio buttons) outside a named group: the reader hears the choices but not what is chosen;
// - rows or cells with check boxes among which two read alike: which one is ticked cannot be told;
// - the window itself not a window or dialog with a name.
inline QStringList treeFaults(const QList<AccessibleNode> &nodes)
{
    QStringList faults;
    if (nodes.isEmpty())
        return {QStringLiteral("no tree")};
    const AccessibleNode &top = nodes.constFirst();
    if (top.role != QAccessible::Window && top.role != QAccessible::Dialog)
        faults.append(QStringLiteral("window not a window or dialog: ") + top.describe());
    if (top.name.trimmed().isEmpty())
        faults.append(QStringLiteral("window without a name: ") + top.describe());
    for (const AccessibleNode &node : nodes) {
        const auto *widget = qobject_cast<const QWidget *>(node.object);
        // A widget that hands the keyboard to another (a tab widget to its tab bar) is never a stop itself; a cell
        // is a control when it holds a check box, else it is a table's text and may be empty as shown.
        const bool usable = node.state.focusable && !node.state.disabled && !(widget && widget->focusProxy())
                            && (node.role != QAccessible::Cell || node.state.checkable);
        static const QSet<QAccessible::Role> controls{QAccessible::Button,      QAccessible::CheckBox,
                                                      QAccessible::RadioButton, QAccessible::ComboBox,
                                                      QAccessible::EditableText, QAccessible::SpinBox,
                                                      QAccessible::Slider,      QAccessible::PageTab};
        // A control a person clicks is one a reader offers, whether or not the keyboard stops on it.
        if ((usable || controls.contains(node.role)) && node.name.trimmed().isEmpty())
            faults.append(QStringLiteral("unnamed control: ") + node.describe());
        if (node.role == QAccessible::RadioButton) {
            int group = node.parent;
            while (group >= 0 && nodes[group].role != QAccessible::Grouping)
                group = nodes[group].parent;
            if (group < 0 || nodes[group].name.trimmed().isEmpty())
                faults.append(QStringLiteral("choice outside a named group: ") + node.describe());
        }
        if (usable && (node.role == QAccessible::Client || node.role == QAccessible::Pane))
            faults.append(QStringLiteral("control as a filler: ") + node.describe());
        const auto *label = qobject_cast<const QLabel *>(node.object);
        const auto *elided = qobject_cast<const ElidedLabel *>(node.object);
        const bool showsText = (label && !label->text().isEmpty()) || (elided && !elided->text().isEmpty());
        if (node.role == QAccessible::StaticText && node.name.trimmed().isEmpty() && (showsText || !node.object))
            faults.append(QStringLiteral("unnamed text: ") + node.describe());
        if (node.role == QAccessible::ComboBox && (node.name.trimmed().isEmpty() || node.name == node.value))
            faults.append(QStringLiteral("drop-down named by its value: ") + node.describe());
        for (const QString &text : {node.name, node.description}) {
            if (hasMarkup(text))
                faults.append(QStringLiteral("markup: ") + node.describe());
        }
        if (node.object && node.object->inherits("ElidedLabel") && node.role != QAccessible::StaticText)
            faults.append(QStringLiteral("text as a filler: ") + node.describe());
        if (elided && !elided->text().isEmpty() && node.name != elided->text())
            faults.append(QStringLiteral("text not named by its whole text: ") + node.describe());
    }
    QSet<QString> ticked;
    for (const AccessibleNode &node : nodes) {
        if (!node.state.checkable || (node.role != QAccessible::Cell && node.role != QAccessible::ListItem))
            continue;
        const QString key = QString::number(node.parent) + QLatin1Char('\n') + node.name + QLatin1Char('\n')
                            + node.description;
        if (ticked.contains(key))
            faults.append(QStringLiteral("check boxes alike: ") + node.describe());
        ticked.insert(key);
    }
    return faults;
}
