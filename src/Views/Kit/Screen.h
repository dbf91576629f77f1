#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// A screen of the main window's detail column. The shell shows its title and subtitle above it and puts the
// toolbar items it contributes before the shell's own Rescan and Review Changes; whenever any of these change, the
// screen emits chromeChanged() and the shell asks again. Screens are created fresh for each visit, except one that is
// dear to build, which is kept out of sight between visits and starts each visit as a fresh one would; screens own
// the widgets they hand out.
class Screen : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The window title when the screen sets its own (a mode's name); none takes the shell's title for the pane.
    virtual std::optional<QString> title() const { return std::nullopt; }
    // The subtitle when the screen sets its own (usually statusLine() with its own info line); none takes the
    // store's statusLine() without info.
    virtual std::optional<QString> subtitle() const { return std::nullopt; }

    struct ToolbarItems {
        QList<QWidget *> principal; // centred: filters, pickers
        QList<QWidget *> primary;   // at the trailing end, before Rescan
    };
    virtual ToolbarItems toolbarItems() { return {}; }

    // True for a screen kept out of sight while others are shown, and shown again at the next visit of its pane.
    virtual bool keptBetweenVisits() const { return false; }
    // A kept screen's next visit begins (it is not shown yet): its view state goes back to a fresh screen's.
    virtual void startVisit() {}

signals:
    void chromeChanged();
};
