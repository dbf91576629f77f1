#include "InstalledPlugins.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using F = PluginFormat;

QStringList sorted(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// One plug-in of every kind Sibelius mode must tell apart.
struct SibeliusMachine : InstalledPlugins {
    QString alphaAU, betaVST, engine, engineOn, kept, keptOff, clap, aax, waves;
    // An exception whose plug-in was uninstalled since it was chosen.
    QString gone = tree.sys("/Library/Audio/Plug-Ins/VST/Gone.vst");

    SibeliusMachine()
    {
        alphaAU = install(F::au, "Alpha");
        betaVST = install(F::vst, "Beta", false);
        engine = install(F::vst3, "NotePERFORMER 4", false);
        engineOn = install(F::au, "noteperformer", true);
        kept = install(F::vst3, "Keeper");
        keptOff = install(F::vst, "Kept Off", false);
        clap = install(F::clap, "Clappy");
        aax = install(F::aax, "Avid Thing");
        waves = install(F::waves, "WaveShell");
        defaults->setStringArray(PluginStore::sibKeepKey, {kept, keptOff, gone});
        restart();
    }
};

TEST(SibeliusMode, DerivedValuesFollowFormatsExceptionsAndTheStagedState)
{
    SibeliusMachine m;
    PluginStore &store = *m.store;
    // The one-pass counts the dashboard reads agree with the lists at every step.
    const auto countsAgree = [&store] {
        const PluginStore::SibeliusCounts counts = store.sibeliusCounts();
        const QList<PluginItem> items = store.sibeliusItems();
        EXPECT_EQ(counts.items, items.size());
        EXPECT_EQ(counts.kept, store.sibeliusKeptCount());
        EXPECT_EQ(counts.uncovered, store.sibeliusUncovered().size());
        EXPECT_EQ(counts.someOff,
                  std::any_of(items.cbegin(), items.cend(), [](const PluginItem &item) { return !item.enabled; }));
    };
    countsAgree();

    EXPECT_EQ(m.idsOf(store.sibeliusItems()),
              (QStringList{m.alphaAU, m.betaVST, m.kept, m.keptOff, m.engineOn, m.engine}));
    // Both playback engines and both exceptions; the other formats never count.
    EXPECT_EQ(store.sibeliusKeptCount(), 4);
    EXPECT_EQ(m.idsOf(store.sibeliusUncovered()), QStringList{m.alphaAU});
    EXPECT_FALSE(store.sibeliusHolds());

    // Staging an off plug-in on by hand makes it uncovered; staging it off again covers it.
    store.setDesired(m.item(m.betaVST), true);
    EXPECT_EQ(m.idsOf(store.sibeliusUncovered()), (QStringList{m.alphaAU, m.betaVST}));
    countsAgree();
    store.setDesired(m.item(m.alphaAU), false);
    EXPECT_FALSE(store.sibeliusHolds()); // the last one uncovered decides
    store.setDesired(m.item(m.betaVST), false);
    EXPECT_TRUE(store.sibeliusUncovered().isEmpty());
    EXPECT_TRUE(store.sibeliusHolds());
    countsAgree();

    // The whitelist is worked out once per list of items: a list that changes is looked at anew.
    const QString secondEngine = m.install(F::vst3, "NotePerformer Two");
    const QString plain = m.install(F::vst3, "Plain New");
    m.scan();
    EXPECT_EQ(store.sibeliusKeptCount(), 5);
    EXPECT_EQ(m.idsOf(store.sibeliusUncovered()), (QStringList{m.alphaAU, plain}));
    EXPECT_TRUE(m.idsOf(store.items()).contains(secondEngine));
    countsAgree();
}

TEST(SibeliusMode, StagingTurnsOffAllButTheEngineAndTheExceptions)
{
    SibeliusMachine m;
    PluginStore &store = *m.store;
    // Changes staged earlier: one in a format Sibelius mode never touches, one it will overrule.
    store.setDesired(m.item(m.clap), false);
    store.setDesired(m.item(m.kept), false);
    store.setStatus(StatusMessage::plain("earlier failure"), true);

    store.stageSibeliusMode();

    const QHash<QString, bool> expected{
        {m.alphaAU, false}, // an ordinary plug-in goes off
        {m.engine, true},   // the engine is turned on whatever its letter case, though it is no exception
        {m.keptOff, true},  // an exception that is off comes on
        {m.clap, false},    // other formats keep what was staged for them
    };
    EXPECT_EQ(store.pending(), expected);
    EXPECT_EQ(store.lastMessage(), "Staged: Sibelius mode. Click Apply.");
    EXPECT_TRUE(store.lastError());
    EXPECT_TRUE(store.sibeliusUncovered().isEmpty());
    EXPECT_FALSE(store.sibeliusItems().isEmpty());

    // Staging one of the plug-ins it turned off back on by hand uncovers that one only.
    store.setDesired(m.item(m.alphaAU), true);
    EXPECT_EQ(m.idsOf(store.sibeliusUncovered()), QStringList{m.alphaAU});
}

TEST(SibeliusMode, WithoutSibeliusFormatsNothingIsStagedButTheMessageShows)
{
    InstalledPlugins m;
    const QString clap = m.install(F::clap, "Clappy");
    m.install(F::waves, "WaveShell");
    m.scan();
    m.store->setDesired(m.item(clap), false);

    m.store->stageSibeliusMode();

    EXPECT_EQ(m.store->pending(), (QHash<QString, bool>{{clap, false}}));
    EXPECT_EQ(m.store->lastMessage(), "Staged: Sibelius mode. Click Apply.");
    EXPECT_TRUE(m.store->sibeliusItems().isEmpty());
    EXPECT_EQ(m.store->sibeliusKeptCount(), 0);
    // Nothing turned off is not the mode holding: it has nothing to hold on.
    EXPECT_FALSE(m.store->sibeliusHolds());
}

TEST(SibeliusExceptions, ChangesTable)
{
    struct Case {
        const char *name;
        std::function<void(PluginStore &, const SibeliusMachine &)> change;
        std::function<QStringList(const SibeliusMachine &)> expected;
        const char *message;
    };
    const Case cases[] = {
        {"keeping adds only Sibelius-format plug-ins",
         [](PluginStore &s, const SibeliusMachine &m) {
             s.setSibeliusKeep({m.alphaAU, m.clap, m.aax, m.waves, m.tree.sys("/not/installed.vst3")}, true);
         },
         [](const SibeliusMachine &m) { return QStringList{m.kept, m.keptOff, m.gone, m.alphaAU}; },
         "Sibelius exceptions: 4"},
        {"keeping another format reports the unchanged count",
         [](PluginStore &s, const SibeliusMachine &m) { s.setSibeliusKeep({m.clap}, true); },
         [](const SibeliusMachine &m) { return QStringList{m.kept, m.keptOff, m.gone}; },
         "Sibelius exceptions: 3"},
        {"releasing removes an uninstalled exception too",
         [](PluginStore &s, const SibeliusMachine &m) { s.setSibeliusKeep({m.gone, m.kept}, false); },
         [](const SibeliusMachine &m) { return QStringList{m.keptOff}; }, "Sibelius exceptions: 1"},
        {"replacing drops uninstalled plug-ins and other formats",
         [](PluginStore &s, const SibeliusMachine &m) { s.replaceSibeliusKeep({m.gone, m.betaVST, m.aax}); },
         [](const SibeliusMachine &m) { return QStringList{m.betaVST}; }, "Sibelius exceptions: 1"},
        {"replacing with nothing empties and still reports",
         [](PluginStore &s, const SibeliusMachine &) { s.replaceSibeliusKeep({}); },
         [](const SibeliusMachine &) { return QStringList{}; }, "Sibelius exceptions: 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SibeliusMachine m;
        m.store->setStatus(StatusMessage::plain("earlier failure"), true);

        c.change(*m.store, m);

        QStringList expected = c.expected(m);
        expected.sort();
        EXPECT_EQ(sorted(m.store->sibeliusKeep()), expected);
        EXPECT_EQ(m.store->lastMessage(), c.message);
        EXPECT_FALSE(m.store->lastError());
        // Stored sorted, so the same set is always written the same way.
        EXPECT_EQ(m.defaults->stringArray("sibeliusKeep"), expected);
        // Saved at once: a restart reads the published set back.
        m.restart();
        EXPECT_EQ(sorted(m.store->sibeliusKeep()), expected);
    }
}

TEST(SibeliusExceptions, AnEmptySetChangesNothingAtAll)
{
    SibeliusMachine m;
    m.store->setStatus(StatusMessage::plain("earlier failure"), true);
    const int writes = m.defaults->writeCount();

    m.store->setSibeliusKeep({}, true);
    m.store->setSibeliusKeep({}, false);

    EXPECT_EQ(m.defaults->writeCount(), writes);
    EXPECT_EQ(m.store->lastMessage(), "earlier failure");
    EXPECT_TRUE(m.store->lastError());
    EXPECT_EQ(m.store->sibeliusKeep().size(), 3);
}

TEST(SibeliusExceptions, ASingleExceptionSurvivesARestart)
{
    SibeliusMachine m;
    m.store->replaceSibeliusKeep({m.alphaAU});
    m.restart();
    EXPECT_EQ(m.store->sibeliusKeep(), QSet<QString>{m.alphaAU});
    // The former exception is an ordinary plug-in again.
    EXPECT_EQ(m.idsOf(m.store->sibeliusUncovered()), QStringList{m.kept});
}

} // namespace
