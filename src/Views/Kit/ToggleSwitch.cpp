/*
 * A checkable button drawn as a sliding switch: a round-ended track, filled with the palette's
 * highlight when on and a strengthened separator tint when off, and a white knob at its right or
 * left end. The static paint takes state and palette as arguments, so paintEvent passes the
 * widget's own.
 */
#include "Views/Kit/ToggleSwitch.h"

#include "Views/Kit/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ToggleSwitch::setLabel(QWidget *label)
{
    m_label = label;
    // A QLabel becomes this switch's buddy, so the label's mnemonic moves focus to the switch.
    if (auto *text = qobject_cast<QLabel *>(label))
        text->setBuddy(this);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), isChecked(), isEnabled(), palette());
}

void ToggleSwitch::paint(QPainter &p, const QRectF &rect, bool on, bool enabled, const QPalette &palette)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Inset one pixel on each side; a radius of half the height makes the ends fully round.
    const QRectF track = rect.adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor fill = on ? palette.color(QPalette::Highlight) : Theme::separator(palette);
    if (!on)
        fill.setAlpha(qMin(255, fill.alpha() * 3));
    if (!enabled)
        fill.setAlphaF(fill.alphaF() * 0.5f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    // The knob sits 2 px inside the track on every side.
    const qreal knobSize = track.height() - 4;
    const qreal x = on ? track.right() - 2 - knobSize : track.left() + 2;
    const QRectF knob(x, track.top() + 2, knobSize, knobSize);
    // A faint shadow half a pixel lower, painted first so the knob covers all but its lower edge.
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knob.translated(0, 0.5));
    p.setBrush(enabled ? QColor(Qt::white) : QColor(240, 240, 240));
    p.drawEllipse(knob);
    p.restore();
}
