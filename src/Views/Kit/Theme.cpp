#include "Views/Kit/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Theme {

const QColor &brandViolet()
{
    static const QColor violet = QColor::fromRgbF(0.62f, 0.361f, 0.988f);
    return violet;
}

const QList<QColor> &modeColors()
{
    static const QList<QColor> colors{
        QColor::fromRgbF(0.62f, 0.36f, 0.99f), // violet
        QColor::fromRgbF(0.2f, 0.78f, 0.45f),  // green
        QColor::fromRgbF(0.2f, 0.7f, 0.8f),    // teal
        QColor::fromRgbF(0.95f, 0.35f, 0.62f), // pink
        QColor::fromRgbF(0.96f, 0.6f, 0.2f),   // orange
        QColor::fromRgbF(0.3f, 0.55f, 0.98f),  // blue
    };
    return colors;
}

const QColor &modeColor(qint64 colorIndex)
{
    // The remainder keeps the dividend's sign; adding n and taking the remainder again lands every index in range.
    const qint64 n = modeColors().size();
    const qint64 r = (colorIndex % n) + n;
    return modeColors()[int(r % n)];
}

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

bool isDark()
{
    return isDark(QApplication::palette());
}

QColor color(SystemColor which, const QPalette &palette)
{
    struct Pair {
        QRgb light, dark;
    };
    static const Pair table[] = {
        {qRgb(175, 82, 222), qRgb(191, 90, 242)},  // purple
        {qRgb(52, 199, 89), qRgb(48, 209, 88)},    // green
        {qRgb(48, 176, 199), qRgb(64, 200, 224)},  // teal
        {qRgb(255, 45, 85), qRgb(255, 55, 95)},    // pink
        {qRgb(255, 149, 0), qRgb(255, 159, 10)},   // orange
        {qRgb(0, 122, 255), qRgb(10, 132, 255)},   // blue
        {qRgb(88, 86, 214), qRgb(94, 92, 230)},    // indigo
        {qRgb(142, 142, 147), qRgb(152, 152, 157)}, // gray
        {qRgb(255, 59, 48), qRgb(255, 69, 58)},    // red
    };
    const Pair &pair = table[int(which)];
    return QColor(isDark(palette) ? pair.dark : pair.light);
}

QColor color(SystemColor which)
{
    return color(which, QApplication::palette());
}

QColor formatColor(PluginFormat format, const QPalette &palette)
{
    switch (format) {
    case PluginFormat::au: return color(SystemColor::purple, palette);
    case PluginFormat::vst: return color(SystemColor::green, palette);
    case PluginFormat::vst3: return color(SystemColor::teal, palette);
    case PluginFormat::clap: return color(SystemColor::pink, palette);
    case PluginFormat::aax: return color(SystemColor::orange, palette);
    case PluginFormat::waves: return color(SystemColor::blue, palette);
    }
    return color(SystemColor::gray, palette);
}

namespace {

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double weakestContrast(const QColor &text, const QList<QColor> &backgrounds)
{
    double weakest = 21;
    for (const QColor &background : backgrounds)
        weakest = std::min(weakest, contrastRatio(text, background));
    return weakest;
}

// Every row of a table asks for its colours when it paints: each answer is worked out once per thread.
QColor remembered(const QList<QRgb> &key, const std::function<QColor()> &work)
{
    thread_local QHash<QList<QRgb>, QRgb> answers;
    const auto found = answers.constFind(key);
    if (found != answers.cend())
        return QColor::fromRgba(*found);
    const QColor answer = work();
    answers.insert(key, answer.rgba());
    return answer;
}

QList<QRgb> keyOf(int kind, const QColor &first, const QList<QColor> &rest)
{
    QList<QRgb> key{QRgb(kind), first.rgba()};
    for (const QColor &c : rest)
        key.append(c.rgba());
    return key;
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor composite(const QColor &over, const QColor &under)
{
    const double a = over.alphaF();
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

QColor readableShade(const QColor &hue, const QList<QColor> &backgrounds, double minimum)
{
    QColor opaque = hue.toRgb();
    opaque.setAlpha(255);
    if (backgrounds.isEmpty() || weakestContrast(opaque, backgrounds) >= minimum)
        return opaque;
    // Black stands further from a background than white does once the background's luminance is above the point
    // where both stand equally far (about 0.18): such backgrounds take a darker shade, the others a lighter one.
    double sum = 0;
    for (const QColor &background : backgrounds)
        sum += luminance(background);
    const bool darken = sum / double(backgrounds.size()) > std::sqrt(1.05 * 0.05) - 0.05;
    float h = 0, s = 0, l = 0;
    opaque.getHslF(&h, &s, &l);
    h = std::max(h, 0.f); // a grey has no hue; any hue at no saturation is that grey
    // Whole 8-bit colours are what gets painted, so each candidate is measured as one.
    const auto shade = [h, s](double lightness) {
        return QColor(QColor::fromHslF(h, s, float(lightness)).toRgb().rgb());
    };
    // The lightness nearest the colour's own that still reads, found by halving; each channel, and so the
    // luminance, only grows with the lightness.
    double near = l;
    double far = darken ? 0 : 1;
    if (weakestContrast(shade(far), backgrounds) < minimum)
        return shade(far);
    for (int step = 0; step < 24; ++step) {
        const double middle = (near + far) / 2;
        if (weakestContrast(shade(middle), backgrounds) >= minimum)
            far = middle;
        else
            near = middle;
    }
    return shade(far);
}

QList<QColor> textSurfaces(const QPalette &palette)
{
    return {palette.color(QPalette::Window), palette.color(QPalette::Base), palette.color(QPalette::AlternateBase),
            raisedSurface(palette)};
}

QColor textColor(SystemColor which, const QPalette &palette)
{
    const QColor hue = color(which, palette);
    const QList<QColor> surfaces = textSurfaces(palette);
    return remembered(keyOf(0, hue, surfaces), [&] { return readableShade(hue, surfaces); });
}

QColor formatTextColor(PluginFormat format, bool on, const QPalette &palette)
{
    // The badge's fill is the format colour at 16 % when on and 6 % when off, over whatever surface it sits on.
    const QColor hue = formatColor(format, palette);
    QColor fill = hue;
    fill.setAlphaF(on ? 0.16f : 0.06f);
    QList<QColor> behind;
    for (const QColor &surface : textSurfaces(palette))
        behind.append(composite(fill, surface));
    const QColor label = on ? hue : composite(secondaryLabel(palette), palette.color(QPalette::Base));
    return remembered(keyOf(on ? 1 : 2, label, behind), [&] { return readableShade(label, behind); });
}

QColor accentFill()
{
    static const QColor fill = readableShade(brandViolet(), {QColor(Qt::white)});
    return fill;
}

QColor secondaryLabel(const QPalette &palette)
{
    // Faded by opacity, so that it takes on the tint of whatever it lies on; the opacity is the least (from half)
    // at which it still reads on every surface.
    const QColor text = palette.color(QPalette::WindowText);
    const QList<QColor> surfaces = textSurfaces(palette);
    return remembered(keyOf(3, text, surfaces), [&] {
        QColor faded = text;
        const float least = isDark(palette) ? 0.55f : 0.5f;
        for (int percent = int(least * 100); percent <= 100; ++percent) {
            faded.setAlphaF(float(percent) / 100.f);
            bool reads = true;
            for (const QColor &surface : surfaces)
                reads = reads && contrastRatio(composite(faded, surface), surface) >= textContrast;
            if (reads)
                break;
        }
        return faded;
    });
}

QColor separator(const QPalette &palette)
{
    return isDark(palette) ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 36);
}

QColor raisedSurface(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    return isDark(palette) ? window.lighter(118) : window.lighter(104);
}

namespace {

QPalette makePalette(QColor window, QColor base, QColor alternate, QColor text, QColor button, QColor disabledText,
                     QColor link)
{
    QPalette p;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor fg = disabled ? disabledText : text;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, fg);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, alternate);
        p.setColor(group, QPalette::Text, fg);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, fg);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, disabled ? disabledText : accentFill());
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, link);
        p.setColor(group, QPalette::LinkVisited, link.darker(120));
        QColor placeholder = text;
        placeholder.setAlphaF(0.45f);
        p.setColor(group, QPalette::PlaceholderText, placeholder);
        p.setColor(group, QPalette::ToolTipBase, base);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Light, button.lighter(130));
        p.setColor(group, QPalette::Midlight, button.lighter(115));
        p.setColor(group, QPalette::Mid, button.darker(130));
        p.setColor(group, QPalette::Dark, button.darker(160));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

} // namespace

QPalette lightPalette()
{
    return makePalette(QColor(0xEC, 0xEC, 0xEC), Qt::white, QColor(0xF5, 0xF5, 0xF5), QColor(0x1D, 0x1D, 0x1F),
                       QColor(0xF6, 0xF6, 0xF6), QColor(0x1D, 0x1D, 0x1F, 0x60), QColor(0, 102, 204));
}

QPalette darkPalette()
{
    return makePalette(QColor(0x2B, 0x2B, 0x2D), QColor(0x1E, 0x1E, 0x1E), QColor(0x26, 0x26, 0x28),
                       QColor(0xEB, 0xEB, 0xF0), QColor(0x46, 0x46, 0x4A), QColor(0xEB, 0xEB, 0xF0, 0x60),
                       QColor(0x41, 0x9C, 0xFF));
}

int pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return 26;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline: return 13;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::caption: return 10;
    case TextStyle::caption2: return 10;
    }
    return 13;
}

QFont font(TextStyle style)
{
    switch (style) {
    case TextStyle::headline: return font(style, QFont::Bold);
    default: return font(style, QFont::Normal);
    }
}

QFont font(TextStyle style, QFont::Weight weight)
{
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize(style));
    f.setWeight(weight);
    return f;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, color);
        p.setColor(group, QPalette::Text, color);
    }
    widget->setPalette(p);
}

} // namespace Theme

namespace Theme {

QColor focusRing(const QPalette &palette)
{
    return isDark(palette) ? brandViolet().lighter(150) : brandViolet().darker(135);
}

void makeProminent(QAbstractButton *button)
{
    // A style sheet rather than the palette: Fusion lightens a button's own colour into a pale gradient, and the
    // main action should read as solid violet with white text in either palette. Disabled, a pale tint with violet
    // text: white text on a tint still read as a live button over a dark window.
    const QColor violet = accentFill();
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: %1; color: white; border: 1px solid %2; border-radius: 5px;"
        " padding: 3px 12px; min-height: 18px; }"
        "QPushButton:pressed { background-color: %2; }"
        "QPushButton:focus { border: 1px solid %3; outline: none; }"
        "QPushButton:disabled { background-color: %4; color: %5; border-color: %4; }")
        .arg(violet.name(), violet.darker(125).name(), violet.lighter(140).name(),
             QStringLiteral("rgba(%1, %2, %3, 64)").arg(violet.red()).arg(violet.green()).arg(violet.blue()),
             QStringLiteral("rgba(%1, %2, %3, 190)").arg(violet.red()).arg(violet.green()).arg(violet.blue())));
}

} // namespace Theme
