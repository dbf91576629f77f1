#pragma once

#include "Platform/OncePerPass.h"
#include "Views/Kit/Pane.h"
#include "Views/Window/Screens.h"

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class AppPreferences;
class FileDialogs;
class PluginStore;
class QDialog;
class QSplitter;
class ScreenHost;
class Sidebar;

// Where a window kept at `frame` (the place of its frame, the size of the window inside it) opens among the screens
// present (their available areas, `primary` among them): on the screen that holds most of it, moved in as far as it
// stands out; on the primary screen's middle when it is off every screen; no larger than that screen and never
// smaller than `minimum`. `margins` is the frame around the window (the title bar on top): the whole frame is what
// must lie on the screen.
namespace WindowPlacement {
QRect fitted(const QRect &frame, const QList<QRect> &screens, const QRect &primary, const QSize &minimum,
             const QMargins &margins = {});
} // namespace WindowPlacement

// A request for the new-mode sheet; each has its own id, so every request opens the sheet anew.
struct NewModeRequest {
    QUuid id;
    std::optional<HostApp> app;
};

// The main window: the sidebar of destinations and the detail column with the selected destination's screen under
// the toolbar. Each time it is really shown (not restored from the dock or a minimised state) it applies the stored
// appearance, comes to the front and rescans with announcement. It is deleted when closed; the application makes a
// fresh one when it is opened again.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(PluginStore &store, AppPreferences &preferences, ScreenFactory screens = Screens::standard,
               NewModeSheetFactory newModeSheet = Screens::standardNewModeSheet, QWidget *parent = nullptr);

    static constexpr QSize minimumWindowSize{980, 760};
    static constexpr QSize idealWindowSize{1240, 820};

    // The destination shown: none shows Home, like `dashboard`.
    const std::optional<Pane> &selection() const { return m_selection; }
    void setSelection(const std::optional<Pane> &pane);

    // The title and subtitle of the screen shown.
    QString title() const;
    QString subtitle() const;

    Sidebar *sidebar() const { return m_sidebar; }
    ScreenHost *detail() const { return m_detail; }
    Screen *currentScreen() const;
    const std::optional<NewModeRequest> &newModeRequest() const { return m_newModeRequest; }
    QDialog *newModeSheet() const { return m_newModeSheet; }
    void requestNewMode(const std::optional<HostApp> &app);

    // Asked before the window closes; a running apply keeps it open.
    void setCloseGuard(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }
    // The file dialogs screens open (the library check's comparison); Qt's own when none is set.
    void setFileDialogs(std::shared_ptr<FileDialogs> dialogs) { m_dialogs = std::move(dialogs); }

    // Centres the window on its screen at the ideal size (smaller when the screen is).
    void placeCentred();
    // Puts the window where it was last left (kept in the settings from then on), fitted to the screens present;
    // centred the first time.
    void restorePlace();
    // The same among the screens with these available areas.
    void restorePlace(const QList<QRect> &screens, const QRect &primary);
    // The rescan of the next real show was started by whoever opens the window, before building it, so that the
    // walk runs while the window is made; that show starts no second one.
    void rescanStartedForShow() { m_rescanStarted = true; }

signals:
    // Each real show, after the window's own steps ran.
    void shown();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showScreen();
    // Puts the keyboard on the first control of the screen shown, once it is made (within a few passes).
    void focusScreen(int passes = 4);
    // The screen kept from an earlier visit of the pane, taken out of the kept ones; none when there is none.
    Screen *takeKeptScreen(const Pane &pane);
    void refreshWindowTitle();
    // Keeps the window's place in the settings; not while minimised or hidden, nor before it was placed.
    void keepPlace();

    PluginStore &m_store;
    AppPreferences &m_preferences;
    ScreenFactory m_screens;
    NewModeSheetFactory m_newModeSheetFactory;
    std::shared_ptr<FileDialogs> m_dialogs;
    QSplitter *m_splitter;
    Sidebar *m_sidebar;
    ScreenHost *m_detail;
    std::optional<Pane> m_selection = Pane::dashboard();
    Pane m_shownPane = Pane::dashboard();
    // Screens kept between visits, hidden, with the pane each shows.
    QList<QPair<Pane, QPointer<Screen>>> m_keptScreens;
    std::optional<NewModeRequest> m_newModeRequest;
    QPointer<QDialog> m_newModeSheet;
    std::function<bool()> m_mayClose;
    bool m_rescanStarted = false;
    bool m_placeKept = false;
    // The place the window returns to from maximised, in the kept form: the frame's place while it was last in its
    // normal state, the window's size. Taken from the window while maximised, the frame's offset is that of a
    // maximised frame, which moved the kept place a little at each quit.
    QRect m_normalPlace;
    // The frame is known only once the window is on screen: the place is fitted again then, title bar included.
    bool m_fitFrame = false;
    QList<QRect> m_fitScreens;
    QRect m_fitPrimary;
    // A drag moves and resizes the window many times a pass: its place is written once.
    OncePerPass m_keepPlacePass{this, [this] { keepPlace(); }};
};
