/*
 * Connects the store to its services, reads its saved settings and turns its changes into signals.
 * The constructor gives the modes, custom folders and Sibelius exceptions their merge rules before
 * loading anything, so a later save merges with what another copy wrote. It then clears the marks
 * that loading left, so start-up signals nothing. Each setter changes a field, marks the field's
 * bit in m_dirty and asks for one publish per pass. publishChanges later signals the marked
 * properties, checking several against the values last signalled, and finally emits changed().
 */
#include "Model/Store/PluginStore.h"

#include "Platform/Clock.h"
#include "Platform/DefaultsMerge.h"
#include "Platform/FileOperations.h"
#include "Platform/PrivilegedRunner.h"
#include "Platform/ReferenceDate.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// Returns no result for every command. forPaths installs it, so a store built only from paths
// never runs anything privileged.
class RefusingPrivilegedRunner final : public PrivilegedRunner {
public:
    std::optional<QString> run(const QString &) override { return std::nullopt; }
};

// Any parse error, a top level that is not an object, or one value that is not a whole number
// rejects the whole map, not just that entry.
std::optional<QHash<QString, qint64>> decodeSizes(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QHash<QString, qint64> sizes;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value that is not a number turns into NaN here and is rejected below by isDouble. The
        // bound of 9.2e18 keeps the cast to qint64 in range. For example, 4096 is kept, while 1.5
        // fails the floor test.
        const double value = it.value().toDouble(std::nan(""));
        if (!it.value().isDouble() || std::floor(value) != value || std::fabs(value) > 9.2e18)
            return std::nullopt;
        sizes.insert(it.key(), qint64(value));
    }
    return sizes;
}

// The history is rejected as a whole if any element is not an object with a numeric date and a
// whole-number total. The date may have a fraction.
std::optional<QList<PluginStore::SizeSnapshot>> decodeHistory(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<PluginStore::SizeSnapshot> history;
    for (const QJsonValue &element : document.array()) {
        // toObject on an element that is not an object gives an empty object, so date and total
        // come back undefined. The isObject test below then rejects it.
        const QJsonValue date = element.toObject().value(QLatin1String("date"));
        const QJsonValue total = element.toObject().value(QLatin1String("total"));
        if (!element.isObject() || !date.isDouble() || !total.isDouble()
            || std::floor(total.toDouble()) != total.toDouble() || std::fabs(total.toDouble()) > 9.2e18)
            return std::nullopt;
        history.append({date.toDouble(), qint64(total.toDouble())});
    }
    return history;
}

} // namespace

// Entries are lower-case and are matched as substrings of a lower-cased name.
const QStringList PluginStore::whitelist{QStringLiteral("noteperformer")};
const QList<PluginFormat> PluginStore::modeFormats{PluginFormat::au, PluginFormat::vst, PluginFormat::vst3,
                                                   PluginFormat::clap, PluginFormat::waves};
const QList<PluginFormat> PluginStore::sibeliusFormats{PluginFormat::au, PluginFormat::vst, PluginFormat::vst3};

// Starts from the services for the environment's paths, then replaces the memory defaults and the
// refusing runner with the persistent ones.
StoreServices StoreServices::system()
{
    StoreServices services = forPaths(Paths::fromEnvironment());
    services.defaults = standardUserDefaults();
    services.privileged = systemPrivilegedRunner();
    return services;
}

StoreServices StoreServices::forPaths(const Paths &paths)
{
    StoreServices services;
    services.defaults = std::make_shared<MemoryUserDefaults>();
    services.paths = paths;
    services.files = std::make_shared<FileOperations>();
    services.workspace = std::make_shared<LocalWorkspace>(paths);
    services.clock = std::make_shared<SystemClock>();
    services.privileged = std::make_shared<RefusingPrivilegedRunner>();
    return services;
}

PluginStore::PluginStore(StoreServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_lastScanFinished(ReferenceDate::distantPast)
    , m_suppressWatchUntil(ReferenceDate::distantPast)
{
    // Another running copy of the file (another login of the user) may have made or changed modes since this one
    // read them: only the modes changed here are written.
    m_services.defaults->setMergeRule(
        modesKey, [](const std::optional<DefaultsValue> &before, const DefaultsValue &ours, const DefaultsValue &file) {
            // before is the value when this copy read it, ours is this copy's value, and file is
            // what is on disk now. If ours or file is not bytes, or the list merge fails, this
            // copy's value wins.
            const auto *mine = std::get_if<QByteArray>(&ours);
            const auto *theirs = std::get_if<QByteArray>(&file);
            const auto *earlier = before ? std::get_if<QByteArray>(&*before) : nullptr;
            if (!mine || !theirs)
                return ours;
            if (auto merged = PluginModeJson::mergeLists(earlier ? *earlier : QByteArray(), *mine, *theirs))
                return DefaultsValue(*merged);
            return ours;
        });
    // The same for the custom folders and the plug-ins kept on in Sibelius mode: a member added or removed in another
    // copy stays added or removed.
    m_services.defaults->setMergeRule(customKey, DefaultsMerge::textSetRule());
    m_services.defaults->setMergeRule(sibKeepKey, DefaultsMerge::textSetRule());
    loadFromDefaults();
    // Loading is not a change anyone has to hear about.
    m_dirty = 0;
    // Installed after loading, so that problems found later go to the status line or are held for
    // the first scan.
    m_services.defaults->setProblemHandler([this](const DefaultsProblem &problem) { reportDefaultsProblem(problem); });
}

// The problem handler is removed before the final synchronize, so a failed save at exit never
// calls back into a store that is being destroyed.
PluginStore::~PluginStore()
{
    // A measurement still running has nobody to hand its sizes to.
    m_sizeStop->stop();
    m_services.defaults->setProblemHandler({});
    // What the user changed is on the disk before the program ends.
    m_services.defaults->synchronize();
}

void PluginStore::loadFromDefaults()
{
    UserDefaults &defaults = *m_services.defaults;

    // Keys that are missing or have the wrong type leave each field at its default, here an empty
    // list.
    if (const auto locations = defaults.stringArray(customKey))
        m_customLocations = *locations;

    // Start-up writes back only what it changed: another running copy may have written these keys since.
    if (const auto code = defaults.string(langKey)) {
        // An unknown language code keeps the default language.
        if (const auto lang = Langs::fromCode(*code))
            m_lang = *lang;
    }

    // When the stored modes cannot be decoded, their raw JSON text is held, and persistModes moves
    // it to its own key before the first save of modes.
    if (defaults.contains(modesKey)) {
        const auto data = defaults.data(modesKey);
        // Unreadable ones are kept as the file holds them (an array, text that is not base64), not as bytes decoded
        // from them.
        if (auto modes = data ? PluginModeJson::decodeList(*data) : std::nullopt)
            m_modes = *modes;
        else
            m_unreadableModes = defaults.jsonText(modesKey);
    }

    if (const auto keep = defaults.stringArray(sibKeepKey)) {
        m_sibeliusKeep = QSet<QString>(keep->begin(), keep->end());
        // The stored array had duplicates, so the deduplicated, sorted set is written back. For
        // example, ["a","a","b"] gives a set of 2 against a list of 3, and ["a","b"] is saved.
        if (m_sibeliusKeep.size() != keep->size())
            persistSibeliusKeep();
    }

    if (const auto data = defaults.data(sizesKey)) {
        // Sizes or a history that cannot be decoded are ignored, and the maps stay empty.
        if (auto sizes = decodeSizes(*data))
            m_sizes = *sizes;
    }

    if (const auto data = defaults.data(historyKey)) {
        if (auto history = decodeHistory(*data))
            m_sizeHistory = *history;
    }
}

bool PluginStore::isWhitelisted(const QString &name)
{
    // The match ignores case and looks for a substring. For example, "NotePerformer 4" becomes
    // "noteperformer 4", which contains the entry.
    return isWhitelistedLowerCase(name.toLower());
}

bool PluginStore::isWhitelistedLowerCase(const QString &lowerName)
{
    return std::any_of(whitelist.cbegin(), whitelist.cend(),
                       [&lowerName](const QString &entry) { return lowerName.contains(entry); });
}

double PluginStore::now() const
{
    return m_services.clock->now();
}

// --- Notification ------------------------------------------------------------------------------------------------

void PluginStore::touch(Property property)
{
    // Each Property is one bit of m_dirty. There are 17 of them before count, so all fit in 32
    // bits. Repeated touches in one pass lead to one publishChanges.
    m_dirty |= 1u << int(property);
    m_publish.request();
}

void PluginStore::publishChanges()
{
    // The mask is cleared before any signal goes out, so a touch made by a slot reacting to these
    // signals is kept for a later publish instead of being lost with this one.
    const quint32 dirty = std::exchange(m_dirty, 0);
    const auto was = [dirty](Property property) { return (dirty & (1u << int(property))) != 0; };
    // Flags and texts are compared with what observers last saw, so a value that came back within the pass
    // stays silent.
    const auto netChange = [](auto &notified, const auto &current) {
        // For example, working goes true, then false, then true within one pass. The bit is set,
        // but the last signalled value still equals the current one, so nothing is emitted.
        if (notified == current)
            return false;
        notified = current;
        return true;
    };

    bool any = false;
    const auto emitIf = [&any](bool condition, void (PluginStore::*signal)(), PluginStore *self) {
        if (condition) {
            any = true;
            (self->*signal)();
        }
    };
    // Items and the properties without a last-signalled copy are emitted whenever they were
    // marked, even if the value came back.
    emitIf(was(Property::items), &PluginStore::itemsChanged, this);
    emitIf(was(Property::includeAAX) && netChange(m_notifiedIncludeAAX, m_includeAAX),
           &PluginStore::includeAAXChanged, this);
    // The message reads differently after a change of language, too.
    emitIf((was(Property::lastMessage) || was(Property::lang)) && netChange(m_notifiedLastMessage, lastMessage()),
           &PluginStore::lastMessageChanged, this);
    emitIf(was(Property::lastError) && netChange(m_notifiedLastError, m_lastError), &PluginStore::lastErrorChanged,
           this);
    emitIf(was(Property::working) && netChange(m_notifiedWorking, m_working), &PluginStore::workingChanged, this);
    emitIf(was(Property::applying) && netChange(m_notifiedApplying, m_applying), &PluginStore::applyingChanged,
           this);
    emitIf(was(Property::showApply) && netChange(m_notifiedShowApply, m_showApply), &PluginStore::showApplyChanged,
           this);
    emitIf(was(Property::openAfterApply), &PluginStore::openAfterApplyChanged, this);
    emitIf(was(Property::pending), &PluginStore::pendingChanged, this);
    emitIf(was(Property::lang), &PluginStore::langChanged, this);
    emitIf(was(Property::sibeliusKeep), &PluginStore::sibeliusKeepChanged, this);
    emitIf(was(Property::modes), &PluginStore::modesChanged, this);
    emitIf(was(Property::sizes), &PluginStore::sizesChanged, this);
    emitIf(was(Property::computingSizes) && netChange(m_notifiedComputingSizes, m_computingSizes),
           &PluginStore::computingSizesChanged, this);
    emitIf(was(Property::sizeProgress), &PluginStore::sizeProgressChanged, this);
    emitIf(was(Property::sizeHistory), &PluginStore::sizeHistoryChanged, this);
    emitIf(was(Property::customLocations), &PluginStore::customLocationsChanged, this);
    // changed follows the specific signals, once for all of them.
    if (any)
        emit changed();
}

// --- Setters -----------------------------------------------------------------------------------------------------

void PluginStore::setItems(QList<PluginItem> items, std::optional<LibraryFacts> facts)
{
    m_items = std::move(items);
    ++m_itemsGeneration;
    // Facts whose per-item vector does not match the new list's length are dropped. facts() then
    // works them out again when first asked for.
    if (facts && facts->whitelisted.size() != size_t(m_items.size()))
        facts.reset();
    m_facts = std::move(facts);
    touch(Property::items);
}

const LibraryFacts &PluginStore::facts() const
{
    // Worked out lazily and cached in the mutable field until setItems replaces it.
    if (!m_facts)
        m_facts = LibraryFacts::of(m_items);
    return *m_facts;
}

void PluginStore::setIncludeAAX(bool include)
{
    if (m_includeAAX == include)
        return;
    m_includeAAX = include;
    touch(Property::includeAAX);
}

void PluginStore::setStatus(const StatusMessage &message, bool isError)
{
    setLastMessage(message);
    setLastError(isError);
}

void PluginStore::reportDefaultsProblem(const DefaultsProblem &problem)
{
    // savedAtLast is the only kind that is not an error. Any unknown kind falls through to the
    // damaged-file message.
    const StatusMessage message = problem.kind == DefaultsProblem::Kind::notSaved
                                      ? StatusMessage(LKey::msgSettingsNotSaved, {problem.path})
                                  : problem.kind == DefaultsProblem::Kind::savedAtLast
                                      ? StatusMessage(LKey::msgSettingsSavedAtLast, {problem.path})
                                  : problem.kind == DefaultsProblem::Kind::damagedFileReplaced
                                      ? StatusMessage(LKey::msgSettingsDamagedReplaced, {problem.path})
                                      : StatusMessage(LKey::msgSettingsDamaged, {problem.path});
    // Before the first scan is published, an error is held to be shown after the scan's own
    // messages. A later savedAtLast drops a held error, since the failure it described was never
    // shown.
    const bool isError = problem.kind != DefaultsProblem::Kind::savedAtLast;
    // The first scan's own messages would hide one said before it.
    if (m_scanPublished)
        setStatus(message, isError);
    else if (isError)
        m_messageAfterFirstScan = message;
    else // the failure was never shown
        m_messageAfterFirstScan.reset();
}

void PluginStore::setLastMessage(const StatusMessage &message)
{
    // The staging flag is cleared even when the message is unchanged. setStagingMessage sets it
    // again only after this call.
    m_messageTellsStaging = false;
    if (m_lastMessage == message)
        return;
    m_lastMessage = message;
    touch(Property::lastMessage);
}

void PluginStore::setLastError(bool error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    touch(Property::lastError);
}

void PluginStore::updateWorking()
{
    // When working drops to false, watchHoldEnded looks at any folder change that was held back
    // meanwhile.
    const bool working = m_scanRunning || m_applying;
    if (m_working == working)
        return;
    m_working = working;
    touch(Property::working);
    if (!working)
        watchHoldEnded();
}

void PluginStore::setShowApply(bool show)
{
    if (m_showApply == show)
        return;
    m_showApply = show;
    touch(Property::showApply);
}

void PluginStore::setOpenAfterApply(const std::optional<HostApp> &host)
{
    if (m_openAfterApply == host)
        return;
    m_openAfterApply = host;
    touch(Property::openAfterApply);
}

void PluginStore::setPending(QHash<QString, bool> pending)
{
    if (m_pending == pending)
        return;
    m_pending = std::move(pending);
    touch(Property::pending);
    // Once nothing is staged, a message that only described the staging is cleared.
    if (m_pending.isEmpty() && m_messageTellsStaging)
        setLastMessage({});
    if (m_pending.isEmpty())
        watchHoldEnded();
}

void PluginStore::setStagingMessage(const StatusMessage &message)
{
    setLastMessage(message);
    m_messageTellsStaging = true;
}

void PluginStore::setLang(Lang lang)
{
    // The language is written to the defaults even when it is unchanged. Only a real change is
    // signalled.
    m_services.defaults->setString(langKey, Langs::code(lang));
    if (m_lang == lang)
        return;
    m_lang = lang;
    touch(Property::lang);
}

void PluginStore::setSibeliusKeepSet(QSet<QString> keep)
{
    // Compared before the move, since the set is persisted either way but signalled only if it
    // changed.
    const bool same = keep == m_sibeliusKeep;
    m_sibeliusKeep = std::move(keep);
    persistSibeliusKeep();
    if (!same)
        touch(Property::sibeliusKeep);
}

void PluginStore::persistSibeliusKeep()
{
    // Sorted, so an unchanged set is written the same way every time.
    QStringList keep(m_sibeliusKeep.begin(), m_sibeliusKeep.end());
    std::sort(keep.begin(), keep.end());
    m_services.defaults->setStringArray(sibKeepKey, keep);
}

void PluginStore::setModes(QList<PluginMode> modes)
{
    // Only in memory. Saving is left to persistModes.
    m_modes = std::move(modes);
    touch(Property::modes);
}

void PluginStore::persistModes()
{
    // Modes that could not be read at start are kept aside before the list that replaces them is saved, so a
    // damaged entry never silently costs the user every mode.
    if (m_unreadableModes) {
        // The unreadable text is saved under its own key before the modes key is overwritten.
        // After that it is released, so later saves skip this step.
        m_services.defaults->setJsonText(unreadableModesKey, *m_unreadableModes);
        m_unreadableModes.reset();
    }
    m_services.defaults->setData(modesKey, PluginModeJson::encodeList(m_modes));
}

void PluginStore::setSizes(QHash<QString, qint64> sizes)
{
    m_sizes = std::move(sizes);
    // Incremented so that text made from older sizes can be told apart and never written.
    ++m_sizesGeneration;
    touch(Property::sizes);
}

void PluginStore::setComputingSizes(bool computing)
{
    if (m_computingSizes == computing)
        return;
    m_computingSizes = computing;
    touch(Property::computingSizes);
    if (!computing)
        watchHoldEnded();
}

void PluginStore::setSizeProgress(double progress)
{
    if (m_sizeProgress == progress)
        return;
    m_sizeProgress = progress;
    touch(Property::sizeProgress);
}

void PluginStore::setSizeHistory(QList<SizeSnapshot> history)
{
    m_sizeHistory = std::move(history);
    touch(Property::sizeHistory);
}

void PluginStore::setCustomLocations(QStringList locations)
{
    m_customLocations = std::move(locations);
    touch(Property::customLocations);
}

void PluginStore::saveCustomLocations()
{
    m_services.defaults->setStringArray(customKey, m_customLocations);
}
