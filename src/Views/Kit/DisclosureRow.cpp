/*
 * A tool-button arrow that reports open and closed states to assistive technology, and a row that
 * puts that arrow in front of a ValueRow header with a hidden body of wrapped lines beneath it.
 * The row owns the open state: a click on the arrow and a left-button release on the header both
 * go through DisclosureRow::setExpanded, which updates the arrow's look and accessible state,
 * shows or hides the body and emits expandedChanged.
 */
#include "Views/Kit/DisclosureRow.h"

#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// These two sizes also set the body's left margin, 16 + 4 = 20 px, so the lines start under the
// title rather than under the arrow.
constexpr int arrowSize = 16;
constexpr int arrowGap = 4;
} // namespace

void DisclosureArrow::setExpanded(bool expanded)
{
    // Returning early when nothing changes keeps an accessibility event from announcing a state
    // that did not move.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // Both flags go in the change mask because every toggle flips expanded and collapsed together.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

DisclosureRow::DisclosureRow(const QString &title, const QString &value, const QStringList &lines,
                             const QString &more, QWidget *parent)
    : QWidget(parent), m_header(new ValueRow(title, value, this)), m_arrow(new DisclosureArrow(m_header)),
      m_body(new QWidget(this))
{
    // Starts pointing right to match the closed state that m_expanded and the hidden body begin
    // in.
    m_arrow->setArrowType(Qt::RightArrow);
    m_arrow->setAutoRaise(true);
    m_arrow->setFixedSize(arrowSize, arrowSize);
    m_arrow->setFocusPolicy(Qt::TabFocus);
    m_arrow->setAccessibleName(title);
    if (!value.isEmpty())
        m_arrow->setAccessibleDescription(value);
    // Index 0 puts the arrow before the title, and the 4 px spacing at index 1 separates them.
    m_header->row()->insertWidget(0, m_arrow);
    m_header->row()->insertSpacing(1, arrowGap);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->installEventFilter(this);

    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(arrowSize + arrowGap, 0, 0, 6);
    bodyLayout->setSpacing(4);
    for (const QString &line : lines) {
        auto *label = new Label(line, Theme::TextStyle::callout);
        label->setWordWrap(true);
        bodyLayout->addWidget(label);
    }
    if (!more.isEmpty()) {
        auto *label = new Label(more, Theme::TextStyle::callout);
        label->setTone(Label::Tone::secondary);
        bodyLayout->addWidget(label);
    }
    m_body->setVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_body);

    // Not a checkable button: a checked tool button draws a sunken frame around the arrow.
    connect(m_arrow, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void DisclosureRow::setExpanded(bool expanded)
{
    // The guard stops expandedChanged from firing again when the state is already the one asked
    // for.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    m_arrow->setExpanded(expanded);
    m_body->setVisible(expanded);
    emit expandedChanged(expanded);
}

QList<Label *> DisclosureRow::lineLabels() const
{
    // The layout reparents each label to m_body, so the direct children come back in creation
    // order: the lines, then the "more" label.
    return m_body->findChildren<Label *>(Qt::FindDirectChildrenOnly);
}

bool DisclosureRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            setExpanded(!m_expanded);
        // Every release on the header is consumed, even from other buttons, so only a left-button
        // release toggles the row.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
