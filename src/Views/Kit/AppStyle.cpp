#include "Views/Kit/AppStyle.h"

#include "Views/Kit/Theme.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleFactory>
#include <QTabBar>

#include <algorithm>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QStyleOptionToolButton>

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractItemView *>(widget)) {
        // The current item of a list or table: the same ring, inside the item. A table of rows rings the whole
        // row itself.
        if (!widget->inherits("RowTable"))
            paintFocusRing(*painter, option->rect, 4, option->palette);
        return;
    }
    if (element == PE_FrameFocusRect && qobject_cast<const QTabBar *>(widget))
        return; // the chosen tab is ringed whole instead, see drawControl()
    if (element == PE_PanelButtonCommand && (option->state & State_On)) {
        // A checked button (a segment, a toggled tool button) gets a violet tint: Fusion only shades it a little
        // darker, which on the dark palette looked the same as its neighbours.
        QStyleOption copy = *option;
        const QColor button = option->palette.color(QPalette::Button);
        const QColor accent = Theme::brandViolet();
        const qreal share = Theme::isDark(option->palette) ? 0.45 : 0.22;
        copy.palette.setColor(QPalette::Button,
                              QColor::fromRgbF(button.redF() + (accent.redF() - button.redF()) * share,
                                               button.greenF() + (accent.greenF() - button.greenF()) * share,
                                               button.blueF() + (accent.blueF() - button.blueF()) * share));
        QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        return;
    }
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    if (!indicator || !Theme::isDark(option->palette)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Fusion takes the outline as the window colour darkened by 140 %; a window this light gives a grey outline
    // that reads on dark rows. Nothing else of the indicator is drawn from the window colour.
    const QColor outlineSource(0x9A, 0x9A, 0xA0);
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
        QStyleOptionButton copy = *button;
        copy.palette.setColor(QPalette::Window, outlineSource);
        QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        return;
    }
    QStyleOption copy = *option;
    copy.palette.setColor(QPalette::Window, outlineSource);
    QProxyStyle::drawPrimitive(element, &copy, painter, widget);
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const
{
    if (control == CC_ComboBox && (option->state & State_HasFocus)) {
        if (const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
            QStyleOptionComboBox copy = *combo;
            copy.state &= ~State_HasFocus;
            QProxyStyle::drawComplexControl(control, &copy, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// --- Keyboard focus -------------------------------------------------------------------------------------------------

namespace {

const char *const byMouse = "velmorFocusByMouse";

// The corner radius of a control's own shape, so that the ring follows it at the margin's distance.
qreal shapeRadius(const QWidget *control)
{
    if (!control)
        return 4;
    if (control->inherits("ToggleSwitch"))
        return control->height() / 2.0;
    if (control->inherits("ModeCard") || control->inherits("NewModeCard"))
        return 12;
    if (control->inherits("QAbstractButton") || control->inherits("QComboBox"))
        return 5;
    return 4;
}

class FocusRingTracker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            follow(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason());
        return QObject::eventFilter(watched, event);
    }

private:
    void follow(QWidget *control, Qt::FocusReason reason)
    {
        // Lists, tables and tab bars fill their place, so a ring around them would be cut off; they mark their current
        // item, row or tab.
        const bool ownMark = qobject_cast<QLineEdit *>(control) || qobject_cast<QAbstractSpinBox *>(control)
                             || qobject_cast<QAbstractItemView *>(control) || qobject_cast<QTabBar *>(control)
                             || qobject_cast<QMenu *>(control) || control->isWindow()
                             || control->inherits("QFocusFrame")
                             // A page or a screen holds the keyboard for a moment at most, while its controls are
                             // made anew: it is no control to ring.
                             || control->focusPolicy() == Qt::NoFocus;
        // A window that comes to the front (or opens: a sheet's first control) hands the keyboard to a control
        // that was given it while the window was in the background, by a key or by the program; it shows the ring
        // unless the window's keyboard last went where the mouse put it.
        QWidget *window = control->window();
        if (reason == Qt::ActiveWindowFocusReason)
            reason = window->property(byMouse).toBool() ? Qt::MouseFocusReason : Qt::OtherFocusReason;
        else if (reason != Qt::PopupFocusReason)
            window->setProperty(byMouse, reason == Qt::MouseFocusReason);
        if (ownMark || reason == Qt::MouseFocusReason || reason == Qt::PopupFocusReason) {
            if (m_frame)
                m_frame->setWidget(nullptr);
            return;
        }
        if (!m_frame)
            m_frame = new QFocusFrame(control);
        m_frame->setWidget(control);
    }

    QPointer<QFocusFrame> m_frame;
};

} // namespace

void AppStyle::installFocusRing()
{
    static FocusRingTracker *tracker = nullptr;
    if (tracker || !qApp)
        return;
    tracker = new FocusRingTracker(qApp);
    qApp->installEventFilter(tracker);
}

bool AppStyle::focusByMouse(const QWidget *window)
{
    return window && window->property(byMouse).toBool();
}

void AppStyle::paintFocusRing(QPainter &painter, const QRectF &outer, qreal radius, const QPalette &palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF edge = outer.adjusted(0.5, 0.5, -0.5, -0.5);
    // A window-coloured line next to what is ringed, then the ring: visible on violet controls and on the window.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Window), 1.2));
    painter.drawRoundedRect(edge.adjusted(2, 2, -2, -2), std::max(0.0, radius - 2), std::max(0.0, radius - 2));
    painter.setPen(QPen(Theme::focusRing(palette), 2.2));
    painter.drawRoundedRect(edge.adjusted(0.6, 0.6, -0.6, -0.6), radius - 0.6, radius - 0.6);
    painter.restore();
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
        return focusRingMargin;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const
{
    if (hint == SH_FocusFrame_AboveWidget)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// --- Button padding -------------------------------------------------------------------------------------------------

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                                 const QWidget *widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    if (type == CT_PushButton) {
        // Fusion adds its button margin and frame on either side (6 + 2 px); the rest of the padding comes here.
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (button && !button->text.isEmpty()) {
            const int fusion = pixelMetric(PM_ButtonMargin, option, widget) / 2 + pixelMetric(PM_DefaultFrameWidth, option, widget);
            size.rwidth() = std::max(size.width(), contents.width() + 2 * std::max(pushButtonPadding, fusion));
        }
    } else if (type == CT_ToolButton) {
        const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
        if (button && button->toolButtonStyle == Qt::ToolButtonTextBesideIcon && !button->text.isEmpty()
            && !button->icon.isNull())
            size.rwidth() += iconTextGap;
    }
    return size;
}

void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    if (element == CE_FocusFrame) {
        const auto *frame = qobject_cast<const QFocusFrame *>(widget);
        paintFocusRing(*painter, option->rect, shapeRadius(frame ? frame->widget() : nullptr) + focusRingMargin,
                       option->palette);
        return;
    }
    if (element == CE_TabBarTab && (option->state & State_HasFocus) && qobject_cast<const QTabBar *>(widget)) {
        // A tab bar can be as wide as its page while its tabs take a part of it: the ring goes round the chosen
        // tab, where the arrows act, not round the bar, whose end may lie at the window's edge.
        QProxyStyle::drawControl(element, option, painter, widget);
        paintFocusRing(*painter, option->rect, 5, option->palette);
        return;
    }
    if (element == CE_HeaderSection) {
        // --- Table headers ---
        // A table's header takes the tone of the cards around it: Fusion shades it from the button colour, which
        // on the dark palette stood out as a light grey band above the rows.
        QStyleOption copy = *option;
        copy.palette.setColor(QPalette::Button, Theme::raisedSurface(option->palette));
        if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option)) {
            QStyleOptionHeader headerCopy = *header;
            headerCopy.palette = copy.palette;
            QProxyStyle::drawControl(element, &headerCopy, painter, widget);
        } else {
            QProxyStyle::drawControl(element, &copy, painter, widget);
        }
        return;
    }
    const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
    if (element != CE_ToolButtonLabel || !button || button->toolButtonStyle != Qt::ToolButtonTextBesideIcon
        || button->text.isEmpty() || button->icon.isNull()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Fusion puts the text 2 px after the icon's box; the icon is drawn in a box of its own and the text after it
    // and the gap, both where Fusion would, so pressed-state shifts and colours stay Fusion's.
    const QRect whole = button->rect;
    const int iconBox = button->iconSize.width() + 4;
    QStyleOptionToolButton icon = *button;
    icon.text.clear();
    icon.toolButtonStyle = Qt::ToolButtonIconOnly;
    icon.rect = QStyle::visualRect(button->direction, whole, QRect(whole.left(), whole.top(), iconBox, whole.height()));
    QProxyStyle::drawControl(element, &icon, painter, widget);
    QStyleOptionToolButton text = *button;
    text.icon = QIcon();
    text.toolButtonStyle = Qt::ToolButtonTextOnly;
    // Fusion centres a text-only label in its box: a box just as wide as the text keeps it at the gap.
    const int textLeft = whole.left() + iconBox + iconTextGap - 4;
    const QRect textRect(textLeft, whole.top(),
                         std::min(button->fontMetrics.horizontalAdvance(button->text) + 2, whole.right() - textLeft + 1),
                         whole.height());
    text.rect = QStyle::visualRect(button->direction, whole, textRect);
    QProxyStyle::drawControl(element, &text, painter, widget);
}
