#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class UserDefaults;

// The shell's settings in the user defaults, written the moment they change, with a signal for each so that the
// tray, the quit rule and the palette follow at once.
class AppPreferences : public QObject {
    Q_OBJECT

public:
    static inline const QString showMenuBarKey = QStringLiteral("showMenuBar");
    static inline const QString appearanceKey = QStringLiteral("appearance");
    static inline const QString autoRefreshKey = QStringLiteral("autoRefresh");
    // The main window's place and size as it was last left: "x y width height", then " maximized" when it was.
    static inline const QString windowFrameKey = QStringLiteral("mainWindowFrame");

    struct WindowFrame {
        // Where the window's frame starts and the size of the window inside it, while it is neither maximised nor
        // minimised.
        QRect normal;
        bool maximized = false;
        bool operator==(const WindowFrame &) const = default;
    };

    explicit AppPreferences(std::shared_ptr<UserDefaults> defaults, QObject *parent = nullptr);

    // True unless a boolean false is stored.
    bool showMenuBar() const;
    void setShowMenuBar(bool show);
    // "auto", "light" or "dark" as stored; "auto" when nothing is.
    QString appearance() const;
    void setAppearance(const QString &appearance);
    bool autoRefresh() const;
    void setAutoRefresh(bool on);
    // None when nothing usable is stored (no key, another form, an empty size).
    std::optional<WindowFrame> windowFrame() const;
    // Writes only a frame that differs from the stored one.
    void setWindowFrame(const WindowFrame &frame);

    UserDefaults &defaults() const { return *m_defaults; }

signals:
    void showMenuBarChanged();
    void appearanceChanged();

private:
    std::shared_ptr<UserDefaults> m_defaults;
};

// The light or dark look of the whole application.
namespace AppAppearance {

enum class Look { system, light, dark };
// Exactly "light" and "dark" choose a look; anything else, or nothing, follows the system.
Look lookFor(const QString &stored);
// Applies the stored appearance to the application's palette.
void apply(const AppPreferences &preferences);
void apply(Look look);
// The palette the platform gave at start, which "auto" returns to. Captured by the first call.
void captureSystemPalette();

} // namespace AppAppearance
