/*
 * Ties the plug-in store, the preferences and the desktop services into the running program. The
 * constructor fills each service the caller left empty, and start then shows the tray and the main
 * window. The settings window, the about dialog and the tray are made on first use. One set of
 * application-wide commands is put in the main menu bar and added to every window, so their texts
 * and enabled states follow the store's signals everywhere at once. Quitting goes through quit,
 * which waits for a running apply. The CSV export probes on the work pool and writes on this
 * object's side through finishCSV.
 */
#include "VelmorApp.h"
#include "Platform/WorkPool.h"

#include "Model/Diagnostics/LibraryCheck.h"
#include "Model/Store/PluginStore.h"
#include "Platform/AtomicFile.h"
#include "Platform/DefaultsMerge.h"
#include "Platform/HandBack.h"
#include "Platform/HostName.h"
#include "Platform/LoginItem.h"
#include "Platform/SingleInstance.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/FileDialogs.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/ShellTexts.h"
#include "Views/Tools/DiskUsageModel.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/ContentView.h"
#include "Views/Window/MenuBarMenu.h"
#include "Views/Window/Settings.h"
#include "Views/Window/SystemClipboard.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Builds the desktop-backed services; screens, libraryCheck, applyDelays and newModeSheet stay
// empty, as the constructor also leaves them.
AppServices AppServices::system()
{
    AppServices services;
    services.loginItem = std::make_shared<XdgAutostartLoginItem>(XdgAutostartLoginItem::forThisProgram());
    services.dialogs = std::make_shared<QtFileDialogs>();
    services.clipboard = std::make_shared<SystemClipboard>();
    services.trayAvailable = &TrayIcon::available;
    services.hostName = &HostName::localized;
    services.readArchitectures = &bundleArchitectures;
    return services;
}

VelmorApp::VelmorApp(PluginStore &store, AppPreferences &preferences, AppServices services, QObject *parent)
    : QObject(parent), m_store(store), m_preferences(preferences), m_services(std::move(services)),
      m_presenter(std::make_unique<ApplySheetPresenter>(store, nullptr, m_services.applyDelays))
{
    // system() builds a whole set here, but only its login item is kept; the other empty services
    // are made one by one below.
    if (!m_services.loginItem)
        m_services.loginItem = AppServices::system().loginItem;
    if (!m_services.dialogs)
        m_services.dialogs = std::make_shared<QtFileDialogs>();
    if (!m_services.trayAvailable)
        m_services.trayAvailable = &TrayIcon::available;
    if (!m_services.hostName)
        m_services.hostName = &HostName::localized;
    if (!m_services.readArchitectures)
        m_services.readArchitectures = &bundleArchitectures;
    if (!m_services.clipboard)
        m_services.clipboard = std::make_shared<SystemClipboard>();
    // Support reports start from what the architecture check already knows and go to the desktop's clipboard.
    LibraryCheck *check = m_services.libraryCheck;
    // The architecture lambda holds the check pointer, not its map. Each report reads the injected
    // check's current map, or LibraryCheck::shared()'s when none was given.
    m_store.setReportServices({nullptr, m_services.clipboard,
                               [check] { return (check ? *check : LibraryCheck::shared()).archs(); },
                               m_services.readArchitectures});

    // Qt's own texts change first, so that every screen retranslating after them reads the new language.
    m_qtTexts.setLanguage(m_store.lang());
    // Connected before retranslate below, so on a language change this slot runs first, because Qt
    // calls slots in the order they were connected.
    connect(&m_store, &PluginStore::langChanged, this, [this] { m_qtTexts.setLanguage(m_store.lang()); });
    createCommands();
    // The sheet blocks the main window's menu while it is open; quitting stays possible from the sheet itself.
    connect(m_presenter.get(), &ApplySheetPresenter::sheetOpened, this,
            [this](ApplySheet *sheet) { sheet->addAction(m_commands.quit); });
    connect(&m_store, &PluginStore::changed, this, &VelmorApp::refreshCommands);
    connect(&m_store, &PluginStore::langChanged, this, &VelmorApp::retranslate);
    // Quitting waits for the background work, whose results would be thrown away: it stops instead.
    connect(qApp, &QCoreApplication::aboutToQuit, &m_store, &PluginStore::stopMeasuring);
    connect(qApp, &QCoreApplication::aboutToQuit, &m_store, &PluginStore::stopWalking);
    // Holds its own copy of the stop flag, the same one the CSV probe in exportCSV checks between
    // plug-ins.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [stop = m_probeStop] { stop->stop(); });
    // Only an injected check is stopped here; the shared one is not connected.
    if (m_services.libraryCheck)
        connect(qApp, &QCoreApplication::aboutToQuit, m_services.libraryCheck, &LibraryCheck::stop);
    connect(&m_preferences, &AppPreferences::showMenuBarChanged, this, [this] {
        updateTray();
        updateQuitPolicy();
    });
    // Coming back to the program may follow changes made in the plug-in folders meanwhile.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, &m_store, [this](Qt::ApplicationState state) {
        // Only becoming active triggers diskChanged; going inactive or hidden does nothing.
        if (state == Qt::ApplicationActive)
            m_store.diskChanged();
    });
    // Sets the policy from the preferences right away; start sets it again alongside the tray.
    updateQuitPolicy();
}

VelmorApp::~VelmorApp()
{
    // Drops a chooseSetup wait that has not fired, so its staged step never runs once teardown has
    // begun.
    disconnect(m_waitForScan);
    // The tray goes first: its actions call back into this object, which must still be whole.
    m_tray.reset();
    delete m_main;
    delete m_settings;
    delete m_about;
}

void VelmorApp::start()
{
    // The tray comes before the window, so a setting that keeps the program in the tray is in
    // force before anything can close.
    updateTray();
    updateQuitPolicy();
    showMainWindow();
}

// For example, showMenuBar on but no tray available gives true, and closing the last window ends
// the program.
bool VelmorApp::quitsOnLastWindowClosed() const
{
    // Without a tray there would be no way back to a closed window, nor to quit.
    return !(m_preferences.showMenuBar() && m_services.trayAvailable());
}

void VelmorApp::updateQuitPolicy() { QApplication::setQuitOnLastWindowClosed(quitsOnLastWindowClosed()); }

// Makes or drops the tray so it matches the preference and the tray's availability; an existing
// tray is never rebuilt.
void VelmorApp::updateTray()
{
    const bool wanted = m_preferences.showMenuBar() && m_services.trayAvailable();
    if (wanted && !m_tray) {
        MenuBarMenu::Actions actions;
        actions.chooseSetup = [this](std::function<void()> stage) { chooseSetup(stage); };
        actions.openMain = [this] { showMainWindow(); };
        actions.quit = [this] { quit(); };
        m_tray = std::make_unique<TrayIcon>(m_store, std::move(actions));
    } else if (!wanted && m_tray) {
        m_tray.reset();
    }
}

MainWindow *VelmorApp::showMainWindow()
{
    if (!m_main) {
        // The window's first show rescans: started now, the walk runs on its thread while the window is built, and
        // its result is usually there by the first paint.
        m_store.scan(true);
        auto *window = new MainWindow(m_store, m_preferences, m_services.screens, m_services.newModeSheet);
        window->rescanStartedForShow();
        m_main = window;
        window->setFileDialogs(m_services.dialogs);
        fillMenuBar(window->menuBar());
        // A running apply keeps the window, and the sheet that shows it, open.
        window->setCloseGuard([this] {
            ApplySheet *sheet = m_presenter->sheet();
            return !(sheet && (sheet->phase() == ApplySheet::Phase::working
                               || sheet->phase() == ApplySheet::Phase::launching));
        });
        window->restorePlace();
        window->show();
        // A request for the apply sheet made while no window existed is presented now.
        m_presenter->setWindow(window);
    } else {
        // A minimized window is restored first, so that the raise and activation below bring it
        // back onto the screen.
        if (m_main->isMinimized())
            m_main->showNormal();
        m_main->show();
        m_main->raise();
        m_main->activateWindow();
    }
    return m_main;
}

void VelmorApp::answerLaterStarts(SingleInstance &instance)
{
    // A later start of the program only brings this window forward.
    connect(&instance, &SingleInstance::activationRequested, this, [this] { showMainWindow(); });
    connect(qApp, &QCoreApplication::aboutToQuit, &instance, &SingleInstance::stopAnswering);
}

void VelmorApp::mergeSetsWithOtherCopies(UserDefaults &defaults)
{
    // The two store keys use textSetRule's default separator; the apps-off list is comma
    // separated.
    defaults.setMergeRule(PluginStore::customKey, DefaultsMerge::textSetRule());
    defaults.setMergeRule(PluginStore::sibKeepKey, DefaultsMerge::textSetRule());
    defaults.setMergeRule(DiskFigures::appsOffKey, DefaultsMerge::textSetRule(QLatin1Char(',')));
}

void VelmorApp::chooseSetup(const std::function<void()> &stage)
{
    // With the window open, no rescan is started, so staging can happen at once.
    const bool open = m_main && m_main->isVisible();
    if (open) {
        stage();
        showMainWindow();
        if (!m_store.pending().isEmpty())
            m_store.setShowApply(true);
        return;
    }
    // Opening the window rescans, and a scan's result clears what is staged: let that scan publish first, then
    // stage on the fresh list and ask for the sheet.
    disconnect(m_waitForScan);
    showMainWindow();
    m_waitForScan = connect(&m_store, &PluginStore::changed, this, [this, stage] {
        // changed also fires while the scan runs; only the first one after the store stops working
        // stages, and it fires once.
        if (m_store.working())
            return;
        disconnect(m_waitForScan);
        stage();
        if (!m_store.pending().isEmpty())
            m_store.setShowApply(true);
    });
}

SettingsWindow *VelmorApp::showSettings()
{
    if (!m_settings) {
        // Made once and deleted on close; the commands are added so its shortcuts answer while it
        // has focus.
        m_settings = new SettingsWindow(m_store, m_preferences, *m_services.loginItem, *m_services.dialogs);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
        addCommandsTo(m_settings);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
    return m_settings;
}

void VelmorApp::createCommands()
{
    // Each action is parented to this object and lives as long as it; the same QAction objects go
    // into every window.
    auto action = [this](const QKeySequence &shortcut = {}) {
        auto *a = new QAction(this);
        a->setShortcut(shortcut);
        // The commands belong to the application, not to one window: they answer in every window it shows.
        a->setShortcutContext(Qt::ApplicationShortcut);
        return a;
    };
    m_commands.about = action();
    m_commands.about->setMenuRole(QAction::AboutRole);
    // Not translated: retranslate leaves this text as it is.
    m_commands.about->setText(QStringLiteral("About Velmor"));
    m_commands.settings = action(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_commands.settings->setMenuRole(QAction::PreferencesRole);
    m_commands.quit = action(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_commands.quit->setMenuRole(QAction::QuitRole);
    m_commands.rescan = action(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_commands.exportCSV = action();
    m_commands.sibeliusMode = action(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_commands.enableAll = action(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    m_commands.reviewChanges = action(QKeySequence(Qt::CTRL | Qt::Key_Return));
    m_commands.discard = action();

    connect(m_commands.about, &QAction::triggered, this, &VelmorApp::showAbout);
    connect(m_commands.settings, &QAction::triggered, this, &VelmorApp::showSettings);
    connect(m_commands.quit, &QAction::triggered, this, &VelmorApp::quit);
    connect(m_commands.rescan, &QAction::triggered, this, [this] { m_store.scan(true); });
    connect(m_commands.exportCSV, &QAction::triggered, this, &VelmorApp::exportCSV);
    // These two only stage; the user reviews through Review Changes.
    connect(m_commands.sibeliusMode, &QAction::triggered, this, [this] { m_store.stageSibeliusMode(); });
    connect(m_commands.enableAll, &QAction::triggered, this, [this] { m_store.stageEnableAll(); });
    connect(m_commands.reviewChanges, &QAction::triggered, this, [this] { m_store.setShowApply(true); });
    connect(m_commands.discard, &QAction::triggered, this, [this] { m_store.discardPending(); });
    // Gives the commands their first texts and enabled states; later changes come through the
    // store's signals.
    retranslate();
    refreshCommands();
}

void VelmorApp::fillMenuBar(QMenuBar *bar)
{
    QMenu *app = bar->addMenu(QStringLiteral("Velmor"));
    app->addAction(m_commands.about);
    app->addSeparator();
    app->addAction(m_commands.settings);
    app->addSeparator();
    app->addAction(m_commands.quit);
    // These menus hold the shared actions, so enabling a command here enables it in every window.
    QMenu *plugins = bar->addMenu(QStringLiteral("Plugins"));
    plugins->addAction(m_commands.rescan);
    plugins->addAction(m_commands.exportCSV);
    plugins->addSeparator();
    plugins->addAction(m_commands.sibeliusMode);
    plugins->addAction(m_commands.enableAll);
    plugins->addSeparator();
    plugins->addAction(m_commands.reviewChanges);
    plugins->addAction(m_commands.discard);
}

void VelmorApp::addCommandsTo(QWidget *window)
{
    // An application shortcut still needs its action on a widget; adding them to each window keeps
    // the shortcuts working while that window is active.
    window->addActions({m_commands.about, m_commands.settings, m_commands.quit, m_commands.rescan,
                        m_commands.exportCSV, m_commands.sibeliusMode, m_commands.enableAll,
                        m_commands.reviewChanges, m_commands.discard});
}

void VelmorApp::quit()
{
    ApplySheet *sheet = m_presenter->sheet();
    // Only the working phase defers; a launching or finished sheet is closed for quit and the
    // program quits.
    if (sheet && sheet->phase() == ApplySheet::Phase::working) {
        // Qt asks every window to close before it quits; the sheet and the main window refuse while renames run,
        // which would drop the request without a word. Wait for the apply's end instead.
        if (!sheet->quitsWhenApplied()) {
            sheet->setQuitWhenApplied(true);
            // Queued, so quit runs after the phase change has been handled. Each change calls quit
            // again, which returns while still working. The flag check above keeps a second
            // request from adding another connection.
            connect(sheet, &ApplySheet::phaseChanged, this, &VelmorApp::quit, Qt::QueuedConnection);
        }
        return;
    }
    if (sheet)
        sheet->closeForQuit();
    QApplication::quit();
}

void VelmorApp::refreshCommands()
{
    // For example, with staged changes but a scan running, Review Changes and Discard stay
    // disabled; export only needs items.
    const bool idleWithChanges = !m_store.pending().isEmpty() && !m_store.working();
    m_commands.exportCSV->setEnabled(!m_store.items().isEmpty());
    m_commands.reviewChanges->setEnabled(idleWithChanges);
    m_commands.discard->setEnabled(idleWithChanges);
}

void VelmorApp::retranslate()
{
    const Lang lang = m_store.lang();
    m_commands.settings->setText(ShellTexts::settingsCommand(lang));
    m_commands.quit->setText(loc(LKey::quitVelmor, lang));
    m_commands.rescan->setText(loc(LKey::rescan, lang));
    m_commands.exportCSV->setText(loc(LKey::exportCSV, lang));
    m_commands.sibeliusMode->setText(loc(LKey::sibeliusMode, lang));
    m_commands.enableAll->setText(loc(LKey::enableAll, lang));
    m_commands.reviewChanges->setText(loc(LKey::reviewChanges, lang) + QStringLiteral("…"));
    m_commands.discard->setText(loc(LKey::discard, lang));
    if (m_about) {
        // The close button is found by the object name showAbout gave it; the credits stay
        // English.
        if (auto *close = m_about->findChild<QPushButton *>(QStringLiteral("close")))
            close->setText(loc(LKey::close, lang));
    }
}

void VelmorApp::showAbout()
{
    if (!m_about) {
        // Its parent is the main window, which may still be null if no window has been shown yet.
        auto *dialog = new QDialog(m_main);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("About Velmor"));
        auto *layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(28, 24, 28, 18);
        layout->setSpacing(8);
        auto *icon = new AppIconView(AppIcons::application(), 64);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        auto *name = new Label(QStringLiteral("Velmor"), Theme::TextStyle::headline);
        name->setAlignment(Qt::AlignHCenter);
        layout->addWidget(name);
        const QString version = QCoreApplication::applicationVersion();
        // An empty application version shows as "dev".
        auto *versionLabel = new Label(version.isEmpty() ? QStringLiteral("dev") : version,
                                       Theme::TextStyle::callout);
        versionLabel->setAlignment(Qt::AlignHCenter);
        layout->addWidget(versionLabel);
        // The credits are English whatever the interface language.
        auto *credits = new Label(loc(LKey::aboutTagline, Lang::en));
        QFont font = credits->font();
        font.setPixelSize(11);
        credits->setFont(font);
        credits->setTone(Label::Tone::secondary);
        credits->setAlignment(Qt::AlignHCenter);
        credits->setWordWrap(true);
        layout->addWidget(credits);
        auto *buttons = new QDialogButtonBox(dialog);
        QPushButton *close = buttons->addButton(loc(LKey::close, m_store.lang()), QDialogButtonBox::RejectRole);
        close->setObjectName(QStringLiteral("close"));
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        layout->addWidget(buttons);
        dialog->setFixedWidth(300);
        addCommandsTo(dialog);
        m_about = dialog;
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

void VelmorApp::exportCSV()
{
    FileDialogs::Save request;
    request.proposedName = QStringLiteral("Velmor plugins - ") + HostName::forFileName(m_services.hostName())
                           + QStringLiteral(".csv");
    request.filter = QStringLiteral("CSV (*.csv)");
    request.defaultSuffix = QStringLiteral("csv");
    // The dialog runs on the calling thread; activateAgain then follows whether or not a path was
    // chosen.
    const std::optional<QString> path = m_services.dialogs->saveFile(m_main, request);
    activateAgain(m_main);
    if (!path)
        return;

    // The architectures already known, and the plug-ins still to probe; the probe works on copies only and
    // updates nothing but this export.
    LibraryCheck &check = m_services.libraryCheck ? *m_services.libraryCheck : LibraryCheck::shared();
    // A copy: the probe adds to it without changing what the check holds.
    ArchitectureMap archs = check.archs();
    const auto reader = m_services.readArchitectures;
    (void)QtConcurrent::run(&workPool(), [back = HandBackTo(this), archs = std::move(archs), items = m_store.items(), reader, stop = m_probeStop,
                             path = *path]() mutable {
        for (const PluginItem &item : std::as_const(items)) {
            if (stop->stopped())
                return; // quitting: the export is not written
            // A plug-in whose architectures are already known is not read again.
            if (archs.contains(item.id))
                continue;
            if (const std::optional<QString> bundle = diskPath(item)) {
                // A plug-in with no disk path, or one the reader cannot read, is left out of the
                // map.
                if (const std::optional<Architectures> found = reader(*bundle))
                    archs.insert(item.id, *found);
            }
        }
        // The map and path go back through back to finishCSV, which writes the file.
        back([archs = std::move(archs), path](VelmorApp &app) { app.finishCSV(archs, path); });
    });
}

void VelmorApp::finishCSV(const ArchitectureMap &archs, const QString &path)
{
    // The rows are the store's plug-ins as they are now.
    const QByteArray text = m_store.csv(archs).toUtf8();
    // The write is atomic: on failure the status carries the error reason and the path; on
    // success, the item count.
    if (const std::optional<AtomicFile::Failure> failure = AtomicFile::write(path, text))
        m_store.setStatus(LKey::msgExportErr, {StatusMessage::Reason{failure->error}, path}, true);
    else
        m_store.setStatus(LKey::msgExported, {qint64(m_store.items().size())}, false);
    // Emitted after both success and failure.
    emit csvExportFinished();
}

bool VelmorApp::waitForBackgroundWork(std::chrono::milliseconds limit)
{
    // One deadline covers both waits: with a 2000 ms limit and walks taking 1500 ms, the pool gets
    // the 500 ms left, or 0 if the walks used it all.
    const QDeadlineTimer deadline(limit);
    const bool walksDone = LibraryWalk::waitForWalks(deadline);
    // Walks are waited for first. Both waits run whatever the first returned, and the result is
    // true only if both finished.
    return workPool().waitForDone(int(std::max<qint64>(deadline.remainingTime(), 0)))
           && walksDone;
}

void VelmorApp::endProcess(int status)
{
    // std::_Exit runs no static destructors or atexit handlers and need not flush output, so
    // buffered output is flushed first.
    std::fflush(nullptr);
    std::_Exit(status);
}
