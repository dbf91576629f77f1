/*
 * Builds the apply sheet from three boxes (confirm, progress, done) plus a quit note, and on each
 * rebuild() shows only what the current phase needs. Control goes from Apply now into the store's
 * applyPending() and comes back through the store's changed signal to observeStore(). When the
 * store goes from busy to idle during the working phase, endOfApply() either schedules a host to
 * open or shows the outcome. Each button and close path ends in closeSheet(), which clears the
 * store's showApply request. ApplySheetPresenter opens at most one sheet over the window per
 * request and deletes each one after it finishes.
 */
#include "Views/Window/ApplySheet.h"

#include "Model/Store/PluginStore.h"
#include "Platform/Workspace.h"
#include "Views/Kit/BusySpinner.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/ShellTexts.h"
#include "Views/Kit/SymbolView.h"
#include "Views/Kit/Theme.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// A tint colours the 16 px symbol; without one it takes the secondary tone, as the disable row
// does.
QWidget *countRow(const QString &symbol, std::optional<Theme::SystemColor> tint, Label *text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *icon = new SymbolView(symbol, 16, row);
    if (tint)
        icon->setTint(tint);
    else
        icon->setTone(SymbolView::Tone::secondary);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

// Auto-default is off so Enter goes to the phase's one default button, not to whichever plain
// button last had focus.
QPushButton *plainButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// m_seenBusy starts from the store's real state, so the first observeStore() compares against what
// the store was actually doing when the sheet opened.
ApplySheet::ApplySheet(PluginStore &store, QWidget *parent, Delays delays)
    : QDialog(parent), m_store(store), m_delays(delays), m_seenBusy(store.applying() || store.working())
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Velmor"));
    setFixedWidth(440);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_headerIcon = new SymbolView(QStringLiteral("questionmark.circle"), 20, this);
    m_headerTitle = new Label({}, Theme::TextStyle::headline, this);
    m_headerTitle->setWordWrap(true);
    header->addWidget(m_headerIcon, 0, Qt::AlignVCenter);
    header->addWidget(m_headerTitle, 1, Qt::AlignVCenter);
    column->addLayout(header);

    // Confirm: the two counts, then Discard, Cancel and Apply now.
    m_confirmBox = new QWidget(this);
    auto *confirm = new QVBoxLayout(m_confirmBox);
    confirm->setContentsMargins(0, 0, 0, 0);
    confirm->setSpacing(16);
    auto *counts = new QVBoxLayout;
    counts->setSpacing(8);
    m_enableLine = new Label({}, Theme::TextStyle::body);
    m_disableLine = new Label({}, Theme::TextStyle::body);
    counts->addWidget(countRow(QStringLiteral("checkmark.circle.fill"), Theme::SystemColor::green, m_enableLine));
    counts->addWidget(countRow(QStringLiteral("xmark.circle.fill"), std::nullopt, m_disableLine));
    confirm->addLayout(counts);
    auto *buttons = new QHBoxLayout;
    m_discard = plainButton(m_confirmBox);
    m_cancel = plainButton(m_confirmBox);
    m_apply = new QPushButton(m_confirmBox);
    // rebuild() sets this again whenever the confirm phase is rebuilt.
    m_apply->setDefault(true);
    Theme::makeProminent(m_apply);
    buttons->addWidget(m_discard);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    confirm->addLayout(buttons);
    column->addWidget(m_confirmBox);

    // Working and launching: a spinner and what is happening; nothing to press.
    m_progressBox = new QWidget(this);
    auto *progress = new QHBoxLayout(m_progressBox);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(12);
    m_spinner = new BusySpinner(16, m_progressBox);
    m_progressText = new Label({}, Theme::TextStyle::body, m_progressBox);
    m_progressText->setTone(Label::Tone::secondary);
    m_progressText->setWordWrap(true);
    progress->addWidget(m_spinner, 0, Qt::AlignVCenter);
    progress->addWidget(m_progressText, 1, Qt::AlignVCenter);
    column->addWidget(m_progressBox);
    // Kept outside the progress box so it can be shown on its own: rebuild() shows it only in the
    // working phase, and only when a quit is waiting on the apply.
    m_quitNote = new Label({}, Theme::TextStyle::callout, this);
    m_quitNote->setTone(Label::Tone::secondary);
    m_quitNote->setWordWrap(true);
    m_quitNote->setObjectName(QStringLiteral("quitNote"));
    column->addWidget(m_quitNote);

    // Done: the store's message, live, and Close.
    m_doneBox = new QWidget(this);
    auto *done = new QVBoxLayout(m_doneBox);
    done->setContentsMargins(0, 0, 0, 0);
    done->setSpacing(16);
    m_message = new Label({}, Theme::TextStyle::body, m_doneBox);
    m_message->setWordWrap(true);
    done->addWidget(m_message);
    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    m_close = new QPushButton(m_doneBox);
    m_close->setDefault(true);
    closeRow->addWidget(m_close);
    done->addLayout(closeRow);
    column->addWidget(m_doneBox);

    connect(m_discard, &QPushButton::clicked, this, &ApplySheet::discard);
    connect(m_cancel, &QPushButton::clicked, this, &ApplySheet::cancel);
    connect(m_apply, &QPushButton::clicked, this, &ApplySheet::applyNow);
    connect(m_close, &QPushButton::clicked, this, &ApplySheet::closeSheet);
    // Every store change enters observeStore(), which both keeps the texts current and detects the
    // end of an apply.
    connect(&m_store, &PluginStore::changed, this, &ApplySheet::observeStore);
    // The first rebuild fills the texts, shows only the confirm box and fixes the height.
    rebuild();
}

bool ApplySheet::busy() const
{
    return m_store.applying() || m_store.working();
}

QString ApplySheet::headerTitle() const
{
    return m_headerTitle->text();
}

QString ApplySheet::headerSymbol() const
{
    return m_headerIcon->symbol();
}

QStringList ApplySheet::visibleTexts() const
{
    QStringList texts{m_headerTitle->text()};
    // Only labels visible within the sheet are listed, so the result follows the phase; the header
    // title is always first.
    for (const Label *label : {m_enableLine, m_disableLine, m_progressText, m_quitNote, m_message}) {
        if (label->isVisibleTo(this))
            texts.append(label->text());
    }
    for (const QPushButton *button : {m_discard, m_cancel, m_apply, m_close}) {
        if (button->isVisibleTo(this))
            texts.append(button->text());
    }
    return texts;
}

void ApplySheet::applyNow()
{
    // A second press, or a call after the phase has moved on, does nothing.
    if (m_phase != Phase::confirm)
        return;
    // The progress text shows the pending count at the moment of the press, e.g. 3 staged changes
    // give an "applying 3" message.
    m_total = int(m_store.pending().size());
    setPhase(Phase::working);
    m_store.applyPending();
    // Nothing to rename: the store only reported "No changes." and started no work.
    if (!busy()) {
        // With m_seenBusy cleared, no later store change can count as a fall and enter
        // endOfApply() a second time.
        m_seenBusy = false;
        endOfApply();
        return;
    }
    // From here the first observeStore() that finds the store idle ends the apply.
    m_seenBusy = true;
}

void ApplySheet::discard()
{
    // The staged changes are dropped and no host is opened afterwards.
    m_store.discardPending();
    m_store.setOpenAfterApply(std::nullopt);
    closeSheet();
}

void ApplySheet::cancel()
{
    m_store.setOpenAfterApply(std::nullopt);
    closeSheet();
}

void ApplySheet::closeSheet()
{
    // The store's request is cleared before done(), so the presenter has nothing to open again.
    m_store.setShowApply(false);
    done(QDialog::Accepted);
}

void ApplySheet::reject()
{
    switch (m_phase) {
    case Phase::confirm: cancel(); break;
    case Phase::done: closeSheet(); break;
    case Phase::working:
    case Phase::launching: break; // nothing closes the sheet while the renames run or the host is on its way
    }
}

void ApplySheet::setQuitWhenApplied(bool quit)
{
    m_quitWhenApplied = quit;
    // Rebuilt at once so the quit note appears if the renames are already running.
    rebuild();
}

void ApplySheet::closeForQuit()
{
    m_store.setOpenAfterApply(std::nullopt);
    closeSheet();
}

void ApplySheet::closeEvent(QCloseEvent *event)
{
    // The window's own close control never closes the sheet directly; it goes through reject(), so
    // the working and launching phases ignore it as well.
    event->ignore();
    if (isVisible())
        reject();
}

void ApplySheet::observeStore()
{
    const bool nowBusy = busy();
    // True only on a busy-to-idle change between two observations; busy, busy, idle gives a single
    // fall at the third call.
    const bool fell = m_seenBusy && !nowBusy;
    m_seenBusy = nowBusy;
    // Outside the working phase a fall only refreshes the texts, so the store's later changes
    // cannot cut the launching phase short.
    if (m_phase == Phase::working && fell) {
        endOfApply();
        return;
    }
    rebuild();
}

void ApplySheet::endOfApply()
{
    const std::optional<HostApp> host = m_store.openAfterApply();
    // A host is opened only after an apply without error; an error, or no host, drops the
    // open-after request and shows the store's message.
    if (host && !m_store.lastError()) {
        setPhase(Phase::launching);
        launch(*host);
        return;
    }
    m_store.setOpenAfterApply(std::nullopt);
    setPhase(Phase::done);
}

void ApplySheet::launch(const HostApp &host)
{
    // A host that loads AU plug-ins waits auHostMs (7000 ms by default), any other host
    // otherHostMs (1000 ms); the host is copied into the closure.
    const int delay = host.formats.contains(PluginFormat::au) ? m_delays.auHostMs : m_delays.otherHostMs;
    // The timer's context is the sheet, so a sheet destroyed before the delay ends opens nothing.
    QTimer::singleShot(delay, this, [this, host] {
        // A host that does not open is not reported: the changes were applied all the same.
        (void)m_store.services().workspace->openApplication(host.url);
        m_store.setOpenAfterApply(std::nullopt);
        closeSheet();
    });
}

void ApplySheet::setPhase(Phase phase)
{
    // The view is rebuilt before phaseChanged is emitted, so listeners find the new phase already
    // shown.
    m_phase = phase;
    rebuild();
    emit phaseChanged(phase);
}

void ApplySheet::rebuild()
{
    const Lang lang = m_store.lang();
    // Only the done phase can show failure; while working, the sync icon keeps the accent tone
    // even if the store already reports an error.
    const bool failed = m_phase == Phase::done && m_store.lastError();

    switch (m_phase) {
    case Phase::confirm: m_headerIcon->setSymbol(QStringLiteral("questionmark.circle")); break;
    case Phase::working:
    case Phase::launching: m_headerIcon->setSymbol(QStringLiteral("arrow.triangle.2.circlepath")); break;
    case Phase::done:
        m_headerIcon->setSymbol(failed ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark.circle"));
        break;
    }
    if (failed)
        m_headerIcon->setTint(Theme::SystemColor::orange);
    else
        m_headerIcon->setTone(SymbolView::Tone::accent);
    m_headerTitle->setText(loc(m_phase == Phase::confirm ? LKey::applyTitle : LKey::reviewApply, lang));

    // A pending entry whose value is true counts as an enable and every other entry as a disable:
    // 5 pending with 3 true give 3 and 2.
    int enableN = 0;
    for (auto it = m_store.pending().cbegin(); it != m_store.pending().cend(); ++it)
        enableN += it.value() ? 1 : 0;
    const int disableN = int(m_store.pending().size()) - enableN;
    m_enableLine->setText(locf(LKey::applyToEnable, lang, {qint64(enableN)}));
    m_disableLine->setText(locf(LKey::applyToDisable, lang, {qint64(disableN)}));
    m_discard->setText(PlainText::forMnemonic(loc(LKey::discard, lang)));
    m_cancel->setText(PlainText::forMnemonic(loc(LKey::cancel, lang)));
    m_apply->setText(PlainText::forMnemonic(loc(LKey::applyNow, lang)));
    m_close->setText(PlainText::forMnemonic(loc(LKey::close, lang)));

    // In the confirm and done phases the progress text keeps its old value, but its box is hidden
    // then.
    if (m_phase == Phase::working)
        m_progressText->setText(locf(LKey::msgApplying, lang, {qint64(m_total)}));
    else if (m_phase == Phase::launching)
        m_progressText->setText(loc(LKey::waitingRegistrar, lang));

    // The store's message is copied on every rebuild and shown in orange while the store reports
    // an error.
    m_message->setText(m_store.lastMessage());
    if (m_store.lastError())
        m_message->setTint(Theme::SystemColor::orange);
    else
        m_message->setTint(std::nullopt);

    m_confirmBox->setVisible(m_phase == Phase::confirm);
    m_progressBox->setVisible(m_phase == Phase::working || m_phase == Phase::launching);
    m_quitNote->setText(ShellTexts::quitWhenApplied(lang));
    m_quitNote->setVisible(m_quitWhenApplied && m_phase == Phase::working);
    m_doneBox->setVisible(m_phase == Phase::done);
    // The default button follows the phase; in the done phase Close also takes focus, so Enter
    // closes the sheet.
    if (m_phase == Phase::confirm)
        m_apply->setDefault(true);
    if (m_phase == Phase::done) {
        m_close->setDefault(true);
        m_close->setFocus();
    }

    // The sheet is 440 px wide and exactly as tall as its content at that width.
    layout()->activate();
    // Word-wrapped labels make the height depend on the width, so the height is asked for at 440
    // px, which must match the fixed width set in the constructor.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(440)
                                                     : layout()->totalSizeHint().height();
    setFixedHeight(height);
}

// --- ApplySheetPresenter --------------------------------------------------------------------------------------------

ApplySheetPresenter::ApplySheetPresenter(PluginStore &store, QObject *parent, ApplySheet::Delays delays)
    : QObject(parent), m_store(store), m_delays(delays)
{
    // Only a request turning on opens a sheet; turning off is left to the sheet's own closing.
    connect(&m_store, &PluginStore::showApplyChanged, this, [this] {
        if (m_store.showApply())
            present();
    });
}

void ApplySheetPresenter::setWindow(QWidget *window)
{
    // m_window is a QPointer, so a destroyed window leaves it null, and present() waits for the
    // next setWindow().
    m_window = window;
    // A request made while there was no window is answered as soon as there is one.
    if (m_window && m_store.showApply())
        present();
}

void ApplySheetPresenter::present()
{
    // One sheet at a time: a request while a sheet is up, or while there is no window, is ignored
    // here.
    if (!m_window || m_sheet)
        return;
    auto *sheet = new ApplySheet(m_store, m_window, m_delays);
    m_sheet = sheet;
    // Guarded so that the destroyed handler can tell whether the store still exists when the sheet
    // goes.
    QPointer<PluginStore> store(&m_store);
    // Shared by both handlers: it tells the destroyed handler whether the sheet ended through
    // done() or was destroyed with its window.
    auto finished = std::make_shared<bool>(false);
    connect(sheet, &QDialog::finished, this, [this, sheet, finished] {
        *finished = true;
        // The next request opens a fresh sheet even before this one is gone.
        if (m_sheet == sheet)
            m_sheet = nullptr;
        // Deleted later because finished is emitted from inside the sheet's own done().
        sheet->deleteLater();
    });
    // A window that goes away with its sheet open takes the request with it.
    connect(sheet, &QObject::destroyed, this, [store, finished] {
        // A sheet destroyed without finishing clears showApply, so the request does not outlive
        // it.
        if (store && !*finished)
            store->setShowApply(false);
    });
    returnFocusWhenClosed(sheet);
    // open() shows the sheet window-modal without blocking the caller.
    sheet->open();
    emit sheetOpened(sheet);
}
