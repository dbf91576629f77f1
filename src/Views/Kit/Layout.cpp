#include "Views/Kit/Layout.h"

#include "Views/Kit/AppStyle.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/LayoutMath.h"
#include "Views/Kit/Theme.h"
#include "Views/Kit/ToggleSwitch.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

int measureItem(QLayoutItem *item, int width)
{
    if (item->isEmpty())
        return 0;
    const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return qMax(h, item->minimumSize().height());
}

namespace {

// Rounded edges of a run of columns, so that neighbouring cells meet without gaps or overlaps.
QRect cell(const QRect &bounds, int column, double colWidth, int spacing, int y, int height)
{
    const int left = bounds.x() + int(std::lround(column * (colWidth + spacing)));
    const int right = bounds.x() + int(std::lround(column * (colWidth + spacing) + colWidth));
    return {left, y, right - left, height};
}

} // namespace

// --- ItemListLayout -------------------------------------------------------------------------------------------------

ItemListLayout::ItemListLayout(QWidget *parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

ItemListLayout::~ItemListLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ItemListLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem *ItemListLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *ItemListLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

// --- ColumnsLayout --------------------------------------------------------------------------------------------------

ColumnsLayout::ColumnsLayout(QWidget *parent, int spacing, bool equalHeights)
    : ItemListLayout(parent, spacing), m_equalHeights(equalHeights)
{
}

int ColumnsLayout::heightForWidth(int width) const
{
    QList<std::function<double(double)>> children;
    for (QLayoutItem *item : m_items)
        children.append([item](double w) { return double(measureItem(item, int(std::floor(w)))); });
    return int(std::ceil(LayoutMath::columnsHeight(width, spacing(), children)));
}

QSize ColumnsLayout::sizeHint() const
{
    const int width = int(LayoutMath::columnsBreakpoint);
    return {width, heightForWidth(width)};
}

QSize ColumnsLayout::minimumSize() const
{
    // Small on purpose: the window must be able to shrink to its own minimum; below 1100 px the sides stack.
    int width = 0;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            width = qMax(width, item->minimumSize().width());
    }
    return {width, 0};
}

void ColumnsLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const LayoutMath::ColumnsPlan plan = LayoutMath::columnsPlan(rect.width(), spacing());
    if (plan.sideBySide) {
        for (int i = 0; i < m_items.size(); ++i) {
            QLayoutItem *item = m_items[i];
            const QRect column = cell(rect, i, plan.columnWidth, spacing(), rect.y(), 0);
            const int height = m_equalHeights ? rect.height() : measureItem(item, column.width());
            item->setGeometry(QRect(column.x(), rect.y(), column.width(), height));
        }
        return;
    }
    int y = rect.y();
    for (QLayoutItem *item : m_items) {
        const int h = measureItem(item, rect.width());
        item->setGeometry(QRect(rect.x(), y, rect.width(), h));
        if (h > 0)
            y += h + spacing();
    }
}

// --- CardGridLayout -------------------------------------------------------------------------------------------------

CardGridLayout::CardGridLayout(QWidget *parent, int minWidth, int spacing)
    : ItemListLayout(parent, spacing), m_minWidth(minWidth)
{
}

QList<QLayoutItem *> CardGridLayout::visibleItems() const
{
    QList<QLayoutItem *> visible;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            visible.append(item);
    }
    return visible;
}

int CardGridLayout::heightForWidth(int width) const
{
    const QList<QLayoutItem *> items = visibleItems();
    const LayoutMath::GridRows rows = LayoutMath::cardGridRows(
        width, m_minWidth, spacing(), int(items.size()),
        [&items](int i, double w) { return double(measureItem(items[i], int(std::floor(w)))); });
    return int(std::ceil(LayoutMath::cardGridHeight(rows, spacing())));
}

QSize CardGridLayout::sizeHint() const
{
    return {m_minWidth, heightForWidth(m_minWidth)};
}

QSize CardGridLayout::minimumSize() const
{
    int width = 0;
    for (QLayoutItem *item : visibleItems())
        width = qMax(width, item->minimumSize().width());
    return {width, 0};
}

void CardGridLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QList<QLayoutItem *> items = visibleItems();
    if (items.isEmpty())
        return;
    const LayoutMath::GridRows rows = LayoutMath::cardGridRows(
        rect.width(), m_minWidth, spacing(), int(items.size()),
        [&items](int i, double w) { return double(measureItem(items[i], int(std::floor(w)))); });
    int y = rect.y();
    for (int r = 0; r < rows.heights.size(); ++r) {
        const int height = int(std::ceil(rows.heights[r]));
        for (int k = 0; k < rows.cols; ++k) {
            const int index = r * rows.cols + k;
            if (index >= items.size())
                break;
            items[index]->setGeometry(cell(rect, k, rows.colWidth, spacing(), y, height));
        }
        y += height + spacing();
    }
}

// --- Page -----------------------------------------------------------------------------------------------------------

namespace {

class FocusInView : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            return false;
        auto *control = static_cast<QWidget *>(watched);
        // Innermost first, so that an outer page then scrolls to where the inner one shows the control. Qt's own
        // scrolling follows only Tab pressed inside the area, without room for the ring.
        const int margin = AppStyle::focusRingMargin + 1;
        for (QWidget *w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget() && area->widget()->isAncestorOf(control))
                show(area, control, margin);
        }
        return false;
    }

private:
    // QScrollArea::ensureWidgetVisible leaves a control alone that shows whole with its ring cut off.
    static void show(QScrollArea *area, QWidget *control, int margin)
    {
        QWidget *content = area->widget();
        const QRect wanted = QRect(control->mapTo(content, QPoint(0, 0)), control->size()).adjusted(-margin, -margin, margin, margin);
        const QRect visible(-content->pos(), area->viewport()->size());
        const auto scroll = [](QScrollBar *bar, int start, int end, int shownStart, int shownLength) {
            // Too large to show whole: its start shows.
            if (start < shownStart || end - start > shownLength)
                bar->setValue(start);
            else if (end > shownStart + shownLength)
                bar->setValue(end - shownLength);
        };
        scroll(area->verticalScrollBar(), wanted.top(), wanted.bottom() + 1, visible.top(), visible.height());
        if (!area->isRightToLeft())
            scroll(area->horizontalScrollBar(), wanted.left(), wanted.right() + 1, visible.left(), visible.width());
    }
};

} // namespace

void keepFocusInView()
{
    static FocusInView *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new FocusInView(qApp);
    qApp->installEventFilter(filter);
}

Page::Page(QWidget *parent, int spacing, int padding)
    : QScrollArea(parent), m_content(new QWidget), m_layout(new QVBoxLayout(m_content))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The page itself draws no focus: Tab goes to the controls on it, and the page scrolls to show them.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_layout->setSpacing(spacing);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->addStretch(1);
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(m_content);
}

void Page::addWidget(QWidget *widget)
{
    m_layout->insertWidget(m_layout->count() - 1, widget);
}

void Page::clear()
{
    while (m_layout->count() > 1) {
        QLayoutItem *item = m_layout->takeAt(0);
        delete item->widget();
        delete item;
    }
}

void Page::setSections(const QList<QWidget *> &sections)
{
    // Widgets added to a column on screen are shown and laid out over the next passes of the event loop, each of
    // which may paint a frame; a column filled while off screen is shown, laid out, in one step by setWidget().
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(m_layout->spacing());
    layout->setContentsMargins(m_layout->contentsMargins());
    for (QWidget *section : sections)
        layout->addWidget(section);
    layout->addStretch(1);
    m_content = content;
    m_layout = layout;
    setWidget(content); // deletes the column before
}

// --- Columns, CardGrid ----------------------------------------------------------------------------------------------

Columns::Columns(int spacing, bool equalHeights, QWidget *parent)
    : QWidget(parent), m_layout(new ColumnsLayout(this, spacing, equalHeights))
{
    auto *leftSide = new QWidget(this);
    auto *rightSide = new QWidget(this);
    m_left = new QVBoxLayout(leftSide);
    m_right = new QVBoxLayout(rightSide);
    for (QVBoxLayout *side : {m_left, m_right}) {
        side->setContentsMargins(0, 0, 0, 0);
        side->setSpacing(spacing);
        side->setAlignment(Qt::AlignTop);
    }
    m_layout->addWidget(leftSide);
    m_layout->addWidget(rightSide);
}

CardGrid::CardGrid(int minWidth, int spacing, QWidget *parent)
    : QWidget(parent), m_layout(new CardGridLayout(this, minWidth, spacing))
{
}

void CardGrid::addCard(QWidget *card)
{
    m_layout->addWidget(card);
}

void CardGrid::clear()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// --- CardSurface, CardSection ---------------------------------------------------------------------------------------

CardSurface::CardSurface(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
}

void CardSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, 12, 12);
    p.fillPath(shape, Theme::raisedSurface(palette()));
    QColor line = Theme::separator(palette());
    line.setAlphaF(line.alphaF() * 0.6f);
    // A half-pixel line drawn inside the shape; drawn a full pixel wide at 60 % again it reads as the same hairline.
    p.setPen(QPen(line, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}

CardSection::CardSection(const QString &title, const QString &footer, QWidget *parent)
    : QWidget(parent), m_title(new Label({}, Theme::TextStyle::headline, this)), m_card(new CardSurface(this)),
      m_rows(new QVBoxLayout), m_footer(new Label({}, Theme::TextStyle::callout, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title->setContentsMargins(4, 0, 4, 0);
    m_title->setWordWrap(true);
    // The rows sit at the top of a card taller than they need, each at its height for the card's width: a stretch
    // below them takes the rest (a layout aligned to the top would measure wrapped rows at their one-line height).
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(14, 6, 14, 6);
    card->setSpacing(0);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    card->addLayout(m_rows);
    card->addStretch(1);
    m_footer->setContentsMargins(4, 0, 4, 0);
    m_footer->setWordWrap(true);
    m_footer->setTone(Label::Tone::secondary);
    layout->addWidget(m_title);
    layout->addWidget(m_card, 1);
    layout->addWidget(m_footer);
    setTitle(title);
    setFooter(footer);
}

void CardSection::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void CardSection::setFooter(const QString &footer)
{
    m_footer->setText(footer);
    m_footer->setVisible(!footer.isEmpty());
}

void CardSection::addRow(QWidget *row)
{
    m_rows->addWidget(row);
    row->installEventFilter(this);
    showWithCard(row);
    m_dividerPass.request();
}

void CardSection::addRowWithDivider(QWidget *row)
{
    if (m_rows->count() > 0) {
        auto *divider = new RowDivider(m_card);
        m_rows->addWidget(divider);
        showWithCard(divider);
    }
    addRow(row);
}

void CardSection::showWithCard(QWidget *widget)
{
    // The layout would show a widget added to a card in sight only in the next pass: a card filled while its screen
    // is being shown would paint its first frame without it.
    if (m_card->isVisible() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->show();
}

bool CardSection::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        m_dividerPass.request();
    return QWidget::eventFilter(watched, event);
}

void CardSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first frame of a section shown now already has its dividers right.
    if (m_dividerPass.requested())
        refreshDividers();
}

void CardSection::refreshDividers()
{
    m_dividerPass.settle();
    ++m_dividerPasses;
    // Each divider stands before a row; it shows when that row shows and a shown row comes before it.
    bool rowAbove = false;
    RowDivider *pending = nullptr;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget *widget = m_rows->itemAt(i)->widget();
        if (!widget)
            continue;
        if (auto *divider = qobject_cast<RowDivider *>(widget)) {
            if (pending)
                pending->setVisible(false);
            pending = divider;
            continue;
        }
        // A row added to a shown card is shown by its layout a pass later; only a row hidden on purpose is out.
        const bool shown = !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide));
        if (pending)
            pending->setVisible(shown && rowAbove);
        pending = nullptr;
        rowAbove = rowAbove || shown;
    }
    if (pending)
        pending->setVisible(false);
}

// --- Rows -----------------------------------------------------------------------------------------------------------

CardRow::CardRow(QWidget *parent) : QWidget(parent), m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 6, 0, 6);
    m_row->setSpacing(10);
    setMinimumHeight(24 + 12);
}

ValueRow::ValueRow(const QString &label, QWidget *value, QWidget *parent)
    : CardRow(parent), m_label(new Label(label, Theme::TextStyle::body, this)), m_value(value)
{
    row()->addWidget(m_label);
    row()->addSpacing(12);
    row()->addStretch(1);
    if (auto *valueLabel = qobject_cast<Label *>(value))
        valueLabel->setTone(Label::Tone::secondary);
    row()->addWidget(value);
}

ValueRow::ValueRow(const QString &label, const QString &value, QWidget *parent)
    : ValueRow(label, new Label(value, Theme::TextStyle::body), parent)
{
}

SwitchRow::SwitchRow(QWidget *label, bool on, QWidget *parent) : CardRow(parent), m_switch(new ToggleSwitch(this))
{
    m_switch->setChecked(on);
    m_switch->setLabel(label);
    // The label takes all the free width (a path elides only when it really lacks room); the switch stays at the
    // trailing edge either way.
    row()->addWidget(label, 1);
    row()->addSpacing(12);
    row()->addWidget(m_switch);
}

RowDivider::RowDivider(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::separator(palette()));
}
