#pragma once

#include "Model/Types/HostApp.h"
#include "Views/Home/HomeModel.h"
#include "Platform/OncePerPass.h"
#include "Views/Kit/Pane.h"
#include "Views/Kit/Screen.h"

#include <functional>
#include <optional>

class Page;
class PluginStore;

// The first screen of the main window: the state of the library, every mode as a card with a one-click Apply,
// suggestions for installed hosts, and three places worth a look. It stages and opens the apply sheet, and asks the
// window to navigate or to start a new mode; it changes nothing on disk.
class HomeView : public Screen {
    Q_OBJECT

public:
    using Navigate = std::function<void(const Pane &)>;
    using NewMode = std::function<void(const std::optional<HostApp> &)>;

    HomeView(PluginStore &store, Navigate onNavigate, NewMode onNewMode, QWidget *parent = nullptr);

    const HomeModel &model() const { return m_model; }
    // How many times the page was brought up to date; a burst of store changes in one pass does it once.
    int rebuildCount() const { return m_rebuildCount; }
    // How many of those made its widgets anew: only when something on the page changed.
    int pageBuildCount() const { return m_pageBuildCount; }
    Page *page() const { return m_page; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scheduleRebuild() { m_rebuildPass.request(); }
    void rebuild();
    QWidget *header() const;
    QWidget *modesSection();
    QWidget *librarySection();
    QWidget *cardIcon(const HomeCard &card) const;

    PluginStore &m_store;
    Navigate m_onNavigate;
    NewMode m_onNewMode;
    QList<HostApp> m_hosts;
    HomeModel m_model;
    Page *m_page;
    OncePerPass m_rebuildPass{this, [this] { rebuild(); }};
    int m_rebuildCount = 0;
    int m_pageBuildCount = 0;
};
