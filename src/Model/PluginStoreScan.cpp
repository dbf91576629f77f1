/*
 * Builds PluginStore's list of plug-in bundles. scanRoots() gathers the standard folders in system
 * and home form, the Waves version folders and the user's custom locations. scan() walks them on a
 * worker thread through collect() and basicMeta(). It then posts the sorted result back to the
 * store's thread, where only the newest scan publishes: it sets the items, clears pending states,
 * starts watching and fills sizes. Adding or removing a custom location saves the list and starts
 * an announced scan.
 */
#include "Model/PluginStore.h"

#include "Model/Vendor.h"
#include "Platform/FileOperations.h"
#include "Platform/PropertyList.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Text order by Unicode scalar values: UTF-16 code units order surrogate pairs below U+E000..U+FFFF, so compare
// code points.
bool scalarLess(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ca = a[i];
        const QChar cb = b[i];
        if (ca == cb)
            continue;
        // A surrogate (a scalar above U+FFFF) outranks every other BMP unit from U+D800 upward.
        const auto rank = [](QChar c) { return c.isSurrogate() ? 0x10FFFFu + c.unicode() : uint(c.unicode()); };
        // U+1F600 is the units D83D DE00. A raw comparison would put it below U+E000, but its rank
        // of 0x10FFFF + 0xD83D puts it above.
        return rank(ca) < rank(cb);
    }
    // When one text is a prefix of the other, the shorter one comes first: "ab" before "abc".
    return a.size() < b.size();
}

} // namespace

QStringList PluginStore::defaultLocations() const
{
    static const char *const folders[] = {"/Library/Audio/Plug-Ins/Components", "/Library/Audio/Plug-Ins/VST",
                                          "/Library/Audio/Plug-Ins/VST3", "/Library/Audio/Plug-Ins/CLAP",
                                          "/Library/Application Support/Avid/Audio/Plug-Ins"};
    QStringList result;
    for (const char *folder : folders) {
        const QString text = QString::fromLatin1(folder);
        // Each folder is given in its system form, followed by its home form.
        result.append(paths().system(text));
        result.append(paths().inHome(text));
    }
    return result;
}

QStringList PluginStore::wavesLocations() const
{
    const FileOperations &files = *m_services.files;
    QStringList result;
    for (const QString &base : {paths().system(QStringLiteral("/Applications/Waves")),
                                paths().inHome(QStringLiteral("/Applications/Waves"))}) {
        auto names = files.listDirectory(base);
        // A base that cannot be listed adds nothing.
        if (!names)
            continue;
        // Sorting the names makes the result's order independent of the listing's order.
        std::sort(names->begin(), names->end(), scalarLess);
        for (const QString &name : *names) {
            const QString path = base + QLatin1Char('/') + name;
            if (name.startsWith(QLatin1String("Plug-Ins V")) && files.isDirectory(path))
                result.append(path);
        }
    }
    return result;
}

QStringList PluginStore::scanRoots() const
{
    // Because walk() keeps the first item for each enabled path, a bundle reachable from two roots
    // is credited to the earlier root in this order.
    return defaultLocations() + wavesLocations() + m_customLocations;
}

void PluginStore::scan(bool announce)
{
    beginWork();
    // Each scan takes a new generation, and the completion below compares it with the store's
    // current one.
    const quint64 generation = ++m_scanGeneration;
    if (announce)
        setLastMessage(loc(LKey::scanning, m_lang));

    const QStringList roots = scanRoots();
    const bool includeAAX = m_includeAAX;
    // The worker gets copies of everything it needs, and the QPointer lets the completion notice
    // that the store was destroyed.
    const std::shared_ptr<FileOperations> files = m_services.files;
    QPointer<PluginStore> self(this);
    (void)QtConcurrent::run([self, roots, includeAAX, files, announce, generation] {
        QList<PluginItem> found = walk(roots, includeAAX, *files);
        // The queued call runs the completion on the store's own thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, found = std::move(found), announce, generation]() mutable {
                if (!self)
                    return;
                if (generation != self->m_scanGeneration) {
                    // A newer scan is on its way and will publish.
                    self->endWork();
                    return;
                }
                const qsizetype count = found.size();
                self->setItems(std::move(found));
                self->setPending({});
                self->endWork();
                // autoRescanAllowed() refuses an automatic rescan until minSecondsSinceScan has
                // passed since this moment.
                self->m_lastScanFinished = self->now();
                if (announce)
                    self->setLastMessage(locf(LKey::msgScanned, self->m_lang, {qint64(count)}));
                self->startWatching();
                self->fillMissingSizes();
            },
            Qt::QueuedConnection);
    });
}

QList<PluginItem> PluginStore::walk(const QStringList &roots, bool includeAAX, const FileOperations &files)
{
    QList<PluginItem> found;
    QSet<QString> seen;
    for (const QString &root : roots) {
        // Roots that do not exist are skipped.
        if (files.exists(root))
            collect(root, 0, includeAAX, files, found, seen);
    }
    // Items are sorted once, after every root has been walked.
    sortItems(found);
    return found;
}

void PluginStore::collect(const QString &folder, int depth, bool includeAAX, const FileOperations &files,
                          QList<PluginItem> &found, QSet<QString> &seen)
{
    // Roots are at depth 0, and folders deeper than maxScanDepth are not listed.
    if (depth > maxScanDepth)
        return;
    const auto names = files.listDirectory(folder);
    if (!names)
        return;
    for (const QString &name : *names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString full = folder + QLatin1Char('/') + name;
        const QString lower = name.toLower();
        if (const auto bundle = classify(full, lower)) {
            if (bundle->format == PluginFormat::aax && !includeAAX)
                continue;
            // Items are keyed by their enabled path, so the first entry found with a given enabled
            // path is the only one kept.
            if (seen.contains(bundle->enabledPath))
                continue;
            seen.insert(bundle->enabledPath);
            const auto [vendor, version] = basicMeta(full);
            QString itemName = bundle->enabledPath.section(QLatin1Char('/'), -1);
            // "Foo.vst3" gives "Foo". A name whose only dot is its first character is kept whole.
            if (const qsizetype dot = itemName.lastIndexOf(QLatin1Char('.')); dot > 0)
                itemName.truncate(dot);
            found.append(PluginItem{bundle->enabledPath, itemName, bundle->format, full, bundle->enabled, vendor,
                                    version});
            continue;
        }
        if (!files.isDirectory(full))
            continue;
        // Any path below a Waves version folder contains "/Waves/Plug-Ins V", so from such a
        // folder only its direct entries are classified and no subfolder is entered.
        if (endsWithAnyBundle(lower) || full.contains(QLatin1String("/Waves/Plug-Ins V")))
            continue;
        collect(full, depth + 1, includeAAX, files, found, seen);
    }
}

std::pair<QString, QString> PluginStore::basicMeta(const QString &bundlePath)
{
    const auto info = PropertyList::readDictionary(bundlePath + QStringLiteral("/Contents/Info.plist"));
    // Without a readable Info.plist, both vendor and version are empty.
    if (!info)
        return {};
    QString version;
    const QVariant shortVersion = info->value(QStringLiteral("CFBundleShortVersionString"));
    const QVariant bundleVersion = info->value(QStringLiteral("CFBundleVersion"));
    // The short version string wins over CFBundleVersion, and a value that is not a string is
    // ignored.
    if (shortVersion.typeId() == QMetaType::QString)
        version = shortVersion.toString();
    else if (bundleVersion.typeId() == QMetaType::QString)
        version = bundleVersion.toString();
    return {Vendor::raw(*info), version};
}

void PluginStore::sortItems(QList<PluginItem> &items)
{
    // The lower-cased name and the format text are computed once per item, not in every
    // comparison.
    struct Keyed {
        QString lowerName;
        QString formatText;
        qsizetype index;
    };
    QList<Keyed> keys;
    keys.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keys.append({items[i].name.toLower(), PluginFormats::rawValue(items[i].format), i});
    // The stable sort keeps walk order among items with equal name and format.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        if (a.lowerName != b.lowerName)
            return scalarLess(a.lowerName, b.lowerName);
        return scalarLess(a.formatText, b.formatText);
    });
    QList<PluginItem> sorted;
    sorted.reserve(items.size());
    for (const Keyed &key : keys)
        sorted.append(std::move(items[key.index]));
    items = std::move(sorted);
}

QList<PluginFormat> PluginStore::visibleFormats() const
{
    QList<PluginFormat> formats{PluginFormat::au, PluginFormat::vst, PluginFormat::vst3, PluginFormat::clap};
    // AAX is shown only when it is included in scans, and Waves only when some item has that
    // format.
    if (m_includeAAX)
        formats.append(PluginFormat::aax);
    if (hasWaves())
        formats.append(PluginFormat::waves);
    return formats;
}

bool PluginStore::hasWaves() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [](const PluginItem &item) { return item.format == PluginFormat::waves; });
}

void PluginStore::addCustomLocation(const QString &path)
{
    const QString standardized = paths().standardize(path);
    // A path that standardizes to empty is ignored.
    if (standardized.isEmpty())
        return;
    // A path already among the custom, default or Waves roots adds nothing and starts no scan.
    if (m_customLocations.contains(standardized) || defaultLocations().contains(standardized)
        || wavesLocations().contains(standardized))
        return;
    setCustomLocations(m_customLocations + QStringList{standardized});
    saveCustomLocations();
    scan(true);
}

void PluginStore::removeCustomLocation(const QString &path)
{
    QStringList locations = m_customLocations;
    // Only entries with exactly this text are removed, and the list is saved and rescanned even
    // when none matched.
    locations.removeAll(path);
    setCustomLocations(locations);
    saveCustomLocations();
    scan(true);
}
