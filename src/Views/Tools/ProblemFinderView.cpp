/*
 * The find-problem screen: a host card with a picker and the count of plug-ins under test, step 1
 * reporting what the host's scan log says, step 2 driving the halving search through
 * ProblemFinder, and a stop card. Store changes, finder changes and app-state changes all lead to
 * scheduleRefresh. refresh rebuilds both steps' content from scratch while keeping keyboard focus,
 * and FindProblem decides which state and buttons appear. The log is read on the work pool; a
 * generation counter keeps only the newest result, and a shared stop flag cancels reads at quit or
 * when the view is destroyed.
 */
#include "Views/Tools/ProblemFinderView.h"
#include "Platform/WorkPool.h"

#include "Model/Diagnostics/HostRecordReader.h"
#include "Model/Diagnostics/ProblemFinder.h"
#include "Model/Store/PluginStore.h"
#include "Platform/HandBack.h"
#include "Platform/Workspace.h"
#include "Views/Kit/Cards.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/Symbols.h"
#include "Views/Kit/SymbolView.h"
#include "Views/Tools/ProblemFinderModel.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Word wrap is on for every text made here, so long localized strings grow the card rather than
// clip.
Label *wrapped(const QString &text, Label::Tone tone = Label::Tone::primary,
               Theme::TextStyle style = Theme::TextStyle::body)
{
    auto *label = new Label(text, style);
    label->setWordWrap(true);
    label->setTone(tone);
    return label;
}

// An orange symbol and a text beside it: the screen's warnings.
QWidget *warning(const QString &text)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *symbol = new SymbolView(QStringLiteral("exclamationmark.circle"), 14);
    symbol->setTint(Theme::SystemColor::orange);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto *label = wrapped(text);
    label->setTint(Theme::SystemColor::orange);
    row->addWidget(label, 1);
    return box;
}

// The text goes through PlainText::forMnemonic, as for every button label on this screen.
// `prominent` marks the step's main action.
QPushButton *stepButton(const QString &text, bool prominent = false)
{
    auto *b = new QPushButton(PlainText::forMnemonic(text));
    if (prominent)
        Theme::makeProminent(b);
    return b;
}

// Margins are set only at top and bottom. rowIn relies on the layout made here being a
// QVBoxLayout.
QWidget *column(int spacing, int margin = 0)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, margin, 0, margin);
    layout->setSpacing(spacing);
    return box;
}

QHBoxLayout *rowIn(QWidget *parentColumn)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The static_cast is only valid for widgets made by column().
    static_cast<QVBoxLayout *>(parentColumn->layout())->addLayout(row);
    return row;
}

} // namespace

// Without an injected finder the shared one for the store's defaults is used. m_logStop is shared
// by the view and by every read it starts.
ProblemFinderView::ProblemFinderView(PluginStore &store, ProblemFinder *finder, QWidget *parent)
    : Screen(parent), m_store(store), m_finder(finder ? *finder : ProblemFinder::shared(store.services().defaults)),
      m_logStop(std::make_shared<MeasurementStop>()), m_page(new Page(this))
{
    // The reader captures the paths, the workspace pointer and the stop flag by value, and never
    // `this`, so it can run on the pool without touching the view.
    m_readLog = [paths = store.paths(), workspace = store.services().workspace,
                 stop = m_logStop](const HostApp &host, const QList<PluginItem> &items) {
        return ScanLog::forApp(paths, *workspace, host, items, stop.get());
    };
    // At quit the shared flag is raised, so reads still running are told to stop.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [stop = m_logStop] { stop->stop(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);

    // Host card.
    m_hostCard = new CardSection;
    auto *pickRow = new CardRow;
    m_wontOpen = new Label;
    m_picker = new QComboBox;
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_picker->setIconSize({16, 16});
    // The label's mnemonic moves focus to the picker.
    m_wontOpen->setBuddy(m_picker);
    pickRow->row()->addWidget(m_wontOpen);
    pickRow->row()->addStretch(1);
    pickRow->row()->addWidget(m_picker);
    m_hostCard->addRow(pickRow);
    m_loadsDivider = new RowDivider;
    m_loadsValue = new Label;
    m_loadsValue->setTone(Label::Tone::secondary);
    // The row starts with no title; refresh sets it in the current language.
    m_loadsRow = new ValueRow(QString(), m_loadsValue);
    m_hostCard->addRow(m_loadsDivider);
    m_hostCard->addRow(m_loadsRow);
    m_page->addWidget(m_hostCard);

    // Both step sections start empty, and refresh puts their content in through replaceContent.
    m_step1 = new CardSection;
    m_page->addWidget(m_step1);
    m_step2 = new CardSection;
    m_page->addWidget(m_step2);

    m_stopCard = new CardSection;
    auto *stopRow = new CardRow;
    m_stopButton = new QPushButton;
    {
        // The destructive look: the action's text in red.
        QPalette p = m_stopButton->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            p.setColor(group, QPalette::ButtonText, Theme::color(Theme::SystemColor::red));
        m_stopButton->setPalette(p);
    }
    stopRow->row()->addWidget(m_stopButton);
    stopRow->row()->addStretch(1);
    m_stopCard->addRow(stopRow);
    m_page->addWidget(m_stopCard);
    // false restores every plug-in, whereas the found state's "keep off" passes true.
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_finder.finish(false, m_store); });

    // activated fires only on a user's choice, not on the setCurrentIndex calls in refresh, so
    // those never reach pick.
    connect(m_picker, &QComboBox::activated, this, &ProblemFinderView::pick);
    connect(&m_store, &PluginStore::changed, this, &ProblemFinderView::scheduleRefresh);
    connect(&m_store, &PluginStore::itemsChanged, this, &ProblemFinderView::itemsArrived);
    connect(&m_finder, &ProblemFinder::sessionChanged, this, &ProblemFinderView::scheduleRefresh);
    // Whether the host runs is asked at each refresh; coming back from it is when that usually changes.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ProblemFinderView::scheduleRefresh);
    // The first refresh fills every text before the screen is first shown.
    refresh();
}

ProblemFinderView::~ProblemFinderView()
{
    // A read still running has nobody to hand its result to.
    m_logStop->stop();
}

std::optional<HostApp> ProblemFinderView::app() const
{
    return FindProblem::hostUnderTest(*m_store.services().workspace, m_hosts, m_finder.session(), m_appID);
}

void ProblemFinderView::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    // Spontaneous shows, such as the window being restored by the system, change nothing. Only a
    // show by the application re-reads the hosts.
    if (event->spontaneous())
        return;
    const Workspace &workspace = *m_store.services().workspace;
    // Installed hosts are read again on each show. The pick is then kept or re-chosen, the picker
    // refilled and the log read afresh, and a search whose restore is already on disk is closed.
    m_hosts = HostApp::installedForFormats(workspace);
    m_appID = FindProblem::pickOnAppear(workspace, m_hosts, m_finder.session(), m_appID);
    fillPicker();
    readLog(true);
    m_finder.closeIfRestored(m_store.items());
    scheduleRefresh();
}

void ProblemFinderView::fillPicker()
{
    // Row i of the picker is m_hosts[i]; pick depends on that one-to-one order.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    for (const HostApp &host : std::as_const(m_hosts))
        m_picker->addItem(AppIcons::forFile(host.url), PlainText::forMnemonic(host.name), host.id);
}

void ProblemFinderView::pick(int index)
{
    // An out-of-range index, including -1, is ignored. Choosing the host already picked neither
    // re-reads nor refreshes.
    if (index < 0 || index >= m_hosts.size())
        return;
    const QString id = m_hosts.at(index).id;
    if (m_appID == id)
        return;
    m_appID = id;
    // The old log belongs to another host, so it is dropped at once.
    readLog(true);
    scheduleRefresh();
}

void ProblemFinderView::itemsArrived()
{
    // The new list, as published now.
    m_finder.closeIfRestored(m_store.items());
    // The host is the same, so the previous log stays on screen until the new read replaces it.
    readLog(false);
}

void ProblemFinderView::readLog(bool forgetOld)
{
    // The generation goes up before any check, so a read already running turns stale even when no
    // new one starts because there is no host.
    const quint64 generation = ++m_logGeneration;
    const std::optional<HostApp> host = app();
    // forgetOld true clears what step 1 shows right away. With false the previous result stays
    // until the new one arrives.
    if (!host || forgetOld) {
        m_log.reset();
        scheduleRefresh();
    }
    if (!host)
        return;
    // Some readers look at every Audio Unit's bundle; on a large library that is too slow for the main thread. Only
    // the newest read is taken: a later host choice or plug-in list makes older results stale.
    workPool().start(
        [back = HandBackTo(this), generation, reader = m_readLog, app = *host, items = m_store.items()] {
            std::optional<ScanLogResult> result = reader(app, items);
            back([generation, result = std::move(result)](ProblemFinderView &view) {
                // Example: picking host A starts generation 5 and host B then starts 6. A's result
                // arrives carrying 5, which is no longer 6, and is dropped.
                if (view.m_logGeneration != generation)
                    return;
                view.m_log = result;
                view.scheduleRefresh();
            });
        });
}

void ProblemFinderView::replaceContent(QWidget *&holder, CardSection *section, QWidget *content)
{
    // The old row is hidden now so it leaves the card at once. It is deleted later, once control
    // is back in the event loop.
    if (holder) {
        holder->hide();
        holder->deleteLater();
    }
    auto *row = new CardRow;
    row->row()->addWidget(content, 1);
    holder = row;
    section->addRow(row);
}

void ProblemFinderView::refresh()
{
    m_refreshPass.settle();
    ++m_refreshCount;
    const FocusKeeper keepFocus(this);
    // The steps' content is made anew and the stop card may go: the keyboard on them rests on the screen until the
    // keeper puts it on the same control made anew, or on the nearest one of the new state. Hidden under it, a
    // control would hand the keyboard to the next one in the window, the sidebar's.
    if (QWidget *focused = window()->focusWidget()) {
        for (QWidget *going : {m_step1Content, m_step2Content, static_cast<QWidget *>(m_stopCard)}) {
            if (going && going->isAncestorOf(focused))
                setFocus(Qt::OtherFocusReason);
        }
    }
    const Lang lang = m_store.lang();
    const std::optional<BisectSession> &session = m_finder.session();
    const std::optional<HostApp> host = app();

    // Host card.
    m_wontOpen->setText(loc(LKey::appWontOpen, lang));
    m_picker->setToolTip(loc(LKey::appWontOpen, lang));
    // Named by its label, not by the app it shows now; the app is its value.
    m_picker->setAccessibleName(loc(LKey::appWontOpen, lang));
    {
        const QSignalBlocker blocker(m_picker);
        int index = -1;
        // With a search the picker shows the search's host, which was found by canonical name and
        // may differ in id from the last pick. Without one it shows the user's pick.
        const QString shown = session ? (host ? host->id : QString()) : m_appID.value_or(QString());
        // There is no break, so with duplicate ids the last row wins.
        for (int i = 0; i < m_hosts.size(); ++i) {
            if (m_hosts.at(i).id == shown)
                index = i;
        }
        if (session && index < 0 && !m_hosts.isEmpty())
            index = 0; // the search's host is gone: the disabled picker shows the first host
        // An index of -1 leaves the picker showing nothing when, without a search, the pick is not
        // installed.
        m_picker->setCurrentIndex(index);
    }
    // Locking the picker during a search matches hostUnderTest, which ignores the pick while a
    // session exists.
    m_picker->setEnabled(!session);
    m_loadsDivider->setVisible(host.has_value());
    m_loadsRow->setVisible(host.has_value());
    if (host) {
        // During a search the count is the session's fixed candidate list. Otherwise it is the
        // current candidates among the store's items.
        const qsizetype count
            = session ? session->candidates.size() : ProblemFinder::candidates(*host, m_store.items()).size();
        m_loadsRow->label()->setText(loc(LKey::pluginsItLoads, lang));
        m_loadsValue->setText(FindProblem::pluginsItLoads(count, host->formats));
    }

    m_step1->setTitle(loc(LKey::step1, lang));
    replaceContent(m_step1Content, m_step1, buildStep1());
    m_step2->setTitle(loc(LKey::step2, lang));
    m_step2->setFooter(loc(LKey::licenceNote, lang));
    replaceContent(m_step2Content, m_step2, buildStep2());

    m_stopCard->setVisible(FindProblem::showsStopCard(session));
    m_stopButton->setText(PlainText::forMnemonic(loc(LKey::stopRestore, lang)));
    // Stopping is refused while a scan or an apply runs.
    m_stopButton->setEnabled(!m_store.working());
    // Tab reads the steps top to bottom: their content, made after the stop card, would otherwise come after it.
    orderTabsAsLaidOut(this);
}

QWidget *ProblemFinderView::buildStep1()
{
    const Lang lang = m_store.lang();
    // m_log is empty before a first read finishes, right after a read that forgets, without a
    // host, or when the reader returned nothing.
    if (!m_log) {
        auto *box = new QWidget;
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto *symbol = new SymbolView(QStringLiteral("doc.text.magnifyingglass"), 14);
        symbol->setTone(SymbolView::Tone::secondary);
        row->addWidget(symbol, 0, Qt::AlignTop);
        row->addWidget(wrapped(loc(LKey::logNone, lang), Label::Tone::secondary), 1);
        box->setObjectName(QStringLiteral("logNone"));
        return box;
    }
    const ScanLogResult &log = *m_log;
    const std::optional<HostApp> host = app();
    auto *box = new QWidget;
    // Each state gets its own object name so it can be found by name.
    box->setObjectName(log.stuck ? QStringLiteral("logStuck") : QStringLiteral("logClean"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *symbol = new SymbolView(log.stuck ? QStringLiteral("exclamationmark.triangle.fill")
                                            : QStringLiteral("checkmark.circle.fill"),
                                  Theme::pixelSize(Theme::TextStyle::title3) + 4);
    symbol->setTint(log.stuck ? Theme::SystemColor::orange : Theme::SystemColor::green);
    row->addWidget(symbol, 0, Qt::AlignTop);
    QWidget *texts = column(6);
    auto *textsLayout = static_cast<QVBoxLayout *>(texts->layout());
    textsLayout->addWidget(wrapped(FindProblem::logText(log, lang, QLocale::system())));
    if (log.stuck) {
        // The turn-off button appears only when the stuck name matches an enabled plug-in of one
        // of the host's formats.
        if (const std::optional<PluginItem> item = FindProblem::suspect(m_store.items(), *log.stuck, host)) {
            QPushButton *turnOff = stepButton(locf(LKey::turnOffSuspect, lang, {*log.stuck}));
            turnOff->setObjectName(QStringLiteral("turnOffSuspect"));
            // The button is off during a search and while the store is busy.
            turnOff->setEnabled(!m_finder.session() && !m_store.working());
            connect(turnOff, &QPushButton::clicked, this, [this, item = *item] {
                // The plug-in is marked as desired off and the store is asked to show its apply
                // control; nothing is applied from here.
                m_store.setDesired(item, false);
                m_store.setShowApply(true);
            });
            auto *buttonRow = new QHBoxLayout;
            buttonRow->addWidget(turnOff);
            buttonRow->addStretch(1);
            textsLayout->addLayout(buttonRow);
        }
    }
    if (!log.blocked.isEmpty()) {
        // If there is no host, an empty string takes the host name's place in the text.
        auto *blocked = wrapped(locf(LKey::logBlocked, lang,
                                     {host ? host->name : QString(),
                                      FindProblem::blockedNames(m_store.items(), log.blocked)}),
                                Label::Tone::secondary);
        blocked->setObjectName(QStringLiteral("logBlocked"));
        textsLayout->addWidget(blocked);
    }
    row->addWidget(texts, 1);
    return box;
}

QWidget *ProblemFinderView::buildStep2()
{
    const Lang lang = m_store.lang();
    const std::optional<BisectSession> &session = m_finder.session();
    const std::optional<HostApp> host = app();
    const FindProblem::Step2 state = FindProblem::step2State(session, host.has_value());

    // Only one of count and applied is ever computed: count without a session, applied with one.
    // The other keeps its default, so Start stays off during a search and the answers stay off
    // without one.
    FindProblem::Step2Inputs in;
    in.working = m_store.working();
    in.pendingEmpty = m_store.pending().isEmpty();
    if (host) {
        // Whether the host is running is checked against its exact id, not its canonical name.
        in.running = m_store.services().workspace->runningBundleIdentifiers().contains(host->id);
        if (!session)
            in.count = std::count_if(m_store.items().cbegin(), m_store.items().cend(),
                                     [&](const PluginItem &item) { return ProblemFinder::isCandidate(*host, item); });
        else
            in.applied = FindProblem::isApplied(m_finder.isApplied(m_store.items()), in.pendingEmpty);
    }
    const FindProblem::Step2Enabled enabled = FindProblem::step2Enabled(in);

    QWidget *box = column(10, 4);
    box->setObjectName(QStringLiteral("step2"));
    auto *layout = static_cast<QVBoxLayout *>(box->layout());
    switch (state) {
    case FindProblem::Step2::nothing:
        box->setObjectName(QStringLiteral("step2Nothing"));
        break;
    case FindProblem::Step2::ready: {
        box->setObjectName(QStringLiteral("step2Ready"));
        QHBoxLayout *row = rowIn(box);
        // With no candidates the text changes and Start is still shown, but disabled.
        row->addWidget(wrapped(loc(in.count > 0 ? LKey::fpIntro : LKey::noSuspects, lang), Label::Tone::secondary),
                       1);
        row->addSpacing(12);
        QPushButton *start = stepButton(loc(LKey::startHalving, lang), true);
        start->setObjectName(QStringLiteral("startHalving"));
        start->setEnabled(enabled.start);
        connect(start, &QPushButton::clicked, this, [this, host = *host] { m_finder.start(host, m_store); });
        row->addWidget(start, 0, Qt::AlignVCenter);
        break;
    }
    case FindProblem::Step2::round: {
        box->setObjectName(QStringLiteral("step2Round"));
        QHBoxLayout *header = rowIn(box);
        header->addWidget(new Label(locf(LKey::roundOf, lang, {session->round, session->totalRounds}),
                                    Theme::TextStyle::headline));
        header->addStretch(1);
        auto *left = new Label(locf(LKey::suspectsLeft, lang, {qint64(session->suspects.size())}));
        left->setTone(Label::Tone::secondary);
        header->addWidget(left);
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("roundProgress"));
        progress->setTextVisible(false);
        progress->setMaximumHeight(8);
        // The maximum is clamped to at least 1, because a 0-to-0 range makes QProgressBar show a
        // busy indicator. Example: round 3 of 5 gives value 2 of 5, counting finished rounds.
        progress->setRange(0, int(session->totalRounds < 1 ? 1 : session->totalRounds));
        progress->setValue(int(session->round - 1));
        layout->addWidget(progress);
        layout->addWidget(wrapped(locf(LKey::roundInstr, lang, {qint64(m_finder.offNow().size()), host->name}),
                                  Label::Tone::secondary));
        // Until the round is on disk, a warning and a review button, which stages the round, come
        // before the answers.
        if (!in.applied) {
            QHBoxLayout *applyRow = rowIn(box);
            applyRow->addWidget(warning(loc(LKey::applyRoundFirst, lang)), 1);
            QPushButton *review = stepButton(loc(LKey::reviewChanges, lang));
            review->setObjectName(QStringLiteral("reviewChanges"));
            review->setEnabled(enabled.actions);
            connect(review, &QPushButton::clicked, this, [this] { m_finder.stageRound(m_store); });
            applyRow->addWidget(review, 0, Qt::AlignVCenter);
        }
        if (in.running) {
            QWidget *quit = warning(locf(LKey::quitFirst, lang, {host->name}));
            quit->setObjectName(QStringLiteral("quitFirst"));
            layout->addWidget(quit);
        }
        QHBoxLayout *answers = rowIn(box);
        QPushButton *open = stepButton(locf(LKey::openApp, lang, {host->name}));
        open->setObjectName(QStringLiteral("openApp"));
        open->setIcon(Symbols::icon(QStringLiteral("arrow.up.forward.app"), QPalette::ButtonText));
        open->setEnabled(enabled.open);
        connect(open, &QPushButton::clicked, this,
                [this, url = host->url] { m_store.services().workspace->openApplication(url); });
        answers->addWidget(open);
        answers->addStretch(1);
        // The answers run "not sure", "stuck", "fine", and only "fine" is prominent.
        const std::pair<LKey, ProblemFinder::Answer> choices[] = {
            {LKey::notSure, ProblemFinder::Answer::unsure},
            {LKey::gotStuck, ProblemFinder::Answer::stuck},
            {LKey::openedFine, ProblemFinder::Answer::fine}};
        for (const auto &[key, answer] : choices) {
            QPushButton *b = stepButton(loc(key, lang), answer == ProblemFinder::Answer::fine);
            // Each answer button's object name carries the enum's integer value.
            b->setObjectName(QStringLiteral("answer%1").arg(int(answer)));
            b->setEnabled(enabled.answers);
            connect(b, &QPushButton::clicked, this, [this, answer] { m_finder.answer(answer, m_store); });
            answers->addWidget(b);
        }
        break;
    }
    case FindProblem::Step2::found: {
        box->setObjectName(QStringLiteral("step2Found"));
        layout->setSpacing(8);
        // If the found plug-in is no longer among the items, its id is shown instead of a name.
        auto *title = wrapped(locf(LKey::foundTitle, lang, {FindProblem::pluginName(m_store.items(), *session->foundID)}),
                              Label::Tone::primary, Theme::TextStyle::headline);
        title->setObjectName(QStringLiteral("foundTitle"));
        layout->addWidget(title);
        layout->addWidget(wrapped(locf(LKey::foundDesc, lang, {host->name}), Label::Tone::secondary));
        QHBoxLayout *row = rowIn(box);
        QPushButton *copy = stepButton(loc(LKey::copyReport, lang));
        copy->setObjectName(QStringLiteral("copyReport"));
        // Every item carrying the found id goes into the report, so it may contain several.
        connect(copy, &QPushButton::clicked, this, [this, host = *host, foundID = *session->foundID] {
            QList<PluginItem> found;
            for (const PluginItem &item : m_store.items()) {
                if (item.id == foundID)
                    found.append(item);
            }
            m_store.copySupportReport(found, host, FindProblem::supportNote(host.name));
        });
        QPushButton *stop = stepButton(loc(LKey::stopRestore, lang));
        stop->setObjectName(QStringLiteral("stopRestoreFound"));
        connect(stop, &QPushButton::clicked, this, [this] { m_finder.finish(false, m_store); });
        QPushButton *keep = stepButton(loc(LKey::keepOffRestore, lang), true);
        keep->setObjectName(QStringLiteral("keepOffRestore"));
        connect(keep, &QPushButton::clicked, this, [this] { m_finder.finish(true, m_store); });
        // All three buttons follow `actions` alone: they are off only while a scan or an apply
        // runs.
        for (QPushButton *b : {copy, stop, keep})
            b->setEnabled(enabled.actions);
        row->addWidget(copy);
        row->addStretch(1);
        row->addWidget(stop);
        row->addWidget(keep);
        break;
    }
    case FindProblem::Step2::restoring: {
        box->setObjectName(QStringLiteral("step2Restoring"));
        QHBoxLayout *row = rowIn(box);
        row->addWidget(warning(loc(LKey::applyRestoreFirst, lang)), 1);
        // As in a round, the review button calls stageRound; here it stages the restore that must
        // be applied before the search can close.
        QPushButton *review = stepButton(loc(LKey::reviewChanges, lang));
        review->setObjectName(QStringLiteral("reviewChanges"));
        review->setEnabled(enabled.actions);
        connect(review, &QPushButton::clicked, this, [this] { m_finder.stageRound(m_store); });
        row->addWidget(review, 0, Qt::AlignVCenter);
        break;
    }
    }
    return box;
}
