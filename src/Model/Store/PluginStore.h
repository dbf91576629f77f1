#pragma once

#include "Localization.h"
#include "Model/Store/LibraryFacts.h"
#include "Model/Store/LibraryWalk.h"
#include "Model/Diagnostics/BundleArchitectures.h"
#include "Model/Diagnostics/SearchLibrary.h"
#include "Model/Types/HostApp.h"
#include "Model/Types/PluginModel.h"
#include "Model/Types/Renames.h"
#include "Model/Types/StatusMessage.h"
#include "Platform/DiskUsage.h"
#include "Platform/OncePerPass.h"
#include "Platform/Paths.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Clipboard;
class Clock;
class FileOperations;
class FolderWatcher;
class PrivilegedRunner;
class Scheduler;
class SystemInfo;
class Timer;
class UserDefaults;
struct DefaultsProblem;
class Workspace;

// Everything outside the process the store talks to. Tests hand in fakes and a fixture root.
struct StoreServices {
    std::shared_ptr<UserDefaults> defaults;
    Paths paths;
    std::shared_ptr<FileOperations> files;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<PrivilegedRunner> privileged;

    // The real services of this machine: defaults file, VELMOR_ROOT and HOME, the system clock.
    static StoreServices system();
    // Memory defaults, system file operations and clock, the given paths; privileged runs are refused.
    static StoreServices forPaths(const Paths &paths);
};

// The one model object of the process. All state is read and written on the main thread; background work
// (walks, renames, size measurement) gets copies and hands its result back through the event loop.
//
// Observers are notified once per pass of the event loop with the net result of that pass: a property that
// changes and changes back within one pass (working going false and true again when an apply's outcome starts
// its rescan) is not signalled at all.
class PluginStore : public QObject, public SearchLibrary {
    Q_OBJECT
    Q_PROPERTY(bool includeAAX READ includeAAX WRITE setIncludeAAX NOTIFY includeAAXChanged)
    Q_PROPERTY(QString lastMessage READ lastMessage NOTIFY lastMessageChanged)
    Q_PROPERTY(bool lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(bool applying READ applying NOTIFY applyingChanged)
    Q_PROPERTY(bool showApply READ showApply WRITE setShowApply NOTIFY showApplyChanged)
    Q_PROPERTY(bool computingSizes READ computingSizes NOTIFY computingSizesChanged)
    Q_PROPERTY(double sizeProgress READ sizeProgress NOTIFY sizeProgressChanged)

public:
    struct SizeSnapshot {
        double date = 0; // seconds since 2001-01-01 00:00:00 UTC
        qint64 total = 0;
        friend bool operator==(const SizeSnapshot &, const SizeSnapshot &) = default;
    };

    explicit PluginStore(StoreServices services = StoreServices::system(), QObject *parent = nullptr);
    ~PluginStore() override;

    // Keys and constants.
    static inline const QString langKey = QStringLiteral("lang");
    static inline const QString sibKeepKey = QStringLiteral("sibeliusKeep");
    static inline const QString modesKey = QStringLiteral("modes");
    static inline const QString sizesKey = QStringLiteral("pluginSizes");
    static inline const QString historyKey = QStringLiteral("sizeHistory");
    static inline const QString customKey = QStringLiteral("customLocations");
    static inline const QString autoRefreshKey = QStringLiteral("autoRefresh");
    // Where undecodable "modes" data is kept before the first save of modes replaces it.
    static inline const QString unreadableModesKey = QStringLiteral("modesUnreadable");
    static const QStringList whitelist;
    static const QList<PluginFormat> modeFormats;
    static const QList<PluginFormat> sibeliusFormats;
    // The most folders below the roots that are watched, the shallowest first (the existing roots always are): a
    // link to a large tree inside a plug-in folder is followed by the walk, but must not have the whole tree watched.
    static constexpr qsizetype maxWatchedFolders = 1000;

    // --- Published state -------------------------------------------------------------------------------------
    const QList<PluginItem> &items() const final { return m_items; }
    bool includeAAX() const { return m_includeAAX; }
    void setIncludeAAX(bool include);
    // The last operation's message in the language current now.
    QString lastMessage() const { return m_lastMessage.text(m_lang); }
    bool lastError() const { return m_lastError; }
    // Views report their own outcomes on the status line, as keys and values: the line follows a later change of
    // language. A text without a key goes in as StatusMessage::plain.
    void setStatus(const StatusMessage &message, bool isError);
    void setStatus(LKey key, std::initializer_list<StatusMessage::Value> values, bool isError)
    {
        setStatus(StatusMessage(key, values), isError);
    }
    void setLastMessage(const StatusMessage &message);
    bool working() const { return m_working; }
    // The store's first scan is running and no list of plug-ins was published yet.
    bool awaitingFirstScan() const { return m_scanRunning && !m_scanPublished; }
    // True from the start of an apply's renames until its outcome, which starts the rescan in the same pass; so
    // `applying || working` never falls between the renames and the rescan that shows them.
    bool applying() const { return m_applying; }
    bool showApply() const { return m_showApply; }
    void setShowApply(bool show);
    const std::optional<QString> &stagedModeID() const { return m_stagedModeID; }
    const std::optional<HostApp> &openAfterApply() const { return m_openAfterApply; }
    void setOpenAfterApply(const std::optional<HostApp> &host);
    const QHash<QString, bool> &pending() const { return m_pending; }
    Lang lang() const { return m_lang; }
    void setLang(Lang lang);
    const QSet<QString> &sibeliusKeep() const { return m_sibeliusKeep; }
    const QList<PluginMode> &modes() const { return m_modes; }
    const QHash<QString, qint64> &sizes() const { return m_sizes; }
    bool computingSizes() const { return m_computingSizes; }
    double sizeProgress() const { return m_sizeProgress; }
    const QList<SizeSnapshot> &sizeHistory() const { return m_sizeHistory; }
    const QStringList &customLocations() const { return m_customLocations; }

    const StoreServices &services() const { return m_services; }
    const Paths &paths() const { return m_services.paths; }

    // The playback engine is never turned off by bulk operations.
    static bool isWhitelisted(const QString &name);
    // The same for a name already lower-cased.
    static bool isWhitelistedLowerCase(const QString &lowerName);

    // --- Scanning ---------------------------------------------------------------------------------------------
    void scan(bool announce);
    QStringList defaultLocations() const;
    QStringList wavesLocations() const;
    QStringList scanRoots() const;
    QList<PluginFormat> visibleFormats() const;
    bool hasWaves() const;
    void addCustomLocation(const QString &path);
    void removeCustomLocation(const QString &path);
    using WalkResult = LibraryWalk::Result;
    // Tests put their own walk in place to decide when each scan's walk finishes; it runs on a thread of its own,
    // which may outlive the store.
    using WalkFunction = std::function<WalkResult(const QStringList &roots, bool includeAAX)>;
    void setWalkFunction(WalkFunction walkFunction) { m_walkFunction = std::move(walkFunction); }
    // Stops this store's walks that run now: each lists no further folder and publishes nothing. Called when the
    // application quits; a scan asked for later walks as usual.
    void stopWalking();

    // --- Folder watching --------------------------------------------------------------------------------------
public slots:
    // Called for folder events and when the application becomes active.
    void diskChanged();

public:
    void startWatching();
    // Timers and the folder watcher are the platform's unless a test hands in its own (before the first scan).
    void setScheduler(std::shared_ptr<Scheduler> scheduler);
    void setFolderWatcher(FolderWatcher *watcher); // the store takes it over
    // Every folder watched now: the existing scan roots and the folders the last walk listed.
    const QStringList &watchedPaths() const { return m_watchedPaths; }
    static constexpr double watchDebounceSeconds = 1.5;
    static constexpr double watchLatencySeconds = 1.0;
    static constexpr double minSecondsSinceScan = 2.0;
    // How long after the program's own renames start, and after they end, folder events are taken as theirs.
    static constexpr double watchQuietSeconds = 6.0;
    // Whether a debounced folder event may rescan now. An event that finds a condition failing is kept, and rescanned
    // for as soon as they all hold, unless a scan that started after it has seen the change already.
    static bool autoRescanAllowed(bool autoRefresh, double now, double suppressUntil, double lastScanFinished,
                                  bool pendingEmpty, bool working, bool computingSizes,
                                  double secondsSinceScan = minSecondsSinceScan);
    // The times of watching; tests hand in their own (with the clock and the scheduler).
    struct WatchTimes {
        double debounce = watchDebounceSeconds;
        double sinceScan = minSecondsSinceScan;
        double quiet = watchQuietSeconds;
    };
    void setWatchTimes(const WatchTimes &times) { m_watchTimes = times; }

    // --- Staging ----------------------------------------------------------------------------------------------
    void setDesired(const PluginItem &item, bool on);
    // Many plug-ins by the same rule in one change of the staged set; one at a time copies the set each time.
    void setDesired(const QList<std::pair<PluginItem, bool>> &desired);
    // The one staging rule: an entry only where the desired state differs from the disk.
    static void stageInto(QHash<QString, bool> &pending, const PluginItem &item, bool on);
    bool effectiveEnabled(const PluginItem &item) const;
    void stageEnableAll();
    void stageDisableIDs(const QSet<QString> &ids);
    void stageEnableIDs(const QSet<QString> &ids);
    void discardPending();
    // A problem search's round: staged as no mode's, so a clean apply stamps none, and presented when it changes
    // anything on disk.
    void stageSearchRound(const QList<std::pair<PluginItem, bool>> &desired) final;
    bool allOn() const;

    // --- Sibelius mode ----------------------------------------------------------------------------------------
    // Stages every AU, VST and VST3 plug-in off except the playback engine and the exceptions.
    void stageSibeliusMode();
    // Keeping adds only ids of current Sibelius-format plug-ins; releasing removes any id, installed or not.
    void setSibeliusKeep(const QSet<QString> &ids, bool keep);
    // The exception editor's Save: exactly those ids that name a current Sibelius-format plug-in.
    void replaceSibeliusKeep(const QSet<QString> &ids);
    // Recomputed on every read, in the store's order.
    QList<PluginItem> sibeliusItems() const;
    int sibeliusKeptCount() const;
    // What applying Sibelius mode would still turn off, judged by the staged state.
    QList<PluginItem> sibeliusUncovered() const;
    // Sibelius mode holds: there are Sibelius-format plug-ins and applying the mode would turn none of them off.
    bool sibeliusHolds() const;
    // The sizes of the three lists above and whether any Sibelius-format plug-in is off now, in one pass.
    struct SibeliusCounts {
        int items = 0;
        int kept = 0;
        int uncovered = 0;
        bool someOff = false;
    };
    SibeliusCounts sibeliusCounts() const;

    // --- Modes ------------------------------------------------------------------------------------------------
    std::optional<PluginMode> createMode(const QString &name, const QSet<QString> &ids,
                                         const std::optional<QList<PluginFormat>> &formats,
                                         const std::optional<QString> &appID);
    void renameMode(const PluginMode &mode, const QString &name);
    void addToMode(const PluginMode &mode, const QSet<QString> &ids);
    void removeFromMode(const PluginMode &mode, const QSet<QString> &ids);
    void updateMode(const PluginMode &mode, const QString &name, const QSet<QString> &ids);
    void setModeFormats(const PluginMode &mode, const QList<PluginFormat> &formats);
    void deleteMode(const PluginMode &mode);
    void persistModes();
    QList<PluginFormat> formats(const PluginMode &mode) const;
    bool isActive(const PluginMode &mode) const;
    std::pair<int, int> modeCounts(const PluginMode &mode) const; // (off, on)
    void stageMode(const PluginMode &mode);

    // --- Applying ---------------------------------------------------------------------------------------------
    // Carries out the staged changes as renames, reports the outcome and rescans. Refused while an apply runs.
    void applyPending();
    // The renames the staged changes come to, in store order. A bundle that diskPath() refuses is never renamed.
    QList<RenameMove> pendingMoves() const;

    // --- Sizes ------------------------------------------------------------------------------------------------
    void computeSizes();
    void fillMissingSizes();
    qint64 totalBytes() const;
    // Stops a running measurement for good: it reads no further folder and publishes nothing, and later ones do not
    // start. Called when the application quits, so quitting never waits for a measurement.
    void stopMeasuring();
    static constexpr int maxSizeSnapshots = 30;

private:
    // `json`: the sizes as they are now, as the settings keep them.
    void persistSizes(QByteArray json);
    // fillMissingSizes() with sizes measured for a list that was replaced meanwhile: those of plug-ins still
    // missing a size are taken instead of being measured again.
    void fillMissingSizes(QHash<QString, qint64> measuredBefore);
    // Records the day's total: the day's snapshot is replaced, a new day appended; the newest 30 days are kept.
    void appendSnapshot(qint64 total);

public:

    // --- Duplicates -------------------------------------------------------------------------------------------
    // Copies of one plug-in in one format: key is the lower-cased name, "|" and the format label.
    struct DuplicateGroup {
        QString key;
        QList<PluginItem> items; // two or more, in the store's order
    };
    QList<DuplicateGroup> duplicateGroups() const;
    // duplicateGroups().size(), without gathering the groups.
    int duplicateGroupCount() const;
    // Names (lower-cased) installed in more than one format.
    int severalFormatsCount() const;
    // Worked out once per list of items.
    const LibraryFacts &facts() const;

    // --- Libraries and unneeded copies (PluginStoreLibraries.cpp) ----------------------------------------------
    // Every format at least one of the hosts loads.
    static QSet<PluginFormat> neededFormats(const QList<HostApp> &hosts);
    // The installed copies those hosts do not need: of each plug-in (its lower-cased name) that a host loads in
    // one of its formats, the items in formats no host loads. Waves shells never count. Groups come in the order
    // of their first item, items in store order.
    QList<PluginItem> copies(const QList<HostApp> &hosts) const;

    // --- Export and import ------------------------------------------------------------------------------------
    // Writes the plug-in list as JSON; an earlier file at the path survives a failed write.
    void exportState(const QString &filePath);
    // Stages the states the file asks for, only for plug-ins this scan found.
    void importState(const QString &filePath);

    // --- Reports ----------------------------------------------------------------------------------------------
    // What the reports read outside the store. An empty part means this computer's (or, for the clipboard and the
    // architecture check, none yet): the application hands in its clipboard and the check's results.
    struct ReportServices {
        std::shared_ptr<SystemInfo> system;
        std::shared_ptr<Clipboard> clipboard;
        // The architecture check's results, by plug-in id.
        std::function<ArchitectureMap()> checkedArchitectures;
        // One bundle's architectures, read from disk; bundleArchitectures unless replaced.
        std::function<std::optional<Architectures>(const QString &bundlePath)> readArchitectures;
    };
    void setReportServices(ReportServices services);
    // Every plug-in as a CSV row (by lower-cased name, then format label) under a fixed header. Reads no bundle: the
    // caller reads architectures beforehand, off the main thread.
    QString csv(const ArchitectureMap &archs) const;
    // A text to send to a plug-in vendor: this computer, the host and the note when given, then one block per
    // plug-in in the given order. Architectures the check has not covered are read from the bundles only for
    // reports of at most reportDiskReadLimit plug-ins, so a large report never waits on the disk.
    QString supportReport(const QList<PluginItem> &items, const std::optional<HostApp> &host,
                          const std::optional<QString> &note) const;
    // Puts the support report on the clipboard and says so on the status line.
    void copySupportReport(const QList<PluginItem> &items, const std::optional<HostApp> &host,
                           const std::optional<QString> &note);
    // This computer's model identifier ("Mac14,2"); may be empty.
    static QString hardwareModel();
    static constexpr int reportDiskReadLimit = 20;

private:
    ReportServices m_reportServices;

public:

signals:
    void itemsChanged();
    void includeAAXChanged();
    void lastMessageChanged();
    void lastErrorChanged();
    void workingChanged();
    void applyingChanged();
    void showApplyChanged();
    void openAfterApplyChanged();
    void pendingChanged();
    void langChanged();
    void sibeliusKeepChanged();
    void modesChanged();
    void sizesChanged();
    void computingSizesChanged();
    void sizeProgressChanged();
    void sizeHistoryChanged();
    void customLocationsChanged();
    // Once per pass in which anything published changed.
    void changed();

private:
    enum class Property {
        items,
        includeAAX,
        lastMessage,
        lastError,
        working,
        applying,
        showApply,
        openAfterApply,
        pending,
        lang,
        sibeliusKeep,
        modes,
        sizes,
        computingSizes,
        sizeProgress,
        sizeHistory,
        customLocations,
        count
    };

    void loadFromDefaults();
    void reportDefaultsProblem(const DefaultsProblem &problem);
    // Sibelius mode's rule for the item at an index: kept on (whitelisted or an exception), and what applying the
    // mode would still turn off.
    bool sibeliusKeepsOn(qsizetype index) const;
    bool sibeliusWouldTurnOff(qsizetype index) const;
    void touch(Property property);
    void publishChanges();

    // Setters of published state; each marks the property for the next notification.
    void setItems(QList<PluginItem> items, std::optional<LibraryFacts> facts = std::nullopt);
    void setLastError(bool error);
    // `working` is true while the newest scan or an apply is outstanding. A superseded scan holds nothing: its walk
    // may never come back (a dead network folder), and its result is dropped anyway.
    void updateWorking();
    void setPending(QHash<QString, bool> pending);
    // A message that tells what was just staged: it goes when nothing is staged any more, by whatever way.
    void setStagingMessage(const StatusMessage &message);
    void setSibeliusKeepSet(QSet<QString> keep); // saves at once
    void persistSibeliusKeep();
    void setModes(QList<PluginMode> modes);
    // The members of a mode as a set, made once per list of ids: the dashboard, the menu bar and the mode's screen
    // ask whether a mode is active and how many it turns on at every change of the store, and at fifty thousand
    // members making the set costs far more than looking every plug-in up in it.
    std::shared_ptr<const QSet<QString>> memberSet(const PluginMode &mode) const;
    struct MemberSet {
        QStringList ids; // held, so its data cannot be freed and another list take its place
        std::shared_ptr<const QSet<QString>> set;
    };
    mutable QList<MemberSet> m_memberSets;
    void setSizes(QHash<QString, qint64> sizes);
    void setComputingSizes(bool computing);
    void setSizeProgress(double progress);
    void setSizeHistory(QList<SizeSnapshot> history);
    void setCustomLocations(QStringList locations);
    void saveCustomLocations();

    double now() const;

    StoreServices m_services;

    QList<PluginItem> m_items;
    mutable std::optional<LibraryFacts> m_facts; // of m_items, once asked for
    bool m_includeAAX = true;
    StatusMessage m_lastMessage;
    bool m_messageTellsStaging = false;
    bool m_lastError = false;
    bool m_working = false;
    bool m_showApply = false;
    std::optional<QString> m_stagedModeID;
    std::optional<HostApp> m_openAfterApply;
    QHash<QString, bool> m_pending;
    Lang m_lang = Lang::en;
    QSet<QString> m_sibeliusKeep;
    QList<PluginMode> m_modes;
    QHash<QString, qint64> m_sizes;
    bool m_computingSizes = false;
    double m_sizeProgress = 0;
    QList<SizeSnapshot> m_sizeHistory;
    QStringList m_customLocations;
    bool m_fillingSizes = false;
    quint64 m_itemsGeneration = 0; // counts the lists set, so work begun on one list can tell it was replaced
    quint64 m_sizesGeneration = 0; // counts the sizes set, so text made of older sizes is never written
    std::shared_ptr<MeasurementStop> m_sizeStop = std::make_shared<MeasurementStop>();
    std::shared_ptr<MeasurementStop> m_walkStop = std::make_shared<MeasurementStop>();

    // --- Scanning state ---
    double m_lastScanFinished;
    // The folders the last published walk listed.
    QStringList m_walkedFolders;
    WalkFunction m_walkFunction;
    // Only the newest scan publishes: an older walk that finishes later would bring back a stale list.
    quint64 m_scanGeneration = 0;
    // The newest scan's walk has not come back yet.
    bool m_scanRunning = false;
    bool m_scanPublished = false;
    void publishScan(WalkResult found, bool announce);

    // --- Watching state ---
    QStringList m_watchedPaths;
    double m_suppressWatchUntil;
    std::shared_ptr<Scheduler> m_scheduler;
    std::shared_ptr<Timer> m_watchDebounce;
    // Looks again at a change that had to wait, once what held it back is over.
    std::shared_ptr<Timer> m_watchRetry;
    WatchTimes m_watchTimes;
    // A folder changed (or the application came to the front) since the newest scan started: its walk may have
    // passed the change. Never set by the program's own renames.
    bool m_changeUnscanned = false;
    FolderWatcher *m_folderWatcher = nullptr; // a child of the store
    Scheduler &scheduler();
    FolderWatcher &folderWatcher();
    bool autoRefreshOn() const;
    void autoRescanCheck();
    // Called when staged changes, a scan or apply, or a size measurement end: a change kept meanwhile is looked at.
    void watchHoldEnded();

    // --- Applying state ---
    // `notSwitched`: the file names of staged bundles left as they were, for the outcome's message.
    void runMoves(const QList<RenameMove> &moves, const QStringList &notSwitched);
    void finishApply(const std::optional<ApplyResult> &result, const QStringList &notSwitched);
    void setApplying(bool applying);
    bool m_applying = false;

    // --- Notification state ---
    quint32 m_dirty = 0;
    OncePerPass m_publish{this, [this] { publishChanges(); }};
    // Values last signalled, so that a change undone within one pass is not signalled.
    bool m_notifiedWorking = false;
    bool m_notifiedApplying = false;
    bool m_notifiedLastError = false;
    bool m_notifiedShowApply = false;
    bool m_notifiedIncludeAAX = true;
    bool m_notifiedComputingSizes = false;
    QString m_notifiedLastMessage;
    // The stored "modes" as their JSON text, when they could not be read.
    std::optional<QByteArray> m_unreadableModes;
    // A problem of the settings file found before the first scan was published, said after its messages.
    std::optional<StatusMessage> m_messageAfterFirstScan;
};
