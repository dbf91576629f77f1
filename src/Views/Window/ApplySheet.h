#pragma once

#include "Model/Types/HostApp.h"

#include <QDialog>
#include <QPointer>

class BusySpinner;
class Label;
class PluginStore;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class SymbolView;

// How long the apply sheet waits before opening a host: hosts that load AU plug-ins need the system to register
// the renames first.
struct ApplySheetDelays {
    int auHostMs = 7000;
    int otherHostMs = 1000;
};

// The window-modal sheet in which the user confirms the staged changes, watches them being applied and reads the
// outcome; after a clean apply with a host to open, it waits for the system to notice the renames, opens the host
// and closes. It never blocks: it is shown with open(), and its phases follow the store through the event loop.
class ApplySheet : public QDialog {
    Q_OBJECT

public:
    enum class Phase { confirm, working, launching, done };

    using Delays = ApplySheetDelays;

    explicit ApplySheet(PluginStore &store, QWidget *parent = nullptr, Delays delays = {});

    Phase phase() const { return m_phase; }
    int total() const { return m_total; }

    // The sheet's own controls, for the window and for tests.
    QPushButton *discardButton() const { return m_discard; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *closeButton() const { return m_close; }
    QString headerTitle() const;
    QString headerSymbol() const;
    QStringList visibleTexts() const;

    void reject() override;

    // Quitting while the renames run waits for the apply to end, and the sheet says so meanwhile.
    void setQuitWhenApplied(bool quit);
    bool quitsWhenApplied() const { return m_quitWhenApplied; }
    // Closes the sheet as the program ends: whatever was to be opened afterwards is not.
    void closeForQuit();

signals:
    void phaseChanged(ApplySheet::Phase phase);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void applyNow();
    void discard();
    void cancel();
    void closeSheet();
    void observeStore();
    void endOfApply();
    void launch(const HostApp &host);
    void setPhase(Phase phase);
    void rebuild();
    bool busy() const;

    PluginStore &m_store;
    Delays m_delays;
    Phase m_phase = Phase::confirm;
    int m_total = 0;
    // Whether the store was applying or working the last time the sheet looked: only the net state of each pass of
    // the event loop counts, so the gap between an apply's outcome and its rescan is never seen.
    bool m_seenBusy = false;
    bool m_quitWhenApplied = false;

    SymbolView *m_headerIcon;
    Label *m_headerTitle;
    QWidget *m_confirmBox;
    Label *m_enableLine;
    Label *m_disableLine;
    QWidget *m_progressBox;
    BusySpinner *m_spinner;
    Label *m_progressText;
    Label *m_quitNote;
    QWidget *m_doneBox;
    Label *m_message;
    QPushButton *m_discard;
    QPushButton *m_cancel;
    QPushButton *m_apply;
    QPushButton *m_close;
};

// Presents the apply sheet over the main window whenever the store asks for it (`showApply`), also when the request
// came while no window existed: the window, once created, calls setWindow() and the sheet appears over it.
class ApplySheetPresenter : public QObject {
    Q_OBJECT

public:
    explicit ApplySheetPresenter(PluginStore &store, QObject *parent = nullptr,
                                 ApplySheet::Delays delays = ApplySheet::Delays{});

    void setWindow(QWidget *window);
    ApplySheet *sheet() const { return m_sheet; }

signals:
    void sheetOpened(ApplySheet *sheet);

private:
    void present();

    PluginStore &m_store;
    ApplySheet::Delays m_delays;
    QPointer<QWidget> m_window;
    QPointer<ApplySheet> m_sheet;
};
