/*
 * Draws a faint full circle with a brighter 100-degree arc over it, and turns the arc 30 degrees
 * every 40 ms; showEvent starts the timer and hideEvent stops it, so a spinner that is not shown
 * causes no repaints.
 */
#include "Views/Kit/BusySpinner.h"

#include "Views/Kit/Theme.h"

#include <QPainter>

BusySpinner::BusySpinner(int size, QWidget *parent) : SquareWidget(size, parent)
{
    setFixedSize(size, size);
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make one turn, so a full turn takes about 480 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is an eighth of the side but at least 1.5 px (16 px gives 2 px), and the box is
    // inset by it so the stroke is not clipped at the edge.
    const qreal pen = qMax(1.5, side() / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = Theme::secondaryLabel(palette());
    track.setAlphaF(track.alphaF() * 0.35f);
    p.setPen(QPen(track, pen));
    p.drawEllipse(box);
    p.setPen(QPen(Theme::secondaryLabel(palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise; a start of minus the
    // angle moves the arc clockwise as the angle grows.
    p.drawArc(box, -m_angle * 16, 100 * 16);
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
