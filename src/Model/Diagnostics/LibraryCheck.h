#pragma once

#include "Model/Diagnostics/BundleArchitectures.h"
#include "Model/Types/PluginModel.h"
#include "Platform/DiskUsage.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Clock;
class UserDefaults;

// What changed in the library since the user last marked it as checked.
struct LibraryChanges {
    QList<std::pair<PluginItem, QString>> updated; // the item and its version when it was marked
    QList<PluginItem> added;
    QStringList removed; // bundle names without extension, in text order
};

// The architecture check over all plug-ins and the baseline of the library check. All operations are called on
// the main thread; a pass reads the executables in the background and hands its result back.
class LibraryCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

public:
    // Reads one bundle; called from several threads at once.
    using ArchitectureReader = std::function<std::optional<Architectures>(const QString &bundlePath)>;
    struct Target {
        QString id;
        QString path;
    };

    static inline const QString snapKey = QStringLiteral("libraryCheckSnapshot");
    static inline const QString snapDateKey = QStringLiteral("libraryCheckSnapshotDate");

    // An empty reader reads bundles with bundleArchitectures.
    LibraryCheck(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<Clock> clock, ArchitectureReader reader = {},
                 QObject *parent = nullptr);
    ~LibraryCheck() override;

    // The one instance of the process, over the standard user defaults; created on first use, never released. It
    // stops when the application quits.
    static LibraryCheck &shared();

    const ArchitectureMap &archs() const { return m_archs; }
    bool checking() const { return m_checking; }
    const QSet<QString> &checkedSig() const { return m_checkedSig; }
    const QList<PluginItem> &wanted() const { return m_wanted; }

    // "id|version|currentPath" of every item: equal for the same plug-ins at the same versions and places.
    static QSet<QString> signature(const QList<PluginItem> &items);

    // Starts a pass over the items, unless they were checked already. While a pass runs only the latest list
    // asked for is kept, and checked when the pass ends. Bundles are read at their diskPath(); one it refuses gets
    // no entry. Returns at once: the list's signature is formed and compared in the background too, so `checking`
    // is also true while a list that turns out to be checked already is compared.
    void checkArchitectures(const QList<PluginItem> &items);
    // Stops for good: a running pass reads no further bundle and hands nothing back, and no later pass starts.
    void stop();
    // The items, in their order, whose executable holds Intel code and no Apple-silicon code. For the very list
    // the last pass was for, the answer that pass worked out.
    QList<PluginItem> intelOnly(const QList<PluginItem> &items) const;
    // Called each time a list's signature is formed, on the thread that forms it; tests watch the work with it.
    // Set before the first pass.
    void setSignatureObserver(std::function<void()> observer) { m_signatureObserver = std::move(observer); }

    // Whether a baseline is stored: a dictionary of texts to texts under snapKey (anything else counts as none).
    bool hasBaseline() const;
    // When the baseline was set, in seconds since 2001-01-01 00:00:00 UTC; none before the first marking.
    std::optional<double> snapshotDate() const;
    // Makes the items' versions the baseline. With AAX hidden, the AAX entries of the earlier baseline are kept.
    void markChecked(const QList<PluginItem> &items, bool includeAAX);
    // The differences between the items and the baseline; all empty without a baseline.
    LibraryChanges changes(const QList<PluginItem> &items, bool includeAAX) const;

    // The work of one pass: each target's bundle read with `reader`, on several threads; targets it gives no answer
    // for have no entry. Once `stop` is set no further bundle is read.
    static ArchitectureMap readArchitectures(const QList<Target> &targets, const ArchitectureReader &reader,
                                             const MeasurementStop *stop = nullptr);

signals:
    void archsChanged();
    void checkingChanged();
    void checkedSigChanged();
    void snapshotChanged();
    // After any of the above.
    void changed();

private:
    // What a pass hands back. Without `archs` the list's signature was the one checked before: nothing was read.
    struct PassResult {
        QList<PluginItem> items;
        std::optional<ArchitectureMap> archs;
        QSet<QString> signature;
        QList<PluginItem> intelOnly; // of `items`
    };
    void finishPass(PassResult result);

    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<Clock> m_clock;
    ArchitectureReader m_reader;
    ArchitectureMap m_archs;
    bool m_checking = false;
    QSet<QString> m_checkedSig;
    QList<PluginItem> m_wanted;
    QList<PluginItem> m_checkedItems; // a list whose signature was found to be m_checkedSig
    QList<PluginItem> m_checkedIntelOnly; // intelOnly(m_checkedItems)
    std::shared_ptr<MeasurementStop> m_stop = std::make_shared<MeasurementStop>();
    std::function<void()> m_signatureObserver;
    // The last answer of changes(), for the same list, baseline and AAX setting: every visit of the screen and every
    // redraw asks again, and for tens of thousands of plug-ins the answer takes a while.
    struct ChangesAsked {
        QList<PluginItem> items;
        QMap<QString, QString> baseline;
        bool includeAAX = true;
        LibraryChanges changes;
    };
    mutable std::optional<ChangesAsked> m_lastChanges;
};
