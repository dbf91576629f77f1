#include "Views/Home/HomeView.h"

#include "Model/Store/PluginStore.h"
#include "Platform/Clock.h"
#include "Platform/ReferenceDate.h"
#include "Platform/Workspace.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// A titled section of the page: its header above a grid of cards.
QWidget *section(const QString &title, const QString &subtitle, CardGrid *grid)
{
    auto *widget = new QWidget;
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new SectionHeader(title, subtitle));
    column->addWidget(grid);
    return widget;
}

} // namespace

HomeView::HomeView(PluginStore &store, Navigate onNavigate, NewMode onNewMode, QWidget *parent)
    : Screen(parent), m_store(store), m_onNavigate(std::move(onNavigate)), m_onNewMode(std::move(onNewMode)),
      m_page(new Page(this, 28, 28))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    // Every published change of the store may change a figure. The store tells once per pass of the event loop, and
    // the page follows in that pass, so that no frame shows the toolbar and the page at odds (a scan done above, a
    // page still scanning below). Until the library's first scan has published, the page says that it is scanning,
    // whatever the scan takes.
    connect(&m_store, &PluginStore::changed, this, &HomeView::rebuild);
    // Built in the next pass, not here: the first show looks up the hosts in this pass, and building before that
    // would build the page twice before it is ever painted.
    scheduleRebuild();
}

void HomeView::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    if (event->spontaneous())
        return;
    // The installed hosts are looked up each time the dashboard is shown, not while it stays on screen.
    m_hosts = HostApp::installed(*m_store.services().workspace);
    scheduleRebuild();
}

QWidget *HomeView::cardIcon(const HomeCard &card) const
{
    const Workspace &workspace = *m_store.services().workspace;
    switch (card.kind) {
    case HomeCard::Kind::sibelius: return sibeliusIcon(34, workspace);
    case HomeCard::Kind::allOn: return new SymbolTile(QStringLiteral("power"), Theme::SystemColor::green, 34);
    case HomeCard::Kind::mode: return modeIcon(*card.mode, 34, workspace);
    case HomeCard::Kind::suggestion: return new AppIconView(AppIcons::forFile(card.host->url), 34);
    }
    return nullptr;
}

void HomeView::rebuild()
{
    // A store change in between brings the page up to date: the rebuild asked for then is not needed any more.
    m_rebuildPass.settle();
    ++m_rebuildCount;
    const QDateTime now = ReferenceDate::toDateTime(m_store.services().clock->now());
    HomeModel model = HomeModel::build(m_store, m_hosts, now);
    // Most changes of the store leave the page as it is (a message, a staged change undone, the first scan's
    // result when the page was built after it came in): the widgets stay, with their focus, layout and paint.
    if (m_pageBuildCount > 0 && model == m_model)
        return;
    ++m_pageBuildCount;
    m_model = std::move(model);
    const FocusKeeper keepFocus(this);
    if (m_model.scanning)
        m_page->setSections({header()});
    else
        m_page->setSections({header(), modesSection(), librarySection()});
}

QWidget *HomeView::header() const
{
    // The program's icon, the state title and how many plug-ins are on; while the first scan runs, only that it
    // is scanning.
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(16);
    const QIcon appIcon = qApp->windowIcon().isNull() ? AppIcons::application() : qApp->windowIcon();
    headerRow->addWidget(new AppIconView(appIcon, 64), 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *title = new Label(m_model.stateTitle, Theme::TextStyle::largeTitle);
    title->setStyle(Theme::TextStyle::largeTitle, QFont::Bold);
    title->setWordWrap(true);
    title->setObjectName(QStringLiteral("stateTitle"));
    titles->addWidget(title);
    if (!m_model.scanning) {
        auto *status = new Label(m_model.status, Theme::TextStyle::body);
        status->setTone(Label::Tone::secondary);
        status->setWordWrap(true);
        status->setObjectName(QStringLiteral("homeStatus"));
        titles->addWidget(status);
    }
    headerRow->addLayout(titles, 1);
    return header;
}

QWidget *HomeView::modesSection()
{
    auto *modeGrid = new CardGrid(210, 12);
    for (const HomeCard &card : std::as_const(m_model.cards)) {
        ModeCard::Fields fields;
        static_cast<ModeCardContent &>(fields) = card;
        fields.icon = cardIcon(card);
        PluginStore *store = &m_store;
        switch (card.kind) {
        case HomeCard::Kind::sibelius:
            fields.onPrimary = [store] {
                store->stageSibeliusMode();
                store->setShowApply(true);
            };
            fields.onOpen = [this] { m_onNavigate(Pane::sibelius()); };
            break;
        case HomeCard::Kind::allOn:
            fields.onPrimary = [store] {
                store->stageEnableAll();
                store->setShowApply(true);
            };
            fields.onOpen = [this] { m_onNavigate(Pane::allOn()); };
            break;
        case HomeCard::Kind::mode: {
            const PluginMode mode = *card.mode;
            fields.onPrimary = [store, mode] {
                store->stageMode(mode);
                store->setShowApply(true);
            };
            fields.onOpen = [this, id = mode.id] { m_onNavigate(Pane::mode(id)); };
            break;
        }
        case HomeCard::Kind::suggestion: {
            const HostApp host = *card.host;
            fields.onPrimary = [this, host] { m_onNewMode(host); };
            fields.onOpen = [this, host] { m_onNewMode(host); };
            break;
        }
        }
        modeGrid->addCard(new ModeCard(std::move(fields)));
    }
    modeGrid->addCard(new NewModeCard(m_model.newModeTitle, m_model.newModeHint,
                                      [this] { m_onNewMode(std::nullopt); }));
    return section(m_model.modesTitle, m_model.modesSub, modeGrid);
}

QWidget *HomeView::librarySection()
{
    auto *rowGrid = new CardGrid(380, 12);
    for (const HomeRow &row : std::as_const(m_model.rows)) {
        const Pane target = row.target;
        auto *rec = new RecRow(new SymbolTile(row.symbol, row.color, 30), row.title, row.detail, row.value,
                               row.action, [this, target] { m_onNavigate(target); });
        rowGrid->addCard(new Card(rec));
    }
    return section(m_model.libraryTitle, m_model.librarySub, rowGrid);
}
