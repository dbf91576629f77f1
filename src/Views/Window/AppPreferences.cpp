/*
 * Reads and writes the shell's settings through the shared user defaults, emitting a change signal
 * after each of the two setters that have one, and parses the main window's frame from its stored
 * text form. The appearance half keeps the palette the platform gave at the first capture. Because
 * of that, the "auto" look can still be worked out after the program has replaced the application
 * palette with its own light or dark one.
 */
#include "Views/Window/AppPreferences.h"

#include "Platform/UserDefaults.h"
#include "Views/Kit/Theme.h"

#include <QApplication>
#include <QPalette>

#include <optional>

AppPreferences::AppPreferences(std::shared_ptr<UserDefaults> defaults, QObject *parent)
    : QObject(parent), m_defaults(std::move(defaults))
{
}

bool AppPreferences::showMenuBar() const { return m_defaults->boolean(showMenuBarKey).value_or(true); }

void AppPreferences::setShowMenuBar(bool show)
{
    m_defaults->setBool(showMenuBarKey, show);
    emit showMenuBarChanged();
}

QString AppPreferences::appearance() const
{
    return m_defaults->string(appearanceKey).value_or(QStringLiteral("auto"));
}

void AppPreferences::setAppearance(const QString &appearance)
{
    m_defaults->setString(appearanceKey, appearance);
    emit appearanceChanged();
}

bool AppPreferences::autoRefresh() const { return m_defaults->boolean(autoRefreshKey).value_or(true); }

void AppPreferences::setAutoRefresh(bool on) { m_defaults->setBool(autoRefreshKey, on); }

std::optional<AppPreferences::WindowFrame> AppPreferences::windowFrame() const
{
    const std::optional<QString> stored = m_defaults->string(windowFrameKey);
    if (!stored)
        return std::nullopt;
    const QStringList parts = stored->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Four numbers, or four numbers followed by exactly "maximized"; "10 20 800 600 max" or three
    // numbers give nothing.
    if (parts.size() != 4 && !(parts.size() == 5 && parts[4] == QLatin1String("maximized")))
        return std::nullopt;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Only the size must be positive: "-50 0 800 600" is kept, "0 0 0 600" gives nothing.
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return WindowFrame{QRect(numbers[0], numbers[1], numbers[2], numbers[3]), parts.size() == 5};
}

void AppPreferences::setWindowFrame(const WindowFrame &frame)
{
    // Compares with the parsed stored frame, so a missing or unparsable stored value is always
    // overwritten.
    if (windowFrame() == frame)
        return;
    const QRect &r = frame.normal;
    QString text = QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    if (frame.maximized)
        text += QStringLiteral(" maximized");
    m_defaults->setString(windowFrameKey, text);
}

namespace AppAppearance {

namespace {
std::optional<QPalette> &systemPalette()
{
    // Stays empty until the first capture; later captures leave it alone, so it keeps the
    // platform's palette even after apply() has set the program's own.
    static std::optional<QPalette> palette;
    return palette;
}
} // namespace

void captureSystemPalette()
{
    if (!systemPalette())
        systemPalette() = QApplication::palette();
}

Look lookFor(const QString &stored)
{
    if (stored == QLatin1String("light"))
        return Look::light;
    if (stored == QLatin1String("dark"))
        return Look::dark;
    return Look::system;
}

void apply(Look look)
{
    // Captured before any setPalette below, otherwise the system case could read back a palette
    // this function set itself.
    captureSystemPalette();
    switch (look) {
    case Look::light: QApplication::setPalette(Theme::lightPalette()); break;
    case Look::dark: QApplication::setPalette(Theme::darkPalette()); break;
    // The system's choice of light or dark, in the program's own colours.
    case Look::system:
        QApplication::setPalette(Theme::isDark(*systemPalette()) ? Theme::darkPalette() : Theme::lightPalette());
        break;
    }
}

void apply(const AppPreferences &preferences) { apply(lookFor(preferences.appearance())); }

} // namespace AppAppearance
