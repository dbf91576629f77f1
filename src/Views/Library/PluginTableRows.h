#pragma once

#include "Localization.h"
#include "Platform/WorkPool.h"
#include "Views/Library/PluginGrouping.h"
#include "Views/Library/RowParts.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <tuple>

class PluginStore;

// One row of the plug-in table with everything its cells show, worked out when the row is built or updated, so
// painting only reads.
struct PluginTableRow {
    struct Badge {
        PluginFormat format;
        bool on;
        bool pending;
    };
    PluginGroup group;
    Qt::CheckState check = Qt::Unchecked;
    QList<Badge> badges;
    QString sizeText;   // empty for a size of 0
    QString modesText;  // the names of the modes holding any copy, in the store's order
    bool playbackEngine = false;
    bool sibeliusKept = false;
};

// What the rows show besides the items, as the store held it at one moment: copies, which share the store's data
// until either side changes, so rows can be made of them on any thread.
struct PluginRowFacts {
    QHash<QString, bool> pending;
    QHash<QString, qint64> sizes;
    QList<PluginMode> modes;
    QSet<QString> sibeliusKeep;
    Lang lang = Lang::en;

    static PluginRowFacts of(const PluginStore &store);
};

// The steps that make a row and keep it up to date, on plain values: the same on the main thread and on a worker.
namespace PluginRows {

// The modes holding each item id, as indices into `modes`.
QHash<QString, QList<int>> modesByItem(const QList<PluginMode> &modes);

// Formatting a size is the dearest step of a row: the texts are kept, for one language at a time.
class SizeTexts {
public:
    const QString &text(qint64 size, Lang lang, qsizetype rows);
    void clear() { m_texts.clear(); }

private:
    QHash<qint64, QString> m_texts;
    Lang m_lang = Lang::en;
};

void updateStates(PluginTableRow &row, const QHash<QString, bool> &pending);
// `sameLang`: the row's size text is in `lang` already, so a size that stayed keeps it.
void updateSize(PluginTableRow &row, const QHash<QString, qint64> &sizes, SizeTexts &texts, Lang lang, qsizetype rows,
                bool sameLang = false);
void updateMarks(PluginTableRow &row, const QList<PluginMode> &modes, const QHash<QString, QList<int>> &modesOf,
                 const QSet<QString> &sibeliusKeep);
// A row of a group whose size was summed from `facts.sizes`.
PluginTableRow make(PluginGroup group, const PluginRowFacts &facts, const QHash<QString, QList<int>> &modesOf,
                    SizeTexts &texts, qsizetype rows);

// Whether two lists give the same grouping and the same rows for the same facts: the same items (sameShownItem) in
// the same order.
bool sameRows(const QList<PluginItem> &a, const QList<PluginItem> &b);

// Lets go of values on a worker thread: freeing the grouping and rows of fifty thousand plug-ins, and the list they
// were made of, holds a thread for tens of milliseconds.
template <typename... Values>
void releaseOffThread(Values &&...values)
{
    workPool().start([held = std::make_tuple(std::forward<Values>(values)...)]() mutable {
        held = {};
    });
}

} // namespace PluginRows

// The grouping of one plug-in list and the row of every product with all its copies (by key), made together from
// the list and the facts as they were when it came.
struct PluginRowsBuild {
    QList<PluginItem> items; // the list, held: its data tells it from every other list
    GroupingIndex index;
    QList<PluginTableRow> rows;
    PluginRowFacts facts;

    // `previous`, when its list gives the same rows (a rescan that found the library unchanged), lends its grouping
    // and rows, which are then only brought up to the facts and given the new list's items. When the lists differ in
    // a few plug-ins, it lends what stayed: the texts worked out for the items and names that stayed and the rows of
    // the products whose copies all stayed; only the rest is made afresh.
    static std::shared_ptr<const PluginRowsBuild> make(QList<PluginItem> items, PluginRowFacts facts,
                                                       const PluginRowsBuild *previous = nullptr);
    bool isOf(const QList<PluginItem> &list) const { return items.constData() == list.constData(); }
};

// The grouping and rows of the store's plug-in list for every plug-in table of the store: made after each new list
// on a worker thread and handed back whole, so neither a table shown during a rescan nor one shown after it groups
// a large library on the main thread, and a table of a window opened later finds them made. Until a new list's are
// back, the last ones made stay the latest. It lives beside the store (its child) from the first time it is asked
// for; the main window asks for it when it is made, so that the rows are ready by the first visit.
class PluginRowSource : public QObject {
    Q_OBJECT

public:
    // Runs a build; the thread pool's by default. Tests run it when they choose.
    using Runner = std::function<void(std::function<void()>)>;

    static PluginRowSource &of(PluginStore &store);

    // The latest made; none before the first.
    const std::shared_ptr<const PluginRowsBuild> &latest() const { return m_latest; }
    // Whether the latest is of the store's list as it is now.
    bool isCurrent() const;

    // Lists shorter than this are made on the spot, in the pass that brought them: a hand-back from a thread would
    // take longer than their rows do.
    static constexpr qsizetype madeOnTheSpotBelow = 2000;
    void setMadeOnTheSpotBelow(qsizetype count) { m_onTheSpotBelow = count; }
    void setRunner(Runner runner) { m_run = std::move(runner); }

signals:
    // A new latest.
    void built();

private:
    explicit PluginRowSource(PluginStore &store);
    void itemsChanged();

    PluginStore &m_store;
    std::shared_ptr<const PluginRowsBuild> m_latest;
    quint64 m_requested = 0; // builds started
    quint64 m_published = 0; // the build that is the latest
    QList<PluginItem> m_building; // the list of the build started last
    qsizetype m_onTheSpotBelow = madeOnTheSpotBelow;
    Runner m_run;
};
