/*
 * Builds one checkable push button per text, each with the group id equal to its position, so the
 * group's checked id serves as the current index. setSegments() rebuilds every button but keeps
 * the index where it still fits.
 */
#include "Views/Kit/SegmentedControl.h"

#include "Views/Kit/PlainText.h"
#include "Views/Kit/SegmentGroup.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

SegmentedControl::SegmentedControl(const QStringList &segments, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // idClicked fires only for clicks, not for setChecked(), so setCurrentIndex() never emits
    // currentChanged.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::currentChanged);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSegments(segments);
}

void SegmentedControl::setSegments(const QStringList &segments)
{
    // No checked button gives -1, read as 0; the index is clamped to the new last one: 3 with two
    // new texts gives 1, and an empty list gives -1, which setCurrentIndex ignores.
    const int current = std::max(0, currentIndex());
    for (QPushButton *button : std::as_const(m_buttons)) {
        m_group->removeButton(button);
        delete button;
    }
    m_buttons.clear();
    for (int i = 0; i < segments.size(); ++i) {
        auto *button = new QPushButton(PlainText::forMnemonic(segments[i]), this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        m_group->addButton(button, i);
        layout()->addWidget(button);
        m_buttons.append(button);
    }
    setCurrentIndex(std::min(current, int(segments.size()) - 1));
    // Marks the new buttons as segments and moves the single keyboard stop to the checked one.
    SegmentGroup::of(m_group)->refresh();
}

void SegmentedControl::setSegmentText(int index, const QString &text)
{
    if (index >= 0 && index < m_buttons.size())
        m_buttons[index]->setText(PlainText::forMnemonic(text));
}

QString SegmentedControl::segmentText(int index) const
{
    // Doubled ampersands become single again, so the text read back is the one given.
    return index >= 0 && index < m_buttons.size() ? m_buttons[index]->text().replace(QStringLiteral("&&"), QStringLiteral("&"))
                                                  : QString();
}

int SegmentedControl::count() const { return int(m_buttons.size()); }

int SegmentedControl::currentIndex() const { return m_group->checkedId(); }

void SegmentedControl::setCurrentIndex(int index)
{
    if (index >= 0 && index < m_buttons.size())
        m_buttons[index]->setChecked(true);
}

QPushButton *SegmentedControl::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}
