#pragma once

#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Screen.h"

#include <QPointer>
#include <QWidget>

class BusySpinner;
class ElidedLabel;
class Label;
class PluginStore;
class QHBoxLayout;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The bar above the detail column: the screen's title and subtitle at the left, the screen's own toolbar items,
// then Rescan (a spinner while anything runs) and Review Changes.
class ShellToolbar : public QWidget {
    Q_OBJECT

public:
    explicit ShellToolbar(PluginStore &store, QWidget *parent = nullptr);

    // The screen's items replace the previous screen's; the screen keeps owning them. Items already shown stay
    // where they are.
    void setScreenItems(const Screen::ToolbarItems &items);
    void setTitles(const QString &title, const QString &subtitle);
    // The bar's stops in the order it reads: the screen's items, Rescan, Review Changes.
    QList<QWidget *> tabStops() const;

    QString title() const;
    QString subtitle() const;
    ElidedLabel *subtitleLabel() const { return m_subtitle; }
    QToolButton *rescanButton() const { return m_rescan; }
    BusySpinner *spinner() const { return m_spinner; }
    QPushButton *reviewButton() const { return m_review; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The least width the titles keep until every other item has given way; their whole width when they need more.
    static constexpr int titlesFloor = 150;

    void layOut(class QLayout *titles);
    void keepTitlesWhole();
    void refresh();
    void retranslate();
    void styleReviewButton();
    bool sameItems(const Screen::ToolbarItems &items) const;
    void takeScreenItems();
    void addScreenItems(QHBoxLayout *group, const QList<QWidget *> &widgets);

    PluginStore &m_store;
    class GiveWayLayout *m_row = nullptr;
    QLayout *m_titles = nullptr;
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    QHBoxLayout *m_principal;
    QHBoxLayout *m_primary;
    QList<QPointer<QWidget>> m_screenItems;
    Screen::ToolbarItems m_shownItems;
    QStackedWidget *m_rescanStack;
    QToolButton *m_rescan;
    BusySpinner *m_spinner;
    QPushButton *m_review;
    FocusStandIn m_rescanKeyboard{this};
};

// The detail column: the toolbar above the current screen. The title is the screen's own or the one given for its
// pane; the subtitle the screen's own or the store's status line.
class ScreenHost : public QWidget {
    Q_OBJECT

public:
    explicit ScreenHost(PluginStore &store, QWidget *parent = nullptr);

    // Takes the screen over and deletes the previous one, unless that one is kept between visits: it is hidden and
    // returned, still a child of the host. `shellTitle` gives the title when the screen has none, asked again at
    // every change (the language may have changed).
    Screen *setScreen(Screen *screen, std::function<std::optional<QString>()> shellTitle);
    Screen *screen() const { return m_screen; }
    ShellToolbar *toolbar() const { return m_toolbar; }

signals:
    // The toolbar shows the screen's title and subtitle as they are now.
    void chromeRefreshed();

private:
    void refreshChrome();
    void orderTabs();

    PluginStore &m_store;
    ShellToolbar *m_toolbar;
    QPointer<Screen> m_screen;
    std::function<std::optional<QString>()> m_shellTitle;
    class QVBoxLayout *m_layout;
};
