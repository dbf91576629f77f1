#include "Views/Window/MenuBarMenu.h"

#include "Model/Store/PluginStore.h"
#include "Model/Store/StoreSummary.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

MenuBarMenu::MenuBarMenu(PluginStore &store, Actions actions, QObject *parent)
    : QObject(parent), m_store(store), m_actions(std::move(actions)), m_menu(new QMenu)
{
    connect(&m_store, &PluginStore::changed, this, [this] { m_rebuildPass.request(); });
    rebuild();
}

MenuBarMenu::~MenuBarMenu() { delete m_menu; }

QAction *MenuBarMenu::addSetup(const QString &title, bool active, std::function<void()> stage)
{
    // A check mark rather than a drawn symbol: tray menus are often drawn by the desktop, which knows check marks.
    QAction *action = m_menu->addAction(PlainText::forMnemonic(title));
    action->setCheckable(true);
    action->setChecked(active);
    action->setEnabled(!active && !m_store.working());
    connect(action, &QAction::triggered, this, [this, stage = std::move(stage)] {
        if (m_actions.chooseSetup)
            m_actions.chooseSetup(stage);
    });
    return action;
}

void MenuBarMenu::rebuild()
{
    m_rebuildPass.settle();
    const Lang lang = m_store.lang();
    m_menu->clear();
    QAction *state = m_menu->addAction(PlainText::forMnemonic(stateTitle(m_store)));
    state->setEnabled(false);
    m_menu->addSeparator();

    PluginStore *store = &m_store;
    addSetup(loc(LKey::turnAllOn, lang), m_store.allOn(), [store] { store->stageEnableAll(); });
    // The Sibelius mark follows the staged state; the others the state on disk.
    const bool sibelius = m_store.sibeliusHolds();
    addSetup(QStringLiteral("Sibelius"), sibelius, [store] { store->stageSibeliusMode(); });
    for (const PluginMode &mode : m_store.modes())
        addSetup(mode.name, m_store.isActive(mode), [store, mode] { store->stageMode(mode); });
    m_menu->addSeparator();

    QAction *open = m_menu->addAction(loc(LKey::openVelmor, lang));
    connect(open, &QAction::triggered, this, [this] {
        if (m_actions.openMain)
            m_actions.openMain();
    });
    QAction *quit = m_menu->addAction(loc(LKey::quitVelmor, lang));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
}

namespace {

// The switch symbol on a brand-coloured rounded square, legible on light and dark panels alike.
QIcon trayImage()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const qreal inset = size / 16.0;
        path.addRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), size * 0.22, size * 0.22);
        painter.fillPath(path, Theme::brandViolet());
        const qreal pad = size * 0.2;
        Symbols::paint(painter, QStringLiteral("switch.2"), QRectF(pad, pad, size - 2 * pad, size - 2 * pad),
                       Qt::white);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TrayIcon::TrayIcon(PluginStore &store, MenuBarMenu::Actions actions, QObject *parent)
    : QObject(parent), m_menu(new MenuBarMenu(store, std::move(actions), this)), m_icon(new QSystemTrayIcon(this))
{
    m_icon->setIcon(trayImage());
    m_icon->setToolTip(QStringLiteral("Velmor"));
    m_icon->setContextMenu(m_menu->menu());
    // A click on the icon opens the menu, as a click on a menu-bar item does.
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->menu()->popup(m_icon->geometry().bottomLeft());
    });
    m_icon->show();
}

TrayIcon::~TrayIcon()
{
    // The menu belongs to the MenuBarMenu; the icon must let go of it first.
    m_icon->setContextMenu(nullptr);
}

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }
