#pragma once

#include "Platform/OncePerPass.h"

#include <QObject>
#include <QPointer>

#include <functional>

class PluginStore;
class QAction;
class QMenu;
class QSystemTrayIcon;

// The menu of the program's icon in the desktop's tray: the current setup's name, one item per setup (everything
// on, Sibelius, each mode) with a check mark on the active ones, then Open Velmor and Quit Velmor. It is rebuilt
// from the store once per pass of the event loop. Choosing a setup hands its staging to `chooseSetup`, which
// brings the main window forward and asks for the apply sheet.
class MenuBarMenu : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(std::function<void()> stage)> chooseSetup;
        std::function<void()> openMain;
        std::function<void()> quit;
    };

    MenuBarMenu(PluginStore &store, Actions actions, QObject *parent = nullptr);
    ~MenuBarMenu() override;

    QMenu *menu() const { return m_menu; }
    // Builds the menu now (it is otherwise rebuilt after each change of the store).
    void rebuild();

private:
    QAction *addSetup(const QString &title, bool active, std::function<void()> stage);

    PluginStore &m_store;
    Actions m_actions;
    QMenu *m_menu;
    OncePerPass m_rebuildPass{this, [this] { rebuild(); }};
};

// The icon in the tray with the menu above; shown while it exists.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    TrayIcon(PluginStore &store, MenuBarMenu::Actions actions, QObject *parent = nullptr);
    ~TrayIcon() override;

    MenuBarMenu &menu() const { return *m_menu; }
    QSystemTrayIcon *icon() const { return m_icon; }

    // Whether this desktop shows tray icons at all.
    static bool available();

private:
    MenuBarMenu *m_menu;
    QSystemTrayIcon *m_icon;
};
