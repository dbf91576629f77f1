/*
 * Tests how PluginStore stages enable and disable changes before they are applied. The fixture
 * fills the home VST3 folder with four bundles, two of them ending in ".disabled", scans them, and
 * keeps a copy of each item under a member named for it. Each test stages through setDesired, the
 * bulk stage calls, stageMode or discardPending, then reads pending(), effectiveEnabled,
 * lastMessage or stagedModeID. Pending is expected to hold only entries that differ from the disk.
 * Table-driven tests build a fresh fixture per case, so no staged state carries from one case to
 * the next.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// On disk: Alpha on, Beta off, one playback engine off and one on.
struct StagingFixture : StoreFixture {
    // The store is owned here so it lives as long as the fixture; the four items are copies taken
    // right after the first scan.
    std::unique_ptr<PluginStore> store;
    PluginItem alpha, beta, engine, engineOn;

    StagingFixture()
    {
        const QString vst3 = tree.inHome(QStringLiteral("/Library/Audio/Plug-Ins/VST3/"));
        FixtureTree::bare(vst3 + QStringLiteral("Alpha.vst3"));
        FixtureTree::bare(vst3 + QStringLiteral("Beta.vst3.disabled"));
        FixtureTree::bare(vst3 + QStringLiteral("NotePerformer 4.vst3.disabled"));
        FixtureTree::bare(vst3 + QStringLiteral("noteperformer Arco.vst3"));
        store = makeStore();
        scanAndWait(*store);
        // Each scanned item is copied into the member matching its name, so tests reach items by
        // name and not by scan order.
        QHash<QString, PluginItem *> byName{
            {"Alpha", &alpha}, {"Beta", &beta}, {"NotePerformer 4", &engine}, {"noteperformer Arco", &engineOn}};
        for (const PluginItem &item : store->items())
            *byName.value(item.name) = item;
    }
};

TEST(Staging, TheRuleKeepsOnlyDifferencesFromTheDisk)
{
    StagingFixture f;
    PluginStore &store = *f.store;
    ASSERT_EQ(store.items().size(), 4);

    // Alpha is on disk, so staging it off differs from the disk and becomes the only pending
    // entry, with the value false.
    store.setDesired(f.alpha, false);
    EXPECT_EQ(store.pending(), (QHash<QString, bool>{{f.alpha.id, false}}));
    EXPECT_FALSE(store.effectiveEnabled(f.alpha));
    // Staging Alpha back on matches the disk, so its entry is removed and not stored as true.
    store.setDesired(f.alpha, true);
    EXPECT_TRUE(store.pending().isEmpty());
    EXPECT_TRUE(store.effectiveEnabled(f.alpha));
    // Beta is off on disk and nothing was staged for it, so its effective state follows the disk.
    EXPECT_FALSE(store.effectiveEnabled(f.beta));
}

TEST(Staging, BulkOperationsTable)
{
    struct Case {
        const char *name;
        std::function<void(StagingFixture &)> act;
        std::function<QHash<QString, bool>(const StagingFixture &)> pending;
        QString message;
    };
    const QString foreign = QStringLiteral("/gone/Old.vst3");
    // Each case holds an action, the pending map expected after it and the status message it must
    // leave.
    const Case cases[] = {
        {"enable all stages the disabled ones and keeps foreign entries",
         [&](StagingFixture &f) {
             // An item whose id is a path the scan never found, staged off; enable all must keep
             // this entry.
             f.store->setDesired({foreign, "Old", PluginFormat::vst3, foreign, true}, false);
             f.store->setDesired(f.alpha, false);
             // Per the expected map, enable all drops Alpha's staged off (Alpha is on disk) and
             // stages Beta and the disabled engine on, while the engine already on gets no entry.
             f.store->stageEnableAll();
         },
         [&](const StagingFixture &f) {
             return QHash<QString, bool>{{foreign, false}, {f.beta.id, true}, {f.engine.id, true}};
         },
         "Staged: enable all. Click Apply."},
        {"disabling the disabled engine stages it on; the count is the ids passed",
         [&](StagingFixture &f) { f.store->stageDisableIDs({f.alpha.id, f.engine.id, foreign}); },
         [](const StagingFixture &f) { return QHash<QString, bool>{{f.alpha.id, false}, {f.engine.id, true}}; },
         "Staged: disable 3 selected. Click Apply."},
        {"disabling an enabled engine removes its entry",
         [&](StagingFixture &f) {
             // The enabled engine is staged off first, so the disable call below has an entry to
             // remove.
             f.store->setDesired(f.engineOn, false);
             // Per this case, disabling a whitelisted engine that is on leaves nothing staged; the
             // message still counts the one id passed.
             f.store->stageDisableIDs({f.engineOn.id});
         },
         [](const StagingFixture &) { return QHash<QString, bool>{}; }, "Staged: disable 1 selected. Click Apply."},
        {"nothing selected reports zero", [](StagingFixture &f) { f.store->stageDisableIDs({}); },
         [](const StagingFixture &) { return QHash<QString, bool>{}; }, "Staged: disable 0 selected. Click Apply."},
        {"enabling counts unknown ids too",
         [&](StagingFixture &f) { f.store->stageEnableIDs({f.alpha.id, f.beta.id, foreign}); },
         [](const StagingFixture &f) { return QHash<QString, bool>{{f.beta.id, true}}; },
         "Staged: enable 3 selected. Click Apply."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case, so each action starts from an empty pending map.
        StagingFixture f;
        c.act(f);
        EXPECT_EQ(f.store->pending(), c.pending(f));
        EXPECT_EQ(f.store->lastMessage(), c.message);
    }
}

TEST(Staging, StagedModeIsClearedOnlyByTheOperationsThatStartOver)
{
    const struct {
        const char *name;
        std::function<void(StagingFixture &)> act;
        bool kept;
    } cases[] = {
        {"setDesired", [](StagingFixture &f) { f.store->setDesired(f.alpha, false); }, true},
        {"disable selected", [](StagingFixture &f) { f.store->stageDisableIDs({f.alpha.id}); }, true},
        {"enable selected", [](StagingFixture &f) { f.store->stageEnableIDs({f.beta.id}); }, true},
        {"enable all", [](StagingFixture &f) { f.store->stageEnableAll(); }, false},
        {"discard", [](StagingFixture &f) { f.store->discardPending(); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StagingFixture f;
        // The mode holds only Alpha; createMode returns an optional that is empty when no mode was
        // made.
        const auto mode = f.store->createMode("Live", {f.alpha.id}, std::nullopt, std::nullopt);
        ASSERT_TRUE(mode);
        f.store->stageMode(*mode);
        c.act(f);
        // Single-item staging keeps the staged mode id; enable all and discard clear it.
        EXPECT_EQ(f.store->stagedModeID().has_value(), c.kept);
    }
}

TEST(Staging, DiscardClearsTheFailureFlagAndAllOnIgnoresStaging)
{
    StagingFixture f;
    PluginStore &store = *f.store;
    // Beta and one engine are off on disk, so not everything is on.
    EXPECT_FALSE(store.allOn());
    store.stageEnableAll();
    // allOn reads the disk and not the staging, so staging every item on leaves it false.
    EXPECT_FALSE(store.allOn());

    // Passing true marks the message as an error, which discardPending must clear.
    store.setStatus(StatusMessage::plain("Applied 0, FAILED 1"), true);
    store.discardPending();
    EXPECT_TRUE(store.pending().isEmpty());
    EXPECT_FALSE(store.lastError());
    EXPECT_EQ(store.lastMessage(), QStringLiteral("Changes discarded."));

    StoreFixture empty;
    // A store with no items does not count as all on.
    EXPECT_FALSE(empty.makeStore()->allOn());

    StoreFixture allEnabled;
    // A single bundle in the system VST folder, on disk, so the new store is all on.
    FixtureTree::bare(allEnabled.tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST/On.vst")));
    const auto onStore = allEnabled.makeStore();
    StoreFixture::scanAndWait(*onStore);
    onStore->stageDisableIDs({onStore->items().first().id});
    // Staging the only item off does not change allOn, which reflects the disk.
    EXPECT_TRUE(onStore->allOn());
    onStore->stageEnableAll();
    // Enable all replaces the staged off with the disk state, and the item is already on there, so
    // nothing stays pending.
    EXPECT_TRUE(onStore->pending().isEmpty());
}

TEST(Staging, EveryScanEmptiesTheStagedChanges)
{
    StagingFixture f;
    f.store->setDesired(f.alpha, false);
    // A rescan throws away Alpha's staged off even though the disk did not change.
    StoreFixture::scanAndWait(*f.store);
    EXPECT_TRUE(f.store->pending().isEmpty());
}

} // namespace
