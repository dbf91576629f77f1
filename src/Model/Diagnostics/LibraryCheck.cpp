#include "Model/Diagnostics/LibraryCheck.h"
#include "Platform/WorkPool.h"

#include "Platform/Clock.h"
#include "Platform/HandBack.h"
#include "Platform/TextRules.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString aaxSuffix = QStringLiteral(".aaxplugin");

bool isAAXKey(const QString &id)
{
    return id.toLower().endsWith(aaxSuffix);
}

// The bundle's file name without its extension: ".../Pro-Q 3.1.vst3" gives "Pro-Q 3.1".
QString bundleName(QString id)
{
    while (id.size() > 1 && id.endsWith(QLatin1Char('/')))
        id.chop(1);
    QString name = id.mid(id.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// How often the long loops of a pass look whether it was stopped: a quit does not wait for the rest of the list.
constexpr qsizetype stopStride = 256;

// The signature of the items; none once `stop` is set.
std::optional<QSet<QString>> signatureUnlessStopped(const QList<PluginItem> &items, const MeasurementStop *stop)
{
    QSet<QString> result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (stop && i % stopStride == 0 && stop->stopped())
            return std::nullopt;
        const PluginItem &item = items[i];
        result.insert(item.id + QLatin1Char('|') + item.version + QLatin1Char('|') + item.currentPath);
    }
    return result;
}

// The items, in their order, whose entry holds Intel code and no Apple-silicon code.
QList<PluginItem> intelOnlyIn(const QList<PluginItem> &items, const ArchitectureMap &archs)
{
    QList<PluginItem> result;
    for (const PluginItem &item : items) {
        const auto entry = archs.constFind(item.id);
        if (entry != archs.cend() && !entry->arm && entry->intel)
            result.append(item);
    }
    return result;
}

} // namespace

LibraryCheck::LibraryCheck(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<Clock> clock,
                           ArchitectureReader reader, QObject *parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_clock(std::move(clock))
    , m_reader(reader ? std::move(reader) : ArchitectureReader(&bundleArchitectures))
{
}

LibraryCheck::~LibraryCheck() = default;

LibraryCheck &LibraryCheck::shared()
{
    static LibraryCheck *instance = [] {
        auto *check = new LibraryCheck(standardUserDefaults(), std::make_shared<SystemClock>());
        // The thread pool waits for its tasks when the application ends: a pass over ten thousand bundles must not
        // hold the quit up.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, check, &LibraryCheck::stop);
        return check;
    }();
    return *instance;
}

QSet<QString> LibraryCheck::signature(const QList<PluginItem> &items)
{
    return signatureUnlessStopped(items, nullptr).value_or(QSet<QString>());
}

void LibraryCheck::checkArchitectures(const QList<PluginItem> &items)
{
    if (items.isEmpty())
        return;
    // Kept before anything else: while a pass runs, a list equal to the one checked earlier is still the latest
    // one asked for, and the pass that ends must not leave its own list standing for it.
    m_wanted = items;
    if (m_checking || m_stop->stopped())
        return;
    // The store hands out one shared list until its plug-ins change: the very list found checked before needs no
    // signature built again.
    if (items.isSharedWith(m_checkedItems))
        return;
    m_checking = true;
    emit checkingChanged();
    emit changed();

    // Even the signature is formed in the background: for tens of thousands of plug-ins it held the window up
    // before the screen's first frame, and a quit with it.
    workPool().start([back = HandBackTo(this), items, checkedSig = m_checkedSig, archs = m_archs, reader = m_reader,
                      stop = m_stop, observer = m_signatureObserver]() mutable {
        const auto formSignature = [&] {
            if (observer)
                observer();
            return signatureUnlessStopped(items, stop.get());
        };
        const auto read = [&]() -> std::optional<ArchitectureMap> {
            QList<Target> targets;
            targets.reserve(items.size());
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (i % stopStride == 0 && stop->stopped())
                    return std::nullopt;
                if (const std::optional<QString> path = diskPath(items[i]))
                    targets.append(Target{items[i].id, *path});
            }
            return readArchitectures(targets, reader, stop.get());
        };
        PassResult result;
        std::optional<QSet<QString>> sig;
        if (checkedSig.isEmpty()) {
            // Nothing was checked before, so every bundle is read whatever the list: its signature is formed
            // beside the reads rather than ahead of them (the first visit waits for both).
            std::thread signing([&] { sig = formSignature(); });
            result.archs = read();
            signing.join();
        } else {
            sig = formSignature();
            if (sig && *sig != checkedSig)
                result.archs = read();
        }
        // A pass cut short would show the plug-ins it did not reach as unknown.
        if (!sig || stop->stopped())
            return;
        if (result.archs) {
            archs = *result.archs;
            result.signature = std::move(*sig);
        }
        result.intelOnly = intelOnlyIn(items, archs);
        result.items = std::move(items);
        back([result = std::move(result)](LibraryCheck &check) mutable { check.finishPass(std::move(result)); });
    });
}

void LibraryCheck::stop()
{
    m_stop->stop();
}

void LibraryCheck::finishPass(PassResult result)
{
    const bool read = result.archs.has_value();
    if (read) {
        // Replaced as a whole: a plug-in removed since the last pass must lose its entry.
        m_archs = std::move(*result.archs);
        m_checkedSig = std::move(result.signature);
    }
    // The list the pass was for is the one found checked, however it came: the screen that asked for it asks
    // again for the same list, which then costs nothing.
    m_checkedItems = std::move(result.items);
    m_checkedIntelOnly = std::move(result.intelOnly);
    m_checking = false;
    if (read) {
        emit archsChanged();
        emit checkedSigChanged();
    }
    emit checkingChanged();
    emit changed();
    // Whatever was asked for while this pass ran; nothing happens when that was this very list.
    checkArchitectures(m_wanted);
}

ArchitectureMap LibraryCheck::readArchitectures(const QList<Target> &targets, const ArchitectureReader &reader,
                                                const MeasurementStop *stop)
{
    const qsizetype count = targets.size();
    if (count == 0)
        return {};
    std::vector<std::optional<Architectures>> found(static_cast<size_t>(count));
    // Threads take small batches in turn, so one slow disk region does not hold up the others' share.
    constexpr qsizetype batch = 16;
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (;;) {
            const qsizetype start = next.fetch_add(batch, std::memory_order_relaxed);
            if (start >= count)
                return;
            for (qsizetype i = start; i < std::min(count, start + batch); ++i) {
                if (stop && stop->stopped())
                    return;
                found[size_t(i)] = reader(targets[i].path);
            }
        }
    };
    const qsizetype threadCount = std::clamp<qsizetype>(std::min<qsizetype>(std::thread::hardware_concurrency(), 8),
                                                        1, (count + 4 * batch - 1) / (4 * batch));
    std::vector<std::thread> helpers;
    for (qsizetype t = 1; t < threadCount; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();

    ArchitectureMap archs;
    archs.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (found[size_t(i)])
            archs.insert(targets[i].id, *found[size_t(i)]);
    }
    return archs;
}

QList<PluginItem> LibraryCheck::intelOnly(const QList<PluginItem> &items) const
{
    if (items.isSharedWith(m_checkedItems))
        return m_checkedIntelOnly;
    return intelOnlyIn(items, m_archs);
}

bool LibraryCheck::hasBaseline() const
{
    return m_defaults->stringMap(snapKey).has_value();
}

std::optional<double> LibraryCheck::snapshotDate() const
{
    return m_defaults->date(snapDateKey);
}

void LibraryCheck::markChecked(const QList<PluginItem> &items, bool includeAAX)
{
    if (items.isEmpty())
        return;
    StringMap baseline;
    if (!includeAAX) {
        // AAX plug-ins were not scanned, so the list says nothing about them: their earlier entries stay.
        const StringMap earlier = m_defaults->stringMap(snapKey).value_or(StringMap());
        for (auto entry = earlier.cbegin(); entry != earlier.cend(); ++entry) {
            if (isAAXKey(entry.key()))
                baseline.insert(entry.key(), entry.value());
        }
    }
    for (const PluginItem &item : items)
        baseline.insert(item.id, item.version);
    m_defaults->setStringMap(snapKey, baseline);
    m_defaults->setDate(snapDateKey, m_clock->now());
    emit snapshotChanged();
    emit changed();
}

LibraryChanges LibraryCheck::changes(const QList<PluginItem> &items, bool includeAAX) const
{
    LibraryChanges result;
    const std::optional<StringMap> baseline = m_defaults->stringMap(snapKey);
    if (!baseline)
        return result;
    if (m_lastChanges && m_lastChanges->includeAAX == includeAAX && m_lastChanges->items.isSharedWith(items)
        && m_lastChanges->baseline.isSharedWith(*baseline))
        return m_lastChanges->changes;
    QSet<QString> present;
    present.reserve(items.size());
    for (const PluginItem &item : items) {
        present.insert(item.id);
        const auto entry = baseline->constFind(item.id);
        if (entry == baseline->cend())
            result.added.append(item);
        else if (!entry->isEmpty() && *entry != item.version)
            result.updated.append({item, *entry});
    }
    for (auto entry = baseline->cbegin(); entry != baseline->cend(); ++entry) {
        if (present.contains(entry.key()) || (!includeAAX && isAAXKey(entry.key())))
            continue;
        result.removed.append(bundleName(entry.key()));
    }
    std::stable_sort(result.removed.begin(), result.removed.end(), textLess);
    m_lastChanges = ChangesAsked{items, *baseline, includeAAX, result};
    return result;
}
