/*
 * Shows one product's installed copies as a page of cards and keeps that page in step with the
 * store. setGroup stores the group and calls refresh. refresh rebuilds the widgets only when the
 * copies' ids and paths or the language changed, then writes every value from the store into them.
 * A change of group id also calls startLoad, which asks the loader for the first copy's metadata
 * and applies the answer only if no newer load has begun since. InspectorButtons places its
 * buttons by hand, in a row or a column depending on the width it is given.
 */
#include "Views/Library/GroupInspector.h"

#include "Model/Store/PluginStore.h"
#include "Platform/HandBack.h"
#include "Views/Kit/Accessibility.h"
#include "Views/Kit/ElidedLabel.h"
#include "Views/Kit/FocusKeeper.h"
#include "Views/Kit/FormatTag.h"
#include "Views/Kit/Formatting.h"
#include "Views/Kit/Label.h"
#include "Views/Kit/Layout.h"
#include "Views/Kit/PlainText.h"
#include "Views/Kit/SymbolView.h"
#include "Views/Kit/ToggleSwitch.h"

#include <QEvent>
#include <QFuture>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Placeholder text for a value that is missing: no version, no mode, no modification date, or no
// group.
const QString dash = QStringLiteral("\u2013");

// A value of the details: beside its name while both fit the card, else wrapped onto more lines at the trailing
// edge, so that the column never needs more width than it has.
Label *detailValue()
{
    auto *value = new Label;
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return value;
}

// The inspector's buttons side by side at the leading edge while they fit the card, else one above the other, each
// at its own width.
class InspectorButtons : public QWidget {
public:
    // The buttons become children placed by arrange() and are not in a layout. The
    // height-for-width policy makes the parent layout ask heightForWidth for the height at the
    // width it grants.
    explicit InspectorButtons(const QList<QWidget *> &buttons) : m_buttons(buttons)
    {
        for (QWidget *button : m_buttons)
            button->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Example: buttons 100 by 30 and 120 by 28. The row needs 100 + 6 + 120 = 226. At width 226
    // the height is 30, the taller button. At width 200 the buttons stack, so the height is 30 +
    // 28 + 6 = 64.
    int heightForWidth(int width) const override
    {
        int tallest = 0;
        int stacked = 0;
        for (QWidget *button : m_buttons) {
            tallest = std::max(tallest, button->sizeHint().height());
            stacked += button->sizeHint().height();
        }
        // The max with 0 keeps an empty list from giving a negative gap of -6.
        return sideBySide(width) ? tallest : stacked + spacing * int(std::max<qsizetype>(0, m_buttons.size() - 1));
    }
    QSize sizeHint() const override
    {
        // The preferred size is the single row, so a layout with room enough keeps the buttons
        // side by side.
        const int width = rowWidth();
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override
    {
        // The widest button is the narrowest width at which stacking still fits every button, and
        // the height is the stacked height at that width.
        int widest = 0;
        for (QWidget *button : m_buttons)
            widest = std::max(widest, button->sizeHint().width());
        return {widest, heightForWidth(widest)};
    }

protected:
    // A child's size hint change posts a LayoutRequest to this widget. updateGeometry lets the
    // parent layout ask for the new height, and arrange places the buttons at their new sizes at
    // once.
    bool event(QEvent *event) override
    {
        // A button's text changed (a new language): measure again.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    static constexpr int spacing = 6;

    int rowWidth() const
    {
        int width = 0;
        for (QWidget *button : m_buttons)
            width += button->sizeHint().width();
        return width + spacing * int(std::max<qsizetype>(0, m_buttons.size() - 1));
    }
    // The row fits when the buttons' widths plus the gaps between them are no wider than the
    // widget. Equal counts as fitting.
    bool sideBySide(int width) const { return rowWidth() <= width; }

    // Each button keeps its size hint. In a row, each button is centred vertically. In a column,
    // each starts at the leading edge at its own width. For right-to-left layouts, x is measured
    // from the right edge. Example: at width 300, a first button 100 wide gets left = 300 - 0 -
    // 100 = 200.
    void arrange()
    {
        const bool row = sideBySide(width());
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        int x = 0;
        int y = 0;
        for (QWidget *button : m_buttons) {
            const QSize size = button->sizeHint();
            const int left = rightToLeft ? width() - x - size.width() : x;
            button->setGeometry(QRect(QPoint(left, row ? (height() - size.height()) / 2 : y), size));
            if (row)
                x += size.width() + spacing;
            else
                y += size.height() + spacing;
        }
    }

    QList<QWidget *> m_buttons;
};

} // namespace

GroupInspector::GroupInspector(PluginStore &store, PluginActionServices services, PluginMetaLoader loader,
                               std::function<void(const QSet<QString> &)> onSaveAsMode, QWidget *parent)
    : QWidget(parent), m_store(store), m_services(std::move(services)), m_loader(std::move(loader)),
      m_onSaveAsMode(std::move(onSaveAsMode)), m_page(new Page(this, 16, 16))
{
    // Zero margins let the page fill the whole inspector.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
}

void GroupInspector::setGroup(const PluginGroup &group)
{
    // Computed before m_group is overwritten. The first group ever set also counts as another.
    const bool another = !m_group || m_group->id != group.id;
    m_group = group;
    // refresh runs before startLoad so that the detail labels exist, because startLoad can call
    // showMeta synchronously when the path is refused.
    refresh();
    if (another)
        startLoad();
}

void GroupInspector::startLoad()
{
    // The details are those of the first copy in format order. Each load carries its number; only the newest may
    // write, so a slow answer for a product shown earlier never replaces the one shown now. The details stay as
    // they are until the new answer arrives.
    const quint64 generation = ++m_generation;
    // With no loader or no copies, m_meta and the shown details are left as they are.
    if (!m_loader || m_group->items.isEmpty())
        return;
    // Read at its bytes: a bundle whose name is not UTF-8 has a text that would read another bundle's details.
    const std::optional<QByteArray> path = diskBytes(m_group->items.first());
    if (!path) {
        m_meta = PluginMeta();
        showMeta();
        return;
    }
    // The answer comes back through the hand-back: one that arrives after the inspector is gone, or while the
    // program ends, reaches nobody.
    const HandBackTo<GroupInspector> back(this);
    m_loader(*path).then([back, generation](const QFuture<PluginMeta> &done) {
        // A future that finished without a result shows nothing, and the previous details remain.
        if (done.resultCount() == 0)
            return;
        back([meta = done.result(), generation](GroupInspector &inspector) {
            // The check runs on the inspector's side, against its current m_generation. Only the
            // newest load's answer passes.
            if (generation != inspector.m_generation)
                return;
            inspector.m_meta = meta;
            inspector.showMeta();
        });
    });
}

QString GroupInspector::versionText() const
{
    // Returns the first non-empty version in item order, so copies with different versions show
    // only one of them.
    if (m_group) {
        for (const PluginItem &item : m_group->items) {
            if (!item.version.isEmpty())
                return item.version;
        }
    }
    return dash;
}

// A mode is listed when any of the group's ids is among its members. A mode whose ids are unset
// has no members. Names keep the store's mode order, joined by ", ".
QString GroupInspector::modesText() const
{
    if (!m_group)
        return dash;
    const QSet<QString> ids = m_group->ids();
    QStringList names;
    for (const PluginMode &mode : m_store.modes()) {
        const QStringList members = mode.ids.value_or(QStringList());
        if (std::any_of(members.cbegin(), members.cend(), [&ids](const QString &id) { return ids.contains(id); }))
            names.append(mode.name);
    }
    return names.isEmpty() ? dash : names.join(QStringLiteral(", "));
}

QString GroupInspector::runsOnText() const
{
    // Empty until build() has created the label.
    return m_runsOn ? m_runsOn->text() : QString();
}

QString GroupInspector::modifiedText() const
{
    return m_modified ? m_modified->text() : QString();
}

void GroupInspector::showMeta()
{
    // The architecture text is shown exactly as loaded. Unlike the date, an empty value gets no
    // dash.
    if (m_runsOn)
        m_runsOn->setText(m_meta.arch);
    // Worded as the other dates of the interface are, in its language.
    if (m_modified)
        m_modified->setText(m_meta.modified ? Formatting::dateTime(m_meta.modified->toLocalTime(), m_store.lang())
                                            : dash);
}

// Creates every widget of the page. Values that change with the store are written by refresh
// afterwards. This must run only with a group set, because it dereferences m_group.
void GroupInspector::build()
{
    const FocusKeeper keepFocus(this);
    m_page->clear();
    // Cleared with the page so that m_copies[i] always describes the row built for group.items[i],
    // the pairing refresh relies on.
    m_copies.clear();
    const Lang lang = m_store.lang();
    const PluginGroup &group = *m_group;

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(2);
    m_name = new Label(group.name, Theme::TextStyle::headline);
    m_name->setWordWrap(true);
    headerColumn->addWidget(m_name);
    m_vendor = new Label(group.vendor, Theme::TextStyle::callout);
    m_vendor->setTone(Label::Tone::secondary);
    m_vendor->setWordWrap(true);
    headerColumn->addWidget(m_vendor);
    // Only once it has a parent: shown before, the label would open as a window of its own and take the focus.
    m_vendor->setVisible(!group.vendor.isEmpty());
    m_page->addWidget(header);

    auto *formats = new CardSection(loc(LKey::colFormats, lang));
    // One row per copy in the group's item order. The first row has no divider and each later row
    // gets one, decided by whether m_copies is still empty.
    for (const PluginItem &item : group.items) {
        CopyRow copy;
        auto *row = new CardRow;
        auto *text = new QVBoxLayout;
        text->setSpacing(3);
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        copy.tag = new FormatTag(item.format, true, false);
        line->addWidget(copy.tag, 0, Qt::AlignVCenter);
        copy.size = new Label(QString(), Theme::TextStyle::body);
        copy.size->setTone(Label::Tone::secondary);
        line->addWidget(copy.size, 0, Qt::AlignVCenter);
        line->addStretch(1);
        text->addLayout(line);
        copy.path = new ElidedLabel(item.currentPath);
        copy.path->setElideMode(Qt::ElideMiddle);
        copy.path->setStyle(Theme::TextStyle::caption);
        copy.path->setSecondary(true);
        // The whole path as the tooltip, also when it is not cut off: the label's own tooltip covers the cut-off
        // case, its holder every other.
        auto *pathHolder = new QWidget;
        auto *pathLayout = new QVBoxLayout(pathHolder);
        pathLayout->setContentsMargins(0, 0, 0, 0);
        pathLayout->addWidget(copy.path);
        pathHolder->setToolTip(PlainText::forToolTip(item.currentPath));
        text->addWidget(pathHolder);
        row->row()->addLayout(text, 1);
        copy.toggle = new ToggleSwitch;
        // Each copy's switch says which copy it turns on or off: the product, its format and where it lies.
        Accessibility::describe(copy.toggle, group.name + QLatin1Char(' ') + PluginFormats::rawValue(item.format),
                                item.currentPath);
        // The switch keeps its own copy of the item. A later setGroup with the same ids and paths
        // does not rebuild, and the copy still names the item that the row was built for.
        const PluginItem copyOf = item;
        connect(copy.toggle, &ToggleSwitch::clicked, this,
                [this, copyOf](bool on) { m_store.setDesired(copyOf, on); });
        row->row()->addWidget(copy.toggle, 0, Qt::AlignVCenter);
        if (m_copies.isEmpty())
            formats->addRow(row);
        else
            formats->addRowWithDivider(row);
        m_copies.append(copy);
    }
    m_page->addWidget(formats);

    auto *details = new CardSection(loc(LKey::details, lang));
    m_version = detailValue();
    details->addRow(new ValueRow(loc(LKey::version, lang), m_version));
    m_runsOn = detailValue();
    details->addRowWithDivider(new ValueRow(loc(LKey::runsOn, lang), m_runsOn));
    m_modified = detailValue();
    details->addRowWithDivider(new ValueRow(loc(LKey::modified, lang), m_modified));
    m_modes = detailValue();
    details->addRowWithDivider(new ValueRow(loc(LKey::modesLabel, lang), m_modes));
    // Kept as QWidget for refresh's setVisible, so rows are added through a cast back to CardRow.
    m_playback = new CardRow;
    auto *wave = new SymbolView(QStringLiteral("waveform"), 14);
    wave->setTint(Theme::SystemColor::green);
    static_cast<CardRow *>(m_playback)->row()->addWidget(wave);
    auto *kept = new Label(loc(LKey::playbackKept, lang), Theme::TextStyle::callout);
    kept->setWordWrap(true);
    static_cast<CardRow *>(m_playback)->row()->addWidget(kept, 1);
    details->addRowWithDivider(m_playback);
    m_page->addWidget(details);

    auto *actions = new CardSection;
    auto *keepLabel = new Label(loc(LKey::keepInSibelius, lang));
    keepLabel->setWordWrap(true);
    auto *sibRow = new SwitchRow(keepLabel, false);
    m_sibeliusRow = sibRow;
    m_sibelius = sibRow->toggle();
    // Applies to every id of the group current at click time, not to a single copy.
    connect(m_sibelius, &ToggleSwitch::clicked, this, [this](bool on) {
        if (m_group)
            m_store.setSibeliusKeep(m_group->ids(), on);
    });
    actions->addRow(sibRow);
    auto *buttons = new CardRow;
    m_modesButton = new QPushButton(loc(LKey::modesLabel, lang));
    m_modesMenu = new QMenu(m_modesButton);
    m_modesButton->setMenu(m_modesMenu);
    // The menu is refilled each time it opens, so its entries follow the store at that moment.
    // With no group it opens empty.
    connect(m_modesMenu, &QMenu::aboutToShow, this, [this] {
        m_modesMenu->clear();
        if (!m_group)
            return;
        // toggles and finder are false: the inspector already has its own switches and its own
        // show-in-file-manager button.
        PluginActions{m_store, m_group->ids(), false, false, m_onSaveAsMode, m_services}.fill(*m_modesMenu);
    });
    m_finder = new QPushButton(loc(LKey::showInFinder, lang));
    connect(m_finder, &QPushButton::clicked, this, [this] {
        // Nothing happens without a file manager service.
        if (m_group && m_services.fileManager)
            revealInFinder(*m_services.fileManager, m_group->items);
    });
    buttons->row()->addWidget(new InspectorButtons({m_modesButton, m_finder}), 1);
    actions->addRowWithDivider(buttons);
    m_page->addWidget(actions);
}

// Rebuilds only when needed and then refreshes every value. The build key is one string per copy,
// id plus newline plus current path, compared in order. A copy moving to another path, a
// reordering, a language change, or the first call (m_name still null, which also covers an empty
// key list matching the empty initial one) all rebuild.
void GroupInspector::refresh()
{
    if (!m_group)
        return;
    QStringList ids;
    for (const PluginItem &item : m_group->items)
        ids.append(item.id + QLatin1Char('\n') + item.currentPath);
    if (ids != m_builtIds || m_builtLang != m_store.lang() || !m_name) {
        m_builtIds = ids;
        m_builtLang = m_store.lang();
        build();
    }
    const PluginGroup &group = *m_group;
    // The copies' switches wait while the store works; the keyboard waits beside them and comes back after.
    const bool switchable = !m_store.working();
    if (!switchable) {
        QList<QWidget *> toggles;
        for (const CopyRow &copy : std::as_const(m_copies))
            toggles.append(copy.toggle);
        m_keyboard.away(toggles);
    }
    m_name->setText(group.name);
    m_vendor->setText(group.vendor);
    m_vendor->setVisible(!group.vendor.isEmpty());
    const QHash<QString, qint64> &sizes = m_store.sizes();
    // Both bounds are checked. After a build the two lists have equal length.
    for (qsizetype i = 0; i < group.items.size() && i < m_copies.size(); ++i) {
        const PluginItem &item = group.items[i];
        const CopyRow &copy = m_copies[i];
        const bool on = m_store.effectiveEnabled(item);
        copy.tag->setState(on, m_store.pending().contains(item.id));
        const auto size = sizes.constFind(item.id);
        // A copy with no measured size hides its label rather than showing zero bytes.
        copy.size->setText(size == sizes.cend() ? QString() : Formatting::bytes(*size, m_store.lang()));
        copy.size->setVisible(size != sizes.cend());
        copy.toggle->setChecked(on);
        copy.toggle->setEnabled(switchable);
    }
    if (switchable)
        m_keyboard.back();
    m_version->setText(versionText());
    showMeta();
    m_modes->setText(modesText());
    m_playback->setVisible(PluginStore::isWhitelisted(group.name));
    // The keep row appears only when some copy has a format in PluginStore::sibeliusFormats. Its
    // switch is on if any copy's id is kept. Example: AU and VST3 copies with only AU kept show
    // the switch on, and turning it off clears both ids.
    const bool sibeliusFormat = std::any_of(group.items.cbegin(), group.items.cend(), [](const PluginItem &item) {
        return PluginStore::sibeliusFormats.contains(item.format);
    });
    m_sibeliusRow->setVisible(sibeliusFormat);
    const QSet<QString> &keep = m_store.sibeliusKeep();
    m_sibelius->setChecked(std::any_of(group.items.cbegin(), group.items.cend(),
                                       [&keep](const PluginItem &item) { return keep.contains(item.id); }));
}
