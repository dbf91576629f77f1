#pragma once

// What a person sees of the keyboard focus: whether the kit's ring is painted along each side of a rectangle, on a
// grab of the whole window (so that neighbours painted over it, or a parent that clips it, count as they do on
// screen).

#include "Views/Kit/Theme.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <array>
#include <cmath>

struct RingSides {
    std::array<double, 4> share{}; // left, top, right, bottom: the part of the side's middle where the ring shows

    bool whole(double enough = 0.9) const
    {
        return share[0] >= enough && share[1] >= enough && share[2] >= enough && share[3] >= enough;
    }
    bool none(double little = 0.1) const
    {
        return share[0] < little && share[1] < little && share[2] < little && share[3] < little;
    }
    std::string describe() const
    {
        char text[96];
        std::snprintf(text, sizeof text, "left %.2f, top %.2f, right %.2f, bottom %.2f", share[0], share[1],
                      share[2], share[3]);
        return text;
    }
};

inline bool isRingColour(QColor pixel, QColor ring)
{
    return std::abs(pixel.red() - ring.red()) + std::abs(pixel.green() - ring.green())
               + std::abs(pixel.blue() - ring.blue())
           < 36;
}

// `rect` in `window`'s coordinates; the ring is looked for `from` to `to` pixels outside each side (negative:
// inside), over the middle 60 % of the side so that rounded corners do not count.
inline RingSides ringAlong(QWidget *window, const QRect &rect, int from, int to)
{
    const QImage image = window->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QColor ring = Theme::focusRing(window->palette());
    const auto seen = [&](int x, int y) {
        const QPoint at(qRound(x * scale), qRound(y * scale));
        return image.rect().contains(at) && isRingColour(image.pixelColor(at), ring);
    };
    RingSides sides;
    for (int side = 0; side < 4; ++side) {
        const bool vertical = side == 0 || side == 2;
        const int length = vertical ? rect.height() : rect.width();
        const int first = int(length * 0.2);
        const int last = int(length * 0.8);
        int hits = 0;
        for (int along = first; along < last; ++along) {
            bool hit = false;
            for (int out = from; out <= to && !hit; ++out) {
                switch (side) {
                case 0: hit = seen(rect.left() - out, rect.top() + along); break;
                case 1: hit = seen(rect.left() + along, rect.top() - out); break;
                case 2: hit = seen(rect.right() + out, rect.top() + along); break;
                default: hit = seen(rect.left() + along, rect.bottom() + out); break;
                }
            }
            hits += hit ? 1 : 0;
        }
        sides.share[side] = last > first ? double(hits) / (last - first) : 0;
    }
    return sides;
}

// The ring the focus frame draws around a control, outside its own shape.
inline RingSides ringAround(QWidget *control)
{
    QWidget *window = control->window();
    return ringAlong(window, QRect(control->mapTo(window, QPoint(0, 0)), control->size()), 1, 3);
}
