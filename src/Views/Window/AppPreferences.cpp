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

namespace AppAppearance {

namespace {
std::optional<QPalette> &systemPalette()
{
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
