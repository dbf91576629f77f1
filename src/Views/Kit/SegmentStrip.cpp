/*
 * Holds the row of segments and a combo box as two children at once and shows one of them
 * according to width; both act on the same button group. A combo box choice clicks the group's
 * button, and each toggle of the group sets the combo box's entry, so the two forms agree.
 * chooseForm() runs on every resize and layout request; sync() rebuilds the combo box after the
 * caller changes the row.
 */
#include "Views/Kit/SegmentStrip.h"

#include "Views/Kit/SegmentGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>

SegmentStrip::SegmentStrip(QButtonGroup *group, QWidget *parent)
    : QWidget(parent), m_group(group), m_segments(new QWidget(this)), m_menu(new QComboBox(this))
{
    auto *row = new QHBoxLayout(m_segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_menu->hide();
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Item data holds the button's group id; an already checked button is not clicked again, so no
    // second idClicked fires.
    connect(m_menu, &QComboBox::activated, this, [this](int index) {
        if (QAbstractButton *button = m_group->button(m_menu->itemData(index).toInt()); button && !button->isChecked())
            button->click();
    });
    // Keeps the combo box in step with choices the program makes too.
    connect(m_group, &QButtonGroup::buttonToggled, this, [this] { showChecked(); });
}

void SegmentStrip::sync()
{
    m_menu->clear();
    QLayout *row = m_segments->layout();
    // Walks the row's layout, not the group, so the entries follow the drawn order; widgets that
    // are not buttons of the group are left out.
    for (int i = 0; i < row->count(); ++i) {
        auto *button = qobject_cast<QAbstractButton *>(row->itemAt(i)->widget());
        if (button && m_group->buttons().contains(button))
            m_menu->addItem(button->text(), m_group->id(button));
    }
    m_menu->setAccessibleName(accessibleName());
    m_segments->setAccessibleName(accessibleName());
    SegmentGroup::of(m_group)->refresh();
    showChecked();
    updateGeometry();
    chooseForm();
}

void SegmentStrip::showChecked()
{
    const int index = m_menu->findData(m_group->checkedId());
    if (index >= 0)
        m_menu->setCurrentIndex(index);
}

bool SegmentStrip::isCompact() const
{
    return !m_menu->isHidden();
}

QSize SegmentStrip::sizeHint() const
{
    // Height at least the combo box's, so switching form never changes the strip's height.
    return m_segments->sizeHint().expandedTo(QSize(0, m_menu->sizeHint().height()));
}

QSize SegmentStrip::minimumSizeHint() const
{
    // Lets the strip shrink to the combo box: segments 300 by 24 and combo box 140 by 28 give a
    // hint of 300 by 28 and a minimum of 140 by 28.
    return m_menu->sizeHint().boundedTo(sizeHint().expandedTo(QSize(0, m_menu->sizeHint().height())));
}

void SegmentStrip::chooseForm()
{
    // Segments only at their full width: squeezed, their texts ran into each other.
    const bool compact = width() < m_segments->sizeHint().width();
    // Read before hiding the segments, since hiding would drop the focus; the keyboard is then
    // handed to the combo box.
    const bool hadFocus = m_segments->hasFocus() || m_segments->isAncestorOf(focusWidget()) || m_menu->hasFocus();
    m_segments->setVisible(!compact);
    m_menu->setVisible(compact);
    const QSize segments = m_segments->sizeHint();
    // Each form is centred vertically; the combo box is no wider than the strip.
    m_segments->setGeometry(0, (height() - segments.height()) / 2, segments.width(), segments.height());
    const QSize menu = m_menu->sizeHint();
    m_menu->setGeometry(0, (height() - menu.height()) / 2, std::min(width(), menu.width()), menu.height());
    if (hadFocus && compact)
        m_menu->setFocus();
}

void SegmentStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chooseForm();
}

bool SegmentStrip::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // The segments changed their size: the row around the strip has to plan again, and may choose the other form.
        updateGeometry();
        chooseForm();
    }
    return QWidget::event(event);
}
