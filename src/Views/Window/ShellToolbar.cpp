#include "Views/Window/ShellToolbar.h"

#include "Model/Store/PluginStore.h"
#include "Model/Store/StoreSummary.h"
#include "Views/Kit/BusySpinner.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/GiveWayLayout.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rescan's place in the bar: the button with its text where the bar has room, its symbol alone (the text stays its
// tooltip and its name for screen readers) where the titles would otherwise be cut; the spinner while work runs.
// It asks for the room of the text whatever form it shows, so that it takes the text back once there is room.
class RescanSlot : public QStackedWidget {
public:
    RescanSlot(QToolButton *button, QWidget *parent) : QStackedWidget(parent), m_button(button)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // After a change of the button's text or font.
    void remeasure()
    {
        const Qt::ToolButtonStyle shown = m_button->toolButtonStyle();
        m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_full = m_button->sizeHint().width();
        m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_compact = m_button->sizeHint().width();
        m_button->setToolButtonStyle(shown);
        fitForm();
        updateGeometry();
    }

    QSize sizeHint() const override { return {m_full, QStackedWidget::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {m_compact, QStackedWidget::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QStackedWidget::resizeEvent(event);
        fitForm();
    }

private:
    void fitForm()
    {
        m_button->setToolButtonStyle(width() >= m_full ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }

    QToolButton *m_button;
    int m_full = 0;
    int m_compact = 0;
};

} // namespace

ShellToolbar::ShellToolbar(PluginStore &store, QWidget *parent)
    : QWidget(parent), m_store(store), m_title(new ElidedLabel({}, this)),
      m_subtitle(new ElidedLabel({}, this)), m_principal(new QHBoxLayout), m_primary(new QHBoxLayout),
      m_rescan(new QToolButton), m_spinner(new BusySpinner(16)),
      m_review(new QPushButton(this))
{
    m_rescanStack = new RescanSlot(m_rescan, this);
    m_title->setStyle(Theme::TextStyle::headline, QFont::Bold);
    m_subtitle->setStyle(Theme::TextStyle::callout);
    m_subtitle->setSecondary(true);
    // The titles' own widths count when the bar plans who gives way; elsewhere an elided label takes what it gets.
    for (ElidedLabel *label : {m_title, m_subtitle}) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);

    m_rescan->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_rescan->setAutoRaise(true);
    m_rescan->setIconSize(QSize(16, 16));
    connect(m_rescan, &QToolButton::clicked, this, [this] { m_store.scan(true); });
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_rescanStack->addWidget(m_rescan);
    m_rescanStack->addWidget(spinnerBox);

    m_review->setAutoDefault(false);
    connect(m_review, &QPushButton::clicked, this, [this] { m_store.setShowApply(true); });

    for (QHBoxLayout *group : {m_principal, m_primary}) {
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(8);
    }
    layOut(titles);

    connect(&m_store, &PluginStore::changed, this, &ShellToolbar::refresh);
    connect(&m_store, &PluginStore::langChanged, this, &ShellToolbar::retranslate);
    styleReviewButton();
    retranslate();
}

void ShellToolbar::layOut(QLayout *titles)
{
    // Short of room, the bar gives way in this order and never draws one item over another: the screen's centred
    // items take their compact form (a filter's segments become a drop-down), its trailing items shrink to their
    // minimum, Rescan shows its symbol alone; only then do the titles elide, which at the smallest window leaves
    // every language's titles and counts whole. Review Changes always keeps its size.
    auto *row = new GiveWayLayout(this);
    row->setContentsMargins(16, 8, 12, 9);
    row->setSpacing(10);
    row->addLayout(titles, 0, titlesFloor, GiveWayLayout::fills);
    m_row = row;
    m_titles = titles;
    row->addLayout(m_principal, 1, 0, GiveWayLayout::snaps);
    row->addLayout(m_primary, 2);
    row->addWidget(m_rescanStack, 3, -1, GiveWayLayout::snaps);
    row->addWidget(m_review);
}

void ShellToolbar::retranslate()
{
    const QString rescan = loc(LKey::rescan, m_store.lang());
    m_rescan->setText(PlainText::forMnemonic(rescan));
    m_rescan->setToolTip(PlainText::forToolTip(rescan));
    // Screen readers would otherwise read the tool tip's markup as its description.
    m_rescan->setAccessibleDescription(rescan);
    m_review->setText(PlainText::forMnemonic(loc(LKey::reviewChanges, m_store.lang())));
    static_cast<RescanSlot *>(m_rescanStack)->remeasure();
    refresh();
}

void ShellToolbar::styleReviewButton()
{
    Theme::makeProminent(m_review);
    m_rescan->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
}

void ShellToolbar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The Rescan glyph is tinted with the text colour of the palette in force.
    if (event->type() == QEvent::PaletteChange)
        m_rescan->setIcon(Symbols::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
}

void ShellToolbar::refresh()
{
    const bool working = m_store.working();
    const bool reviewable = !m_store.pending().isEmpty() && !working;
    // The keyboard never stays on a disabled button nor follows Rescan onto the spinner's page: it moves to the
    // screen's nearest control, and Rescan takes it back when the work is done.
    if (!reviewable)
        moveFocusOff({m_review});
    m_review->setEnabled(reviewable);
    if (working)
        m_rescanKeyboard.away({m_rescan});
    m_rescanStack->setCurrentIndex(working ? 1 : 0);
    m_rescan->setEnabled(!working);
    m_rescanKeyboard.back();
}

void ShellToolbar::setScreenItems(const Screen::ToolbarItems &items)
{
    // Taking a widget out of the bar hides it, and a hidden field loses the keyboard focus: the same items stay.
    if (sameItems(items))
        return;
    takeScreenItems();
    addScreenItems(m_principal, items.principal);
    addScreenItems(m_primary, items.primary);
    m_shownItems = items;
    // Tab follows the bar as it reads: the screen's items, then Rescan, then Review Changes. Widgets join the focus
    // chain in the order they are parented, which would put Review Changes first and the screen's items last.
    const QList<QWidget *> stops = tabStops();
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

QList<QWidget *> ShellToolbar::tabStops() const
{
    // An item may be a row of controls (Recompute beside its progress): its controls are the stops.
    QList<QWidget *> stops;
    for (const QPointer<QWidget> &item : m_screenItems) {
        if (!item)
            continue;
        for (QWidget *w = item; w; w = w->nextInFocusChain()) {
            if (w != item && !item->isAncestorOf(w))
                break;
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                stops.append(w);
        }
    }
    stops.append(m_rescan);
    stops.append(m_review);
    return stops;
}

bool ShellToolbar::sameItems(const Screen::ToolbarItems &items) const
{
    return items.principal == m_shownItems.principal && items.primary == m_shownItems.primary
           && std::all_of(m_screenItems.cbegin(), m_screenItems.cend(),
                          [](const QPointer<QWidget> &item) { return !item.isNull(); });
}

void ShellToolbar::takeScreenItems()
{
    for (const QPointer<QWidget> &old : m_screenItems) {
        if (old) {
            old->hide();
            old->setParent(nullptr);
        }
    }
    m_screenItems.clear();
    m_shownItems = {};
}

void ShellToolbar::addScreenItems(QHBoxLayout *group, const QList<QWidget *> &widgets)
{
    for (QWidget *widget : widgets) {
        group->addWidget(widget);
        widget->show();
        m_screenItems.append(widget);
    }
}

void ShellToolbar::setTitles(const QString &title, const QString &subtitle)
{
    if (m_title->text() == title && m_subtitle->text() == subtitle)
        return;
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    keepTitlesWhole();
    // Without a subtitle the title sits in the middle of the bar.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void ShellToolbar::keepTitlesWhole()
{
    // The titles keep their whole width until everything else has given way (a name longer than the titles' widest
    // still elides then). Cut after all, the title keeps its first word ("Wszystkie…" rather than "Wsz…") and
    // the subtitle its numbers (a count, the changes to apply).
    const QString text = m_title->text().simplified();
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString kept = space < 0 ? text : text.left(space) + QStringLiteral("…");
    const int firstWord = QFontMetrics(m_title->font()).horizontalAdvance(kept) + 1;
    const int whole = std::max(m_title->sizeHint().width(), m_subtitle->sizeHint().width()) + 1;
    m_row->setFloor(m_titles, std::max({titlesFloor, firstWord, whole, m_subtitle->minimumSizeHint().width()}));
}

QString ShellToolbar::title() const
{
    return m_title->text();
}

QString ShellToolbar::subtitle() const
{
    return m_subtitle->text();
}

void ShellToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::separator(palette()));
}

// --- ScreenHost -----------------------------------------------------------------------------------------------------

ScreenHost::ScreenHost(PluginStore &store, QWidget *parent)
    : QWidget(parent), m_store(store), m_toolbar(new ShellToolbar(store, this)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_toolbar);
    // The toolbar and the screen are one place for the keyboard: what goes away there leaves it there.
    markFocusScope(this);
    connect(&m_store, &PluginStore::changed, this, &ScreenHost::refreshChrome);
}

Screen *ScreenHost::setScreen(Screen *screen, std::function<std::optional<QString>()> shellTitle)
{
    Screen *kept = nullptr;
    if (m_screen) {
        m_toolbar->setScreenItems({});
        m_layout->removeWidget(m_screen);
        if (m_screen->keptBetweenVisits()) {
            kept = m_screen;
            disconnect(kept, nullptr, this, nullptr);
            kept->hide();
        } else {
            delete m_screen;
        }
    }
    m_screen = screen;
    m_shellTitle = std::move(shellTitle);
    if (screen) {
        screen->setParent(this);
        m_layout->addWidget(screen, 1);
        screen->show();
        connect(screen, &Screen::chromeChanged, this, [this] {
            if (m_screen) {
                m_toolbar->setScreenItems(m_screen->toolbarItems());
                orderTabs();
            }
            refreshChrome();
        });
        m_toolbar->setScreenItems(screen->toolbarItems());
        orderTabs();
    }
    refreshChrome();
    return kept;
}

void ScreenHost::orderTabs()
{
    // Tab reads the column top to bottom: the bar, then the screen. A widget joins the window's focus chain at its
    // end when it comes into the window, so the screen's items, put into the bar after the screen (or later, when the
    // screen has new ones), would come after the whole screen. The bar goes right after the last stop before the
    // column (the sidebar's list), which puts it before the screen wherever the screen stands.
    const QList<QWidget *> bar = m_toolbar->tabStops();
    QList<QWidget *> order;
    QWidget *from = m_screen ? static_cast<QWidget *>(m_screen) : m_toolbar;
    for (QWidget *w = from->previousInFocusChain(); w && w != from; w = w->previousInFocusChain()) {
        if (w != this && !isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            order.append(w);
            break;
        }
    }
    order += bar;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void ScreenHost::refreshChrome()
{
    std::optional<QString> title = m_screen ? m_screen->title() : std::nullopt;
    if (!title && m_shellTitle)
        title = m_shellTitle();
    std::optional<QString> subtitle = m_screen ? m_screen->subtitle() : std::nullopt;
    m_toolbar->setTitles(title.value_or(QString()), subtitle.value_or(statusLine(m_store)));
    emit chromeRefreshed();
}
