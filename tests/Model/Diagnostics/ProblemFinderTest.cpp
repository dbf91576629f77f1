#include "Model/Diagnostics/ProblemFinder.h"

#include "Platform/WorkPool.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <algorithm>
#include <limits>

namespace {

using Answer = ProblemFinder::Answer;

// A store over an in-memory disk: each scan publishes `disk`, and applying flips the staged plug-ins on it.
struct FinderFixture : StoreFixture {
    QList<PluginItem> disk;
    std::unique_ptr<PluginStore> store = makeStore();
    std::unique_ptr<ProblemFinder> finder = std::make_unique<ProblemFinder>(defaults);
    HostApp host{QStringLiteral("com.example.host"), QStringLiteral("Host"), {PluginFormat::vst3},
                 QStringLiteral("/Applications/Host.app")};

    FinderFixture()
    {
        store->setWalkFunction([this](const QStringList &, bool) { return PluginStore::WalkResult{disk, {}}; });
    }

    static QString idOf(const QString &name) { return QStringLiteral("/p/") + name + QStringLiteral(".vst3"); }

    void add(const QString &name, bool enabled = true, const QString &vendor = {},
             PluginFormat format = PluginFormat::vst3)
    {
        const QString id = idOf(name);
        disk.append({id, name, format, enabled ? id : id + QStringLiteral(".disabled"), enabled, vendor, {}});
    }

    // Plug-ins named by single letters, all on: "ABCDE".
    void addAll(const QString &letters)
    {
        for (const QChar letter : letters)
            add(QString(letter));
    }

    void scan() { scanAndWait(*store); }

    // What the apply sheet would do: every staged change reaches the disk, then the store rescans.
    void applyStaged()
    {
        for (PluginItem &item : disk) {
            const auto wanted = store->pending().constFind(item.id);
            if (wanted == store->pending().cend())
                continue;
            item.enabled = *wanted;
            item.currentPath = item.enabled ? item.id : item.id + QStringLiteral(".disabled");
        }
        store->setShowApply(false);
        scan();
    }

    // Names of the plug-ins off on disk, in disk order.
    QString offOnDisk() const
    {
        QString names;
        for (const PluginItem &item : disk) {
            if (!item.enabled)
                names += item.name;
        }
        return names;
    }

    static QString namesOf(const QStringList &ids)
    {
        QString names;
        for (const QString &id : ids)
            names += id.section(QLatin1Char('/'), -1).chopped(5);
        return names;
    }

    QString staged() const
    {
        QStringList ids = store->pending().keys();
        std::sort(ids.begin(), ids.end());
        QString text;
        for (const QString &id : std::as_const(ids))
            text += namesOf({id}) + (store->pending().value(id) ? QStringLiteral("+") : QStringLiteral("-"));
        return text;
    }

    // A new finder on the same defaults, as after a restart: the one before has ended first.
    void restart()
    {
        finder.reset();
        finder = std::make_unique<ProblemFinder>(defaults);
    }

    // What the settings hold once the session's text, made on a worker, has come back.
    std::optional<BisectSession> saved() const
    {
        workPool().waitForDone();
        drainEvents();
        const auto data = defaults->data(ProblemFinder::key);
        return data ? BisectSession::fromJson(*data) : std::nullopt;
    }
};

// What the settings hold this moment, without letting a text still being made come back.
std::optional<BisectSession> savedNow(const UserDefaults &defaults)
{
    const auto data = defaults.data(ProblemFinder::key);
    return data ? BisectSession::fromJson(*data) : std::nullopt;
}

QStringList ids(const QString &letters)
{
    QStringList list;
    for (const QChar letter : letters)
        list.append(FinderFixture::idOf(QString(letter)));
    return list;
}

} // namespace

// Each row answers after applying each round; `off` lists what is off on disk in each round.
TEST(ProblemFinder, HalvingScenarios)
{
    struct Case {
        const char *plugins;
        const char *answers; // f fine, s stuck, u unsure
        QStringList off;     // on disk, per round answered
        qint64 round;
        qint64 totalRounds;
        std::optional<QString> found;
        const char *suspects;
        const char *keptOff;
    };
    const Case cases[] = {
        {"ABCDE", "sf", {"AB", "ABC"}, 3, 3, "C", "C", "AB"},
        {"ABCDE", "ssf", {"AB", "ABC", "ABCD"}, 4, 4, "D", "D", "ABC"},
        {"ABCDE", "sss", {"AB", "ABC", "ABCD"}, 4, 4, "E", "E", "ABCD"},
        {"ABCDE", "ff", {"AB", "A"}, 3, 3, "A", "A", ""},
        {"ABCDE", "fs", {"AB", "A"}, 3, 3, "B", "B", "A"},
        {"ABCDE", "s", {"AB"}, 2, 3, std::nullopt, "CDE", "AB"},
        {"ABCDE", "usuf", {"AB", "AB", "ABC", "ABC"}, 3, 3, "C", "C", "AB"},
        {"AB", "f", {"A"}, 2, 2, "A", "A", ""},
        {"AB", "s", {"A"}, 2, 2, "B", "B", "A"},
        {"ABC", "s", {"A"}, 2, 2, std::nullopt, "BC", "A"},
        {"ABCDEFGHI", "fff", {"ABCD", "AB", "A"}, 4, 4, "A", "A", ""},
        // An answer once the culprit is known keeps it: halving one suspect would leave none.
        {"ABCDEFGHI", "ffff", {"ABCD", "AB", "A"}, 4, 4, "A", "A", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.plugins) + " " + c.answers);
        FinderFixture f;
        f.addAll(QString::fromLatin1(c.plugins));
        f.scan();
        f.finder->start(f.host, *f.store);
        int step = 0;
        for (const char answer : std::string(c.answers)) {
            if (step < c.off.size()) {
                // The sheet is asked for whenever a round staged something (an unsure answer after applying does not).
                EXPECT_EQ(f.store->showApply(), !f.store->pending().isEmpty());
                f.applyStaged();
                EXPECT_EQ(f.offOnDisk(), c.off[step]) << "round " << step + 1;
                EXPECT_TRUE(f.finder->isApplied(f.store->items()));
            }
            f.finder->answer(answer == 'f' ? Answer::fine : answer == 's' ? Answer::stuck : Answer::unsure, *f.store);
            ++step;
        }
        ASSERT_TRUE(f.finder->session());
        const BisectSession &session = *f.finder->session();
        EXPECT_EQ(session.round, c.round);
        EXPECT_EQ(session.totalRounds, c.totalRounds);
        EXPECT_EQ(session.foundID, c.found ? std::optional(FinderFixture::idOf(*c.found)) : std::nullopt);
        EXPECT_EQ(session.suspects, ids(QString::fromLatin1(c.suspects)));
        EXPECT_EQ(session.keptOff, ids(QString::fromLatin1(c.keptOff)));
        EXPECT_EQ(session.candidates, ids(QString::fromLatin1(c.plugins)));
        EXPECT_EQ(f.saved(), session);
        // Once found, the last round's plug-ins stay as they are on disk until the user finishes.
        if (c.found) {
            EXPECT_TRUE(f.store->pending().isEmpty());
        }
    }
}

TEST(ProblemFinder, RoundEstimateUsesWholeNumbers)
{
    const std::pair<qsizetype, qint64> cases[] = {
        {0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 3}, {9, 4}, {16, 4}, {17, 5},
        {1 << 20, 20}, {(1 << 20) + 1, 21}, {(qsizetype(1) << 40) + 1, 41}};
    for (const auto &[n, rounds] : cases)
        EXPECT_EQ(BisectSession::roundsFor(n), rounds) << n;
}

TEST(ProblemFinder, StartTakesTheHostsEnabledPluginsInVendorThenNameOrder)
{
    FinderFixture f;
    f.add(QStringLiteral("Ozone"), true, QStringLiteral("izotope")); // "iZotope": lower-case sorts after "Zeta"
    f.add(QStringLiteral("beta"), true, QStringLiteral("zeta"));
    f.add(QStringLiteral("Zed"));
    f.add(QStringLiteral("Alpha"), true, QStringLiteral("zeta"));
    f.disk.append({QStringLiteral("/q/Alpha.vst3"), QStringLiteral("alpha"), PluginFormat::vst3,
                   QStringLiteral("/q/Alpha.vst3"), true, QStringLiteral("zeta"), {}}); // same key: store order
    f.add(QStringLiteral("apple"), true, QStringLiteral("mycompany")); // a generic vendor: no display name
    f.add(QStringLiteral("Off"), false);
    f.add(QStringLiteral("Comp"), true, {}, PluginFormat::au);
    f.scan();
    // Staged changes do not matter: the disk state does.
    f.store->setDesired(f.store->items().first(), false);

    QStringList expected{FinderFixture::idOf("apple"), FinderFixture::idOf("Zed"), FinderFixture::idOf("Alpha"),
                         QStringLiteral("/q/Alpha.vst3"), FinderFixture::idOf("beta"), FinderFixture::idOf("Ozone")};
    QStringList storeOrder;
    for (const PluginItem &item : ProblemFinder::candidates(f.host, f.store->items()))
        storeOrder.append(item.id);
    EXPECT_EQ(storeOrder.size(), 6);
    EXPECT_EQ(storeOrder.first(), FinderFixture::idOf("Ozone"));

    f.finder->start(f.host, *f.store);
    ASSERT_TRUE(f.finder->session());
    EXPECT_EQ(f.finder->session()->candidates, expected);
    EXPECT_EQ(f.finder->session()->appID, f.host.id);
    EXPECT_EQ(f.finder->session()->totalRounds, 3);
    EXPECT_FALSE(f.finder->session()->restoring);
    EXPECT_FALSE(f.finder->session()->keepCulpritOff);
    // The first three in test order go off; the hand-made entry of a candidate that the round wants on goes.
    EXPECT_EQ(f.staged(), "Alpha-Zed-apple-");
    EXPECT_EQ(f.store->pending().value(FinderFixture::idOf("Alpha")), false);
}

TEST(ProblemFinder, StartWithoutCandidatesOrWithASessionChangesNothing)
{
    FinderFixture f;
    f.add(QStringLiteral("A"));
    f.add(QStringLiteral("B"));
    f.add(QStringLiteral("Off"), false);
    f.scan();
    const HostApp auHost{QStringLiteral("com.example.au"), QStringLiteral("AU Host"), {PluginFormat::au}, {}};

    f.finder->start(auHost, *f.store);
    EXPECT_FALSE(f.finder->session());
    EXPECT_EQ(f.defaults->writeCount(), 1); // only the removal at creation

    f.finder->start(f.host, *f.store);
    ASSERT_TRUE(f.finder->session());
    const BisectSession first = *f.finder->session();
    f.applyStaged();
    EXPECT_EQ(f.offOnDisk(), "AOff");

    // A second start would make a test of B alone and leave A off with no restore.
    (void)f.saved();
    const int writes = f.defaults->writeCount();
    f.finder->start(auHost, *f.store);
    f.finder->start(f.host, *f.store);
    EXPECT_EQ(f.finder->session(), first);
    EXPECT_EQ(f.saved(), first);
    EXPECT_EQ(f.defaults->writeCount(), writes);
    EXPECT_TRUE(f.store->pending().isEmpty());
}

TEST(ProblemFinder, OneCandidateIsFoundAtOnceAndNothingIsStaged)
{
    FinderFixture f;
    f.add(QStringLiteral("Solo"));
    f.scan();
    f.finder->start(f.host, *f.store);
    ASSERT_TRUE(f.finder->session());
    EXPECT_EQ(f.finder->session()->round, 1);
    EXPECT_EQ(f.finder->session()->totalRounds, 1);
    EXPECT_EQ(f.finder->session()->foundID, FinderFixture::idOf("Solo"));
    EXPECT_TRUE(f.store->pending().isEmpty());
    EXPECT_FALSE(f.store->showApply());

    // Nothing was turned off, so a restore that turns the culprit back on is on disk already: the search ends at once.
    FinderFixture kept;
    kept.add(QStringLiteral("Solo"));
    kept.scan();
    kept.finder->start(kept.host, *kept.store);
    f.finder->finish(false, *f.store);
    EXPECT_FALSE(f.finder->session());
    EXPECT_FALSE(f.defaults->contains(ProblemFinder::key));
    // Kept off, the culprit is staged off and the search waits for that apply.
    kept.finder->finish(true, *kept.store);
    EXPECT_EQ(kept.staged(), "Solo-");
    EXPECT_TRUE(kept.finder->session());
    kept.applyStaged();
    kept.finder->closeIfRestored(kept.store->items());
    EXPECT_FALSE(kept.finder->session());
}

TEST(ProblemFinder, StagingTouchesOnlyCandidatesAndClearsTheStagedMode)
{
    FinderFixture f;
    f.addAll(QStringLiteral("ABCD"));
    f.add(QStringLiteral("Other"), true, {}, PluginFormat::au);
    f.scan();
    const auto mode =
        f.store->createMode(QStringLiteral("Mix"), {FinderFixture::idOf("A")}, std::nullopt, std::nullopt);
    ASSERT_TRUE(mode);
    f.store->stageMode(*mode);
    ASSERT_TRUE(f.store->stagedModeID());
    f.store->discardPending();
    f.store->stageMode(*mode); // stagedModeID set again, and some entries pending
    f.store->setDesired(f.disk[4], false); // a plug-in of another format
    f.store->setDesired(f.disk[3], true);  // equal to its disk state: no entry (the rule)

    f.finder->start(f.host, *f.store);
    EXPECT_EQ(f.staged(), "A-B-Other-");
    EXPECT_FALSE(f.store->stagedModeID());
    EXPECT_TRUE(f.store->showApply());

    // A candidate's hand-made entry that the round does not want goes; the disk already matches for C.
    f.store->setDesired(f.disk[2], false);
    f.finder->stageRound(*f.store);
    EXPECT_EQ(f.staged(), "A-B-Other-");

    // Applied: the round stages nothing, and the apply sheet is not asked for.
    f.store->setDesired(f.disk[4], true); // drops the Other entry (disk matches)
    f.applyStaged();
    f.finder->stageRound(*f.store);
    EXPECT_TRUE(f.store->pending().isEmpty());
    EXPECT_FALSE(f.store->showApply());

    // A candidate gone from the store is skipped, by staging and by the applied check.
    f.disk.removeAt(0);
    f.scan();
    f.finder->stageRound(*f.store);
    EXPECT_TRUE(f.store->pending().isEmpty());
    EXPECT_TRUE(f.finder->isApplied(f.store->items()));
    EXPECT_EQ(f.finder->session()->suspects, ids("ABCD"));
}

TEST(ProblemFinder, UnsureStagesTheSameRoundAgainWithoutSaving)
{
    FinderFixture f;
    f.addAll(QStringLiteral("ABCDE"));
    f.scan();
    f.finder->start(f.host, *f.store);
    const QString firstRound = f.staged();
    const BisectSession before = *f.finder->session();
    f.store->discardPending();
    f.store->setShowApply(false);
    (void)f.saved();
    const int writes = f.defaults->writeCount();

    f.finder->answer(Answer::unsure, *f.store);
    EXPECT_EQ(f.staged(), firstRound);
    EXPECT_TRUE(f.store->showApply());
    EXPECT_EQ(f.finder->session(), before);
    EXPECT_EQ(f.saved(), before);
    EXPECT_EQ(f.defaults->writeCount(), writes);
}

TEST(ProblemFinder, FinishRestoresTheCandidates)
{
    struct Case {
        const char *name;
        const char *answers;
        bool keepCulpritOff;
        const char *staged;      // right after finish
        const char *offAfter;    // on disk once the restore is applied
    };
    const Case cases[] = {
        {"culprit found and kept off", "sf", true, "A+B+", "Cx"},
        {"culprit found and turned back on", "sf", false, "A+B+C+", "x"},
        {"stopped during a round: all back on, whatever the argument", "s", true, "A+B+C+", "x"},
        {"stopped before any answer", "", false, "A+B+", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FinderFixture f;
        f.addAll(QStringLiteral("ABCDE"));
        f.add(QStringLiteral("x"), false); // off before the start: never a candidate, never turned on
        f.scan();
        f.finder->start(f.host, *f.store);
        for (const char answer : std::string(c.answers)) {
            f.applyStaged();
            f.finder->answer(answer == 'f' ? Answer::fine : Answer::stuck, *f.store);
        }
        f.applyStaged();
        f.finder->finish(c.keepCulpritOff, *f.store);
        ASSERT_TRUE(f.finder->session());
        EXPECT_EQ(f.finder->session()->restoring, true);
        EXPECT_EQ(f.finder->session()->keepCulpritOff, c.keepCulpritOff);
        EXPECT_EQ(f.staged(), c.staged);
        EXPECT_EQ(f.saved(), f.finder->session());

        // Answers are ignored while restoring.
        const BisectSession restoring = *f.finder->session();
        f.finder->answer(Answer::fine, *f.store);
        EXPECT_EQ(f.finder->session(), restoring);

        // Not applied yet: the search stays open, also across a restart.
        f.finder->closeIfRestored(f.store->items());
        f.restart();
        EXPECT_EQ(f.finder->session(), restoring);

        f.applyStaged();
        EXPECT_EQ(f.offOnDisk(), c.offAfter);
        f.finder->closeIfRestored(f.store->items());
        EXPECT_FALSE(f.finder->session());
        EXPECT_FALSE(f.defaults->contains(ProblemFinder::key));
    }
}

TEST(ProblemFinder, ASearchSurvivesARestart)
{
    FinderFixture f;
    f.addAll(QStringLiteral("ABCDE"));
    f.scan();
    f.finder->start(f.host, *f.store);
    f.applyStaged();
    f.finder->answer(Answer::stuck, *f.store);
    const BisectSession running = *f.finder->session();

    f.restart();
    EXPECT_EQ(f.finder->session(), running);
    f.applyStaged();
    f.finder->answer(Answer::fine, *f.store);
    EXPECT_EQ(f.finder->session()->foundID, FinderFixture::idOf("C"));
}

TEST(ProblemFinder, SavedSessionJson)
{
    BisectSession session;
    session.appID = QStringLiteral("com.example.host");
    session.candidates = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    session.suspects = {QStringLiteral("b"), QStringLiteral("c")};
    session.keptOff = {QStringLiteral("a")};
    session.round = 2;
    session.totalRounds = 2;
    EXPECT_EQ(session.toJson(), R"({"appID":"com.example.host","candidates":["a","b","c"],"keptOff":["a"],)"
                                R"("round":2,"suspects":["b","c"],"totalRounds":2})");
    EXPECT_EQ(BisectSession::fromJson(session.toJson()), session);

    BisectSession finished = session;
    finished.foundID = QStringLiteral("b");
    finished.restoring = true;
    finished.keepCulpritOff = false;
    const auto back = BisectSession::fromJson(finished.toJson());
    EXPECT_EQ(back, finished);
    ASSERT_TRUE(back && back->keepCulpritOff);

    BisectSession absent = finished;
    absent.keepCulpritOff.reset();
    EXPECT_NE(absent, finished); // absent is not false
}

// Paths and names come from disk: any text must be written as Qt's own JSON writer would and read back unchanged.
TEST(ProblemFinder, SavedSessionJsonKeepsAwkwardTexts)
{
    const QStringList texts = {
        QString(),
        QStringLiteral("quote \" and backslash \\ and slash /"),
        QStringLiteral("tab\tnewline\nreturn\rbell\x07 nul") + QChar(0) + QStringLiteral("\x1f\x7f"),
        QStringLiteral("/Library/Audio/Plug-Ins/VST3/Ünïcödé 音 \u00e9\u0301.vst3"),
        QString::fromUcs4(U"emoji \U0001F3B9 beyond the basic plane"),
        QStringLiteral("\u2028 line and paragraph \u2029 separators"),
    };
    for (int restoring = 0; restoring < 2; ++restoring) {
        BisectSession session;
        session.appID = texts[1];
        session.candidates = texts;
        session.suspects = texts.sliced(2);
        session.keptOff = texts.first(2);
        session.round = 9007199254740993; // beyond a double's exact integers
        session.totalRounds = std::numeric_limits<qint64>::max();
        session.foundID = texts[3];
        if (restoring) {
            session.restoring = true;
            session.keepCulpritOff = false;
        }
        SCOPED_TRACE(restoring);
        QJsonObject object{{QStringLiteral("appID"), session.appID},
                           {QStringLiteral("candidates"), QJsonArray::fromStringList(session.candidates)},
                           {QStringLiteral("suspects"), QJsonArray::fromStringList(session.suspects)},
                           {QStringLiteral("keptOff"), QJsonArray::fromStringList(session.keptOff)},
                           {QStringLiteral("round"), session.round},
                           {QStringLiteral("totalRounds"), session.totalRounds},
                           {QStringLiteral("foundID"), *session.foundID}};
        if (restoring) {
            object.insert(QStringLiteral("restoring"), true);
            object.insert(QStringLiteral("keepCulpritOff"), false);
        }
        EXPECT_EQ(session.toJson(), QJsonDocument(object).toJson(QJsonDocument::Compact));
        EXPECT_EQ(BisectSession::fromJson(session.toJson()), session);
    }
}

TEST(ProblemFinder, SavedSessionDecodingTable)
{
    const QByteArray base = R"("appID":"h","candidates":["a","b"],"suspects":["a","b"],"keptOff":[])";
    const std::pair<QByteArray, bool> cases[] = {
        {"{" + base + R"(,"round":1,"totalRounds":1})", true},
        {"{" + base + R"(,"round":1.0,"totalRounds":1,"extra":[1,{}]})", true}, // whole numbers; unknown keys
        {"{" + base + R"(,"round":1,"totalRounds":1,"foundID":null,"restoring":null})", true},
        {"{" + base + R"(,"round":9223372036854775807,"totalRounds":1})", true},
        {"{" + base + R"(,"round":1})", false},                                   // a required key missing
        {"{" + base + R"(,"round":"1","totalRounds":1})", false},
        {"{" + base + R"(,"round":1.5,"totalRounds":1})", false},
        {"{" + base + R"(,"round":1e300,"totalRounds":1})", false},
        {"{" + base + R"(,"round":1,"totalRounds":true})", false},
        {"{" + base + R"(,"round":1,"totalRounds":1,"foundID":5})", false},
        {"{" + base + R"(,"round":1,"totalRounds":1,"restoring":"true"})", false},
        {"{" + base + R"(,"round":1,"totalRounds":1,"keepCulpritOff":0})", false},
        {R"({"appID":"h","candidates":["a",1],"suspects":[],"keptOff":[],"round":1,"totalRounds":1})", false},
        {R"({"appID":null,"candidates":[],"suspects":[],"keptOff":[],"round":1,"totalRounds":1})", false},
        {R"({"appID":"h","candidates":[],"suspects":"a","keptOff":[],"round":1,"totalRounds":1})", false},
        {"[]", false},
        {"{" + base, false},
        {"", false},
    };
    for (const auto &[json, readable] : cases) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_EQ(BisectSession::fromJson(json).has_value(), readable);

        // At creation a readable session is written back as read; anything else is removed without a word.
        auto defaults = std::make_shared<MemoryUserDefaults>();
        defaults->setData(ProblemFinder::key, json);
        const ProblemFinder finder(defaults);
        EXPECT_EQ(finder.session().has_value(), readable);
        EXPECT_EQ(defaults->contains(ProblemFinder::key), readable);
        if (readable) {
            EXPECT_EQ(BisectSession::fromJson(*defaults->data(ProblemFinder::key)), finder.session());
        }
    }

    // A value of another type under the key is unreadable too.
    auto defaults = std::make_shared<MemoryUserDefaults>();
    defaults->setString(ProblemFinder::key, QString::fromLatin1("{" + base + R"(,"round":1,"totalRounds":1})"));
    EXPECT_FALSE(ProblemFinder(defaults).session());
    EXPECT_FALSE(defaults->contains(ProblemFinder::key));
}

// A saved search that decodes but has fewer than two suspects and no culprit (damaged or edited by hand) never
// halves down to nothing.
TEST(ProblemFinder, DamagedSessionWithoutEnoughSuspectsNeverLosesTheCulprit)
{
    struct Case {
        const char *name;
        QStringList suspects;
        std::optional<QString> foundID;
        std::optional<QString> expectedFound;
        bool written;
    };
    const Case cases[] = {
        {"one suspect becomes the culprit", {QStringLiteral("/p/A.vst3")}, std::nullopt, "/p/A.vst3", true},
        {"no suspect: nothing to decide", {}, std::nullopt, std::nullopt, false},
        {"a culprit already named stays", {QStringLiteral("/p/A.vst3")}, "/p/B.vst3", "/p/B.vst3", false},
    };
    for (const Answer answer : {Answer::fine, Answer::stuck}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            FinderFixture f;
            f.addAll(QStringLiteral("AB"));
            f.scan();
            BisectSession damaged;
            damaged.appID = f.host.id;
            damaged.candidates = ids("AB");
            damaged.suspects = c.suspects;
            damaged.round = 3;
            damaged.totalRounds = 1;
            damaged.foundID = c.foundID;
            f.defaults->setData(ProblemFinder::key, damaged.toJson());
            f.restart();
            // The session read at start is written back by then.
            (void)f.saved();
            const int writes = f.defaults->writeCount();

            f.finder->answer(answer, *f.store);
            ASSERT_TRUE(f.finder->session());
            EXPECT_EQ(f.finder->session()->suspects, c.suspects);
            EXPECT_EQ(f.finder->session()->round, 3);
            EXPECT_EQ(f.finder->session()->foundID, c.expectedFound);
            EXPECT_EQ(f.saved(), f.finder->session());
            EXPECT_EQ(f.defaults->writeCount(), writes + (c.written ? 1 : 0));
        }
    }
}

TEST(ProblemFinder, OperationsWithoutASessionDoNothing)
{
    FinderFixture f;
    f.addAll(QStringLiteral("AB"));
    f.scan();
    f.finder->stageRound(*f.store);
    f.finder->answer(Answer::fine, *f.store);
    f.finder->finish(true, *f.store);
    f.finder->closeIfRestored(f.store->items());
    EXPECT_FALSE(f.finder->session());
    EXPECT_TRUE(f.finder->isApplied(f.store->items()));
    EXPECT_TRUE(f.store->pending().isEmpty());
    EXPECT_FALSE(f.store->showApply());
}

TEST(ProblemFinder, EveryChangeIsSignalled)
{
    FinderFixture f;
    f.addAll(QStringLiteral("ABC"));
    f.scan();
    int notified = 0;
    QObject::connect(f.finder.get(), &ProblemFinder::sessionChanged, [&notified] { ++notified; });
    f.finder->start(f.host, *f.store);
    f.finder->answer(Answer::unsure, *f.store);
    f.finder->answer(Answer::stuck, *f.store);
    // Nothing was applied, so the restore is on disk at once: the finish and the close are two changes.
    f.finder->finish(false, *f.store);
    EXPECT_EQ(notified, 4);
}

// The session's text is made on a worker: a text of an older step never replaces a newer step's or brings back a
// search that ended, and a finder that ends before its text came back writes it first.
TEST(ProblemFinder, TheSavedTextIsAlwaysTheNewestStep)
{
    {
        SCOPED_TRACE("two steps in one pass: the second's text stays");
        FinderFixture f;
        f.addAll(QStringLiteral("ABCDE"));
        f.scan();
        f.finder->start(f.host, *f.store);
        f.finder->answer(Answer::stuck, *f.store);
        ASSERT_TRUE(f.finder->session());
        EXPECT_EQ(f.finder->session()->round, 2);
        EXPECT_EQ(f.saved(), f.finder->session());
    }
    {
        SCOPED_TRACE("a search started and stopped in one pass stays removed");
        FinderFixture f;
        f.addAll(QStringLiteral("ABCDE"));
        f.scan();
        f.finder->start(f.host, *f.store);
        f.finder->finish(false, *f.store);
        ASSERT_FALSE(f.finder->session());
        EXPECT_FALSE(f.saved());
        EXPECT_FALSE(f.defaults->contains(ProblemFinder::key));
    }
    {
        SCOPED_TRACE("ended before the text came back");
        FinderFixture f;
        f.addAll(QStringLiteral("ABCDE"));
        f.scan();
        f.finder->start(f.host, *f.store);
        const BisectSession started = *f.finder->session();
        f.finder.reset();
        EXPECT_EQ(savedNow(*f.defaults), started);
        f.finder = std::make_unique<ProblemFinder>(f.defaults);
        EXPECT_EQ(f.finder->session(), started);
    }
    {
        SCOPED_TRACE("flushed at quit");
        FinderFixture f;
        f.addAll(QStringLiteral("ABCDE"));
        f.scan();
        f.finder->start(f.host, *f.store);
        f.finder->flush();
        EXPECT_EQ(savedNow(*f.defaults), f.finder->session());
    }
}

// What is off now and whether a step is on disk follow every step, the search's restore and a new search.
TEST(ProblemFinder, OffNowAndAppliedFollowEachStep)
{
    FinderFixture f;
    f.addAll(QStringLiteral("ABCDE"));
    f.scan();
    EXPECT_TRUE(f.finder->offNow().isEmpty());
    f.finder->start(f.host, *f.store);
    EXPECT_EQ(f.finder->offNow(), f.finder->session()->offNow());
    EXPECT_FALSE(f.finder->isApplied(f.store->items()));
    f.applyStaged();
    EXPECT_TRUE(f.finder->isApplied(f.store->items()));
    // Round 2 wants A, B and C off; only A and B are off on disk.
    f.finder->answer(Answer::stuck, *f.store);
    EXPECT_EQ(f.finder->offNow(), f.finder->session()->offNow());
    EXPECT_EQ(f.finder->offNow().size(), 3);
    EXPECT_FALSE(f.finder->isApplied(f.store->items()));
    f.applyStaged();
    EXPECT_TRUE(f.finder->isApplied(f.store->items()));
    f.finder->finish(false, *f.store);
    EXPECT_TRUE(f.finder->offNow().isEmpty());
    EXPECT_FALSE(f.finder->isApplied(f.store->items()));
    f.applyStaged();
    f.finder->closeIfRestored(f.store->items());
    EXPECT_FALSE(f.finder->session());
    EXPECT_TRUE(f.finder->offNow().isEmpty());

    // A new search over other candidates is judged by its own.
    f.add(QStringLiteral("F"));
    f.scan();
    f.finder->start(f.host, *f.store);
    ASSERT_TRUE(f.finder->session());
    EXPECT_EQ(f.finder->session()->candidates.size(), 6);
    EXPECT_EQ(f.finder->offNow(), f.finder->session()->offNow());
    f.applyStaged();
    EXPECT_TRUE(f.finder->isApplied(f.store->items()));
}
