#include "Views/Window/ContentView.h"

#include "Model/Store/PluginStore.h"
#include "Views/Kit/AppStyle.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Theme.h"
#include "Views/Library/PluginTableRows.h"
#include "Views/Window/AppPreferences.h"
#include "Views/Window/ShellToolbar.h"
#include "Views/Window/Sidebar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QWindow>

namespace WindowPlacement {

QRect fitted(const QRect &frame, const QList<QRect> &screens, const QRect &primary, const QSize &minimum,
             const QMargins &margins)
{
    const QSize extra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QRect whole(frame.topLeft(), frame.size() + extra);
    QRect screen;
    qint64 most = 0;
    for (const QRect &candidate : screens) {
        const QRect common = candidate.intersected(whole);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            screen = candidate;
        }
    }
    const bool offEveryScreen = screen.isNull();
    if (offEveryScreen)
        screen = primary;
    if (screen.isEmpty())
        return QRect(frame.topLeft(), frame.size().expandedTo(minimum));
    const QSize size = frame.size().boundedTo(screen.size() - extra).expandedTo(minimum);
    const QSize outer = size + extra;
    const QPoint middle((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
    QPoint at = offEveryScreen ? screen.topLeft() + middle : frame.topLeft();
    // A window larger than the screen (its minimum) starts at the screen's corner.
    at.setX(std::max(screen.left(), std::min(at.x(), screen.left() + screen.width() - outer.width())));
    at.setY(std::max(screen.top(), std::min(at.y(), screen.top() + screen.height() - outer.height())));
    return QRect(at, size);
}

} // namespace WindowPlacement

MainWindow::MainWindow(PluginStore &store, AppPreferences &preferences, ScreenFactory screens,
                       NewModeSheetFactory newModeSheet, QWidget *parent)
    : QMainWindow(parent), m_store(store), m_preferences(preferences), m_screens(std::move(screens)),
      m_newModeSheetFactory(std::move(newModeSheet)), m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_sidebar(new Sidebar(store, m_splitter)), m_detail(new ScreenHost(store, m_splitter))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("main"));
    // The plug-in table's rows are made after each scan from now on, so that its first visit finds them made.
    PluginRowSource::of(store);
    setMinimumSize(minimumWindowSize);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({m_sidebar->preferredWidth(), idealWindowSize.width() - m_sidebar->preferredWidth()});
    m_splitter->setHandleWidth(1);
    setCentralWidget(m_splitter);
    resize(idealWindowSize);

    connect(m_sidebar, &Sidebar::paneChosen, this, [this](const std::optional<Pane> &pane) {
        m_selection = pane;
        showScreen();
    });
    connect(m_sidebar, &Sidebar::preferredWidthChanged, this, [this] {
        // A language with longer labels widens the list; the detail column gives way.
        const int total = m_splitter->width() - m_splitter->handleWidth();
        const int sidebar = m_sidebar->preferredWidth();
        m_splitter->setSizes({sidebar, std::max(0, total - sidebar)});
    });
    connect(m_sidebar, &Sidebar::newModeClicked, this, [this] { requestNewMode(std::nullopt); });
    // The window's title follows the screen's in the same pass, a mode renamed on its own screen included.
    connect(m_detail, &ScreenHost::chromeRefreshed, this, &MainWindow::refreshWindowTitle);
    // Quitting closes no window: its place is kept as it stands.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::keepPlace);
    showScreen();
}

void MainWindow::placeCentred()
{
    QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where)
        return;
    const QRect available = where->availableGeometry();
    const QSize size = idealWindowSize.boundedTo(available.size()).expandedTo(minimumWindowSize);
    resize(size);
    move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    m_normalPlace = QRect(pos(), size);
}

void MainWindow::restorePlace()
{
    QList<QRect> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    QScreen *primary = QGuiApplication::primaryScreen();
    restorePlace(screens, primary ? primary->availableGeometry() : QRect());
}

void MainWindow::restorePlace(const QList<QRect> &screens, const QRect &primary)
{
    const std::optional<AppPreferences::WindowFrame> kept = m_preferences.windowFrame();
    if (!kept || screens.isEmpty()) {
        placeCentred();
    } else {
        // The place is the frame's, as the window system moves windows; the size is the window's own.
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        const QRect place = WindowPlacement::fitted(kept->normal, screens, primary, minimumWindowSize, frame);
        resize(place.size());
        move(place.topLeft());
        m_normalPlace = place;
        m_fitFrame = frame.isNull();
        m_fitScreens = screens;
        m_fitPrimary = primary;
        if (kept->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    m_placeKept = true;
}

void MainWindow::keepPlace()
{
    m_keepPlacePass.settle();
    if (!m_placeKept || !isVisible() || isMinimized())
        return;
    const bool maximized = isMaximized() || isFullScreen();
    if (!maximized && m_fitFrame) {
        // The frame is on screen now: its title bar and borders count too.
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        if (!frame.isNull()) {
            m_fitFrame = false;
            const QRect place = WindowPlacement::fitted(QRect(pos(), size()), m_fitScreens, m_fitPrimary,
                                                        minimumWindowSize, frame);
            if (place.size() != size())
                resize(place.size());
            if (place.topLeft() != pos())
                move(place.topLeft());
        }
    }
    // A maximised window keeps the place it returns to. Kept as the frame's place with the window's own size, the
    // form restorePlace() puts it back in.
    if (!maximized)
        m_normalPlace = QRect(pos(), size());
    if (m_normalPlace.isEmpty())
        return;
    m_preferences.setWindowFrame({m_normalPlace, maximized});
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    m_keepPlacePass.request();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_keepPlacePass.request();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_keepPlacePass.request();
}

void MainWindow::setSelection(const std::optional<Pane> &pane)
{
    m_selection = pane;
    m_sidebar->selectPane(pane);
    showScreen();
}

void MainWindow::requestNewMode(const std::optional<HostApp> &app)
{
    m_newModeRequest = NewModeRequest{QUuid::createUuid(), app};
    if (m_newModeSheet)
        m_newModeSheet->close();
    if (!m_newModeSheetFactory)
        return;
    const QUuid id = m_newModeRequest->id;
    QDialog *sheet = m_newModeSheetFactory(
        m_store, app, [this](const PluginMode &mode) { setSelection(Pane::mode(mode.id)); }, this);
    if (!sheet)
        return;
    m_newModeSheet = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, id] {
        if (m_newModeRequest && m_newModeRequest->id == id)
            m_newModeRequest.reset();
    });
    returnFocusWhenClosed(sheet);
    sheet->open();
}

Screen *MainWindow::currentScreen() const { return m_detail->screen(); }

QString MainWindow::title() const { return m_detail->toolbar()->title(); }

QString MainWindow::subtitle() const { return m_detail->toolbar()->subtitle(); }

void MainWindow::showScreen()
{
    const Pane pane = m_selection.value_or(Pane::dashboard());
    Screen *screen = takeKeptScreen(pane);
    if (screen) {
        screen->startVisit();
    } else {
        ScreenCallbacks callbacks;
        callbacks.navigate = [this](const Pane &target) {
            // The screen that holds this function goes with the selection, and this closure with it: nothing of the
            // closure is read once the selection changed.
            MainWindow *const window = this;
            // A control of the screen that goes (a card's Open, a row's Show) had the keyboard: it goes along.
            QWidget *focused = window->focusWidget();
            const bool keyboardOnScreen = focused && window->m_detail->isAncestorOf(focused);
            window->setSelection(target);
            if (keyboardOnScreen)
                window->focusScreen();
        };
        callbacks.newMode = [this](const std::optional<HostApp> &app) { requestNewMode(app); };
        callbacks.dialogs = m_dialogs.get();
        if (pane.kind == Pane::Kind::mode)
            callbacks.modeDeleted = [this] { setSelection(Pane::dashboard()); };
        else
            callbacks.modeDeleted = [] {};
        screen = m_screens(m_store, pane, callbacks);
    }
    if (Screen *kept = m_detail->setScreen(screen, [this, pane] { return pane.shellTitle(m_store.lang()); })) {
        // One kept screen per pane: a second one (the pane chosen again while shown) replaces the first.
        delete takeKeptScreen(m_shownPane);
        m_keptScreens.append({m_shownPane, kept});
    }
    m_shownPane = pane;
    refreshWindowTitle();
}

void MainWindow::focusScreen(int passes)
{
    // The screen's controls are made and shown over the next passes; the keyboard waits for the first of them,
    // unless the person (or the screen) has put it somewhere meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, screen = QPointer<Screen>(currentScreen()), passes] {
            if (!screen || screen != currentScreen())
                return;
            if (QWidget *now = focusWidget(); now && now->isVisible())
                return;
            for (QWidget *w = screen->nextInFocusChain(); w && w != screen; w = w->nextInFocusChain()) {
                if (screen->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
                    && w->isVisible() && w->isEnabled()) {
                    w->setFocus(AppStyle::focusByMouse(this) ? Qt::MouseFocusReason : Qt::TabFocusReason);
                    return;
                }
            }
            if (passes > 1)
                focusScreen(passes - 1);
        },
        Qt::QueuedConnection);
}

Screen *MainWindow::takeKeptScreen(const Pane &pane)
{
    for (qsizetype i = 0; i < m_keptScreens.size(); ++i) {
        if (m_keptScreens[i].first == pane)
            return m_keptScreens.takeAt(i).second;
    }
    return nullptr;
}

void MainWindow::refreshWindowTitle()
{
    // Desktops outside macOS have no unified title bar: the screen's title leads the window's own.
    const QString shown = title();
    setWindowTitle(shown.isEmpty() ? QStringLiteral("Velmor") : shown + QStringLiteral(" — Velmor"));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Restoring a minimised window is a spontaneous show: no rescan then.
    if (event->spontaneous())
        return;
    AppAppearance::apply(m_preferences);
    raise();
    activateWindow();
    if (!std::exchange(m_rescanStarted, false))
        m_store.scan(true);
    emit shown();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    keepPlace();
    QMainWindow::closeEvent(event);
}
