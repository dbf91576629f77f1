#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

// How well a drawn symbol or label stands out from what lies behind it, as the contrast ratio of the accessibility
// guidelines: 1 is none, 21 black on white, 3 the least for large text and symbols.
namespace Contrast {

inline double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The most distinct pixel of `area` against the background pixel at `back`.
inline double strongest(const QImage &image, const QRect &area, const QPoint &back)
{
    const double behind = luminance(image.pixelColor(back));
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double l = luminance(image.pixelColor(x, y));
            best = std::max(best, (std::max(l, behind) + 0.05) / (std::min(l, behind) + 0.05));
        }
    }
    return best;
}

} // namespace Contrast
