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
    QSet<QString> result;
    result.reserve(items.size());
    for (const PluginItem &item : items)
        result.insert(item.id + QLatin1Char('|') + item.version + QLatin1Char('|') + item.currentPath);
    return result;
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
    // signature built again, which for tens of thousands of plug-ins held up every visit of the screen.
    if (items.isSharedWith(m_checkedItems))
        return;
    QSet<QString> sig = signature(items);
    if (sig == m_checkedSig) {
        m_checkedItems = items;
        return;
    }
    m_checking = true;
    emit checkingChanged();
    emit changed();

    workPool().start([back = HandBackTo(this), items, sig = std::move(sig), reader = m_reader,
                                          stop = m_stop]() mutable {
        QList<Target> targets;
        targets.reserve(items.size());
        for (const PluginItem &item : std::as_const(items)) {
            if (const std::optional<QString> path = diskPath(item))
                targets.append(Target{item.id, *path});
        }
        ArchitectureMap archs = readArchitectures(targets, reader, stop.get());
        // A pass cut short would show the plug-ins it did not reach as unknown.
        if (stop->stopped())
            return;
        back([archs = std::move(archs), sig = std::move(sig)](LibraryCheck &check) mutable {
            check.finishPass(std::move(archs), std::move(sig));
        });
    });
}

void LibraryCheck::stop()
{
    m_stop->stop();
}

void LibraryCheck::finishPass(ArchitectureMap archs, QSet<QString> signature)
{
    // Replaced as a whole: a plug-in removed since the last pass must lose its entry.
    m_archs = std::move(archs);
    m_checkedSig = std::move(signature);
    m_checkedItems.clear();
    m_checking = false;
    emit archsChanged();
    emit checkedSigChanged();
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
    QList<PluginItem> result;
    for (const PluginItem &item : items) {
        const auto entry = m_archs.constFind(item.id);
        if (entry != m_archs.cend() && !entry->arm && entry->intel)
            result.append(item);
    }
    return result;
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
    return result;
}
