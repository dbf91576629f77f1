/*
 * Tests plug-in modes in PluginStore. A mode holds member ids and an optional list of format names
 * that selects which installed plug-ins it acts on. ModeFixture lays out one bare bundle per
 * format, some disabled, scans them and indexes the items by name so cases can refer to ids. Tests
 * check formats() and modeCounts() as (off, on) pairs, check isActive against the disk state only,
 * check that stageMode turns members on and others of its formats off, and check create, edit and
 * delete, including the status message and what a new store reads back from the saved defaults.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// One plug-in of each format but Waves; AU and VST3 on, the others off.
struct ModeFixture : StoreFixture {
    std::unique_ptr<PluginStore> store;
    // Keyed by display name; the names in this fixture are unique, so no entry overwrites another.
    QHash<QString, PluginItem> byName;

    explicit ModeFixture(const QStringList &extraVst3 = {})
    {
        // Creates an empty bundle below the fixture root. A ".disabled" suffix makes the scan see
        // it as off, so Comp (AU) and Verb (VST3) start on, and Old, Clap and Pro start off.
        const auto put = [this](const char *path) { FixtureTree::bare(tree.sys(QString::fromUtf8(path))); };
        put("/Library/Audio/Plug-Ins/Components/Comp.component");
        put("/Library/Audio/Plug-Ins/VST/Old.vst.disabled");
        put("/Library/Audio/Plug-Ins/VST3/Verb.vst3");
        put("/Library/Audio/Plug-Ins/CLAP/Clap.clap.disabled");
        put("/Library/Application Support/Avid/Audio/Plug-Ins/Pro.aaxplugin.disabled");
        for (const QString &name : extraVst3)
            FixtureTree::bare(tree.sys(QStringLiteral("/Library/Audio/Plug-Ins/VST3/")) + name);
        store = makeStore();
        // Waits for the scan so that items() is filled before byName is built.
        scanAndWait(*store);
        for (const PluginItem &item : store->items())
            byName.insert(item.name, item);
    }

    // An unknown name gives the id of a default-constructed item.
    QString id(const char *name) const { return byName.value(QString::fromUtf8(name)).id; }

    // formats stays std::nullopt when not given, which the store treats differently from an empty
    // list; id and name are fixed at "M" and "Test".
    PluginMode mode(std::optional<QStringList> formats, QStringList members) const
    {
        PluginMode m;
        m.id = QStringLiteral("M");
        m.name = QStringLiteral("Test");
        m.ids = members;
        m.formats = formats;
        return m;
    }
};

TEST(Modes, FormatsDecideWhichPlugInsAModeActsOn)
{
    ModeFixture f;
    // The format list expected when none is stored.
    const QList<PluginFormat> defaults{PluginFormat::au, PluginFormat::vst, PluginFormat::vst3, PluginFormat::clap,
                                       PluginFormat::waves};
    const struct {
        const char *name;
        std::optional<QStringList> stored;
        QList<PluginFormat> formats;
        // on counts members found in the mode's formats and off counts the other plug-ins of those
        // formats. With no stored formats: Verb gives on 1, and Comp, Old and Clap give off 3.
        std::pair<int, int> counts; // (off, on) with Verb as the only member
    } cases[] = {
        {"absent: every format but AAX", std::nullopt, defaults, {3, 1}},
        {"AAX only", QStringList{"AAX"}, {PluginFormat::aax}, {1, 0}},
        {"unknown names dropped", QStringList{"VST3", "bogus", "vst"}, {PluginFormat::vst3}, {0, 1}},
        {"empty list: nothing", QStringList{}, {}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PluginMode mode = f.mode(c.stored, {f.id("Verb")});
        // Names must match exactly: lower-case "vst" and "bogus" are dropped, leaving only VST3.
        EXPECT_EQ(f.store->formats(mode), c.formats);
        EXPECT_EQ(f.store->modeCounts(mode), c.counts);
    }

    // A mode that acts on nothing is never active, and staging it stages nothing but still reads as staged.
    const PluginMode nothing = f.mode(QStringList{}, {f.id("Verb")});
    // An empty format list selects no plug-ins, so the mode cannot be active.
    EXPECT_FALSE(f.store->isActive(nothing));
    f.store->stageMode(nothing);
    EXPECT_TRUE(f.store->pending().isEmpty());
    // Staging records the mode id and sets its review message even though nothing is pending.
    EXPECT_EQ(f.store->stagedModeID(), QStringLiteral("M"));
    EXPECT_EQ(f.store->lastMessage(), QStringLiteral("Test - Review & Apply"));
}

TEST(Modes, CountsAreOffThenOnWhateverIsOnDisk)
{
    ModeFixture f({"V1.vst3", "V2.vst3.disabled", "V3.vst3", "V4.vst3", "V5.vst3.disabled", "V6.vst3", "V7.vst3",
                   "V8.vst3", "V9.vst3"});
    const PluginMode mode = f.mode(QStringList{"VST3"}, {f.id("V1"), f.id("V2"), f.id("Verb"), "/not/installed.vst3"});
    // Ten VST3 plug-ins are installed and three installed members make on 3; the other seven make
    // off 7. The uninstalled id is ignored, and V2 counts as on even though its bundle is
    // disabled.
    EXPECT_EQ(f.store->modeCounts(mode), std::make_pair(7, 3));
}

TEST(Modes, ActiveOnlyWhenTheDiskMatchesExactly)
{
    ModeFixture f;
    const QStringList vst3AndAu{"AU", "VST3"};
    // Both members are on and no other AU or VST3 plug-in exists, so the disk matches the mode
    // exactly.
    EXPECT_TRUE(f.store->isActive(f.mode(vst3AndAu, {f.id("Comp"), f.id("Verb")})));
    // Every member on, but a non-member of its formats is on too.
    EXPECT_FALSE(f.store->isActive(f.mode(vst3AndAu, {f.id("Verb")})));
    // A member that is off.
    EXPECT_FALSE(f.store->isActive(f.mode(std::nullopt, {f.id("Comp"), f.id("Verb"), f.id("Clap")})));
    // No members, so nothing to match.
    EXPECT_FALSE(f.store->isActive(f.mode(vst3AndAu, {})));
    // No Waves plug-ins are installed and Comp is outside the mode's formats, so the mode acts on
    // nothing.
    EXPECT_FALSE(f.store->isActive(f.mode(QStringList{"Waves"}, {f.id("Comp")})));
    // Staged changes do not count.
    f.store->setDesired(f.byName["Comp"], false);
    // Staging Comp off leaves the disk unchanged, so the mode still reads as active.
    EXPECT_TRUE(f.store->isActive(f.mode(vst3AndAu, {f.id("Comp"), f.id("Verb")})));
}

// The members' set is made once per list of ids: every edit of a saved mode, and a copy of it changed elsewhere,
// is counted by its own members.
TEST(Modes, CountsFollowEveryEditOfTheMembers)
{
    ModeFixture f;
    const std::optional<PluginMode> made
        = f.store->createMode(QStringLiteral("Mix"), {f.id("Verb")}, QList<PluginFormat>{PluginFormat::au, PluginFormat::vst3},
                              std::nullopt);
    ASSERT_TRUE(made);
    const auto saved = [&f] { return f.store->modes().first(); };
    // With AU and VST3 selected, Verb is on 1 and Comp is off 1.
    EXPECT_EQ(f.store->modeCounts(saved()), std::make_pair(1, 1));
    EXPECT_FALSE(f.store->isActive(saved()));

    // Edits look the stored mode up from the passed copy; counts read afterwards reflect the new
    // member list.
    f.store->addToMode(saved(), {f.id("Comp")});
    EXPECT_EQ(f.store->modeCounts(saved()), std::make_pair(0, 2));
    EXPECT_TRUE(f.store->isActive(saved()));

    // A copy changed in place has lists of its own; the saved mode keeps its count.
    PluginMode edited = saved();
    // ids is optional, hence ->. The change touches only this copy, not the stored mode.
    edited.ids->removeAll(f.id("Comp"));
    EXPECT_EQ(f.store->modeCounts(edited), std::make_pair(1, 1));
    EXPECT_FALSE(f.store->isActive(edited));
    EXPECT_EQ(f.store->modeCounts(saved()), std::make_pair(0, 2));

    // Removing Verb leaves Comp on and Verb off: (1, 1).
    f.store->removeFromMode(saved(), {f.id("Verb")});
    EXPECT_EQ(f.store->modeCounts(saved()), std::make_pair(1, 1));
    f.store->updateMode(saved(), QStringLiteral("Mix"), {f.id("Comp"), f.id("Verb")});
    EXPECT_TRUE(f.store->isActive(saved()));
    f.store->deleteMode(saved());
    EXPECT_TRUE(f.store->modes().isEmpty());
    // The copy is still counted by its own members after the mode it came from is gone.
    EXPECT_EQ(f.store->modeCounts(edited), std::make_pair(1, 1));
}

TEST(Modes, StagingSetsMembersOnAndOthersOffIncludingTheEngine)
{
    // One extra VST3 plug-in, on.
    ModeFixture f({"NotePerformer.vst3"});
    // Pro is AAX, outside the mode's formats, so its staged change must survive stageMode.
    f.store->setDesired(f.byName["Pro"], true); // other formats keep what is staged
    // The name is trimmed to "Film" before it is stored and shown.
    const auto mode = f.store->createMode(" Film \n", {f.id("Old")}, QList<PluginFormat>{PluginFormat::vst,
                                                                                      PluginFormat::vst3},
                                          QStringLiteral("com.example.host"));
    ASSERT_TRUE(mode);
    f.store->stageMode(*mode);
    // Old is turned on as a member; Verb and NotePerformer are VST3 non-members and go off; Pro
    // keeps its earlier staging.
    EXPECT_EQ(f.store->pending(), (QHash<QString, bool>{{f.id("Old"), true},
                                                        {f.id("Verb"), false},
                                                        {f.id("NotePerformer"), false},
                                                        {f.id("Pro"), true}}));
    EXPECT_EQ(f.store->stagedModeID(), mode->id);
    EXPECT_FALSE(f.store->lastError());
    EXPECT_EQ(f.store->lastMessage(), QStringLiteral("Film - Review & Apply"));
}

TEST(Modes, CreateValidatesAndNumbersColours)
{
    ModeFixture f;
    PluginStore &store = *f.store;
    // A name that is blank after trimming is refused.
    EXPECT_FALSE(store.createMode("   \n", {f.id("Verb")}, std::nullopt, std::nullopt));
    // A mode with no members is refused.
    EXPECT_FALSE(store.createMode("Empty", {}, std::nullopt, std::nullopt));
    EXPECT_TRUE(store.modes().isEmpty());
    // Refused modes write nothing to the saved defaults.
    EXPECT_EQ(f.defaults->writeCount(), 0);

    const auto first = store.createMode("One", {f.id("Verb")}, std::nullopt, std::nullopt);
    const auto second = store.createMode("Two", {f.id("Verb")}, QList<PluginFormat>{}, std::nullopt);
    const auto third = store.createMode("Three", {f.id("Verb")}, std::nullopt, std::nullopt);
    ASSERT_TRUE(first && second && third);
    // 36 characters is the length of a hyphenated UUID string; the id must also be upper case.
    EXPECT_EQ(first->id.size(), 36);
    EXPECT_EQ(first->id, first->id.toUpper());
    EXPECT_EQ(first->formats, std::nullopt);
    // An empty format list is stored as an empty list, not as absent.
    EXPECT_EQ(second->formats, QStringList{});
    EXPECT_EQ(first->appliedAt, std::nullopt);
    store.deleteMode(*first);
    const auto fourth = store.createMode("Four", {f.id("Verb")}, std::nullopt, std::nullopt);
    ASSERT_TRUE(fourth);
    // The first three modes get 0, 1 and 2. After the first is deleted, the new one gets 2 even
    // though 0 is free; two modes remain at that point.
    EXPECT_EQ(third->colorIndex, 2);
    EXPECT_EQ(fourth->colorIndex, 2);

    // What is saved is what a new store reads back.
    EXPECT_EQ(f.makeStore()->modes(), store.modes());
    EXPECT_EQ(store.modes().size(), 3);
}

TEST(Modes, EditingTable)
{
    const struct {
        const char *name;
        std::function<void(PluginStore &, const PluginMode &)> act;
        QStringList ids;
        QString storedName;
        QString message;
        bool error;
    } cases[] = {
        {"add reports the passed name and the member count",
         [](PluginStore &s, const PluginMode &m) {
             // The rename is stored, but the following add is given the old copy, so the message
             // uses the passed name "Mix" rather than the stored one.
             s.renameMode(m, "Renamed");
             // Members are appended after "/a.vst3", giving three.
             s.addToMode(m, {"/b.vst3", "/c.vst3"});
         },
         {"/a.vst3", "/b.vst3", "/c.vst3"}, "Renamed", "Mix updated: 3 plugins", false},
        {"remove of the last member leaves an empty list",
         [](PluginStore &s, const PluginMode &m) { s.removeFromMode(m, {"/a.vst3", "/x.vst3"}); }, {}, "Mix",
         "Mix updated: 0 plugins", false},
        {"update reports the stored name and the ids passed",
         [](PluginStore &s, const PluginMode &m) { s.updateMode(m, " Master ", {"/x.vst3", "/y.vst3"}); },
         {"/x.vst3", "/y.vst3"}, "Master", "Master updated: 2 plugins", false},
        {"update with a blank name keeps the old one",
         [](PluginStore &s, const PluginMode &m) { s.updateMode(m, "  ", {}); }, {}, "Mix",
         "Mix updated: 0 plugins", false},
        {"empty sets and blank names change nothing",
         [](PluginStore &s, const PluginMode &m) {
             // Each of these calls is given nothing to change, so none of them may report or save.
             s.addToMode(m, {});
             s.removeFromMode(m, {});
             s.renameMode(m, " \t");
             s.setModeFormats(m, {});
         },
         {"/a.vst3"}, "Mix", "before", true},
        {"an unknown mode changes nothing",
         [](PluginStore &s, const PluginMode &m) {
             // A copy whose id matches no stored mode.
             PluginMode other = m;
             other.id = "other";
             s.addToMode(other, {"/b.vst3"});
             s.updateMode(other, "X", {});
         },
         {"/a.vst3"}, "Mix", "before", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture f;
        const auto store = f.makeStore();
        const auto mode = store->createMode("Mix", {"/a.vst3"}, std::nullopt, std::nullopt);
        ASSERT_TRUE(mode);
        // A status with the error flag set, so cases that report must clear it and cases that do
        // nothing must leave it as it is.
        store->setStatus(StatusMessage::plain("before"), true);
        c.act(*store, *mode);
        const PluginMode stored = store->modes().first();
        EXPECT_EQ(stored.ids, c.ids);
        EXPECT_EQ(stored.name, c.storedName);
        EXPECT_EQ(store->lastMessage(), c.message);
        EXPECT_EQ(store->lastError(), c.error);
        // Each case must also leave the saved defaults matching the store.
        EXPECT_EQ(f.makeStore()->modes(), store->modes());
    }
}

TEST(Modes, EmptyModeReportsWithTheFailureFlagAndStagesNothing)
{
    ModeFixture f;
    const auto mode = f.store->createMode("Solo", {f.id("Verb")}, std::nullopt, std::nullopt);
    ASSERT_TRUE(mode);
    // The stored mode is left with an empty member list.
    f.store->removeFromMode(*mode, {f.id("Verb")});
    // The stored copy is staged, since the copy returned by createMode still lists Verb.
    f.store->stageMode(f.store->modes().first());
    EXPECT_TRUE(f.store->lastError());
    EXPECT_EQ(f.store->lastMessage(), QStringLiteral("Solo: this mode has no plugins yet"));
    EXPECT_TRUE(f.store->pending().isEmpty());
    // No mode id is recorded when staging fails.
    EXPECT_EQ(f.store->stagedModeID(), std::nullopt);
    // The mode's name stays as written; the words and the mark after the name follow a change of language.
    const struct {
        Lang lang;
        const char *joint;
    } cases[] = {{Lang::de, ": "}, {Lang::fr, "\u00a0: "}, {Lang::ja, "\uff1a"}};
    for (const auto &c : cases) {
        f.store->setLang(c.lang);
        // After a language change the name is kept as written, while the separator and the message
        // text follow the language.
        EXPECT_EQ(f.store->lastMessage(), QStringLiteral("Solo") + QString::fromUtf8(c.joint) + loc(LKey::modeEmpty, c.lang))
            << Langs::code(c.lang).toStdString();
    }
}

TEST(Modes, FormatsAreStoredInTheGivenOrderAndDeleteRemovesEveryCopy)
{
    StoreFixture f;
    // Two saved modes share id "D"; the middle one has no ids and no formats.
    f.defaults->setData("modes", R"([{"id":"D","name":"A","colorIndex":0,"ids":["/a"]},)"
                                 R"({"id":"K","name":"Keep","colorIndex":1},)"
                                 R"({"id":"D","name":"B","colorIndex":2}])");
    const auto store = f.makeStore();
    ASSERT_EQ(store->modes().size(), 3);
    // The change lands on the first mode with id "D" (index 0), not on the element passed, which
    // stays without formats.
    store->setModeFormats(store->modes()[2], {PluginFormat::clap, PluginFormat::au});
    EXPECT_EQ(store->modes()[0].formats, (QStringList{"CLAP", "AU"}));
    EXPECT_EQ(store->modes()[2].formats, std::nullopt);
    // Deleting by id removes both "D" entries and keeps "K".
    store->deleteMode(store->modes()[2]);
    ASSERT_EQ(store->modes().size(), 1);
    EXPECT_EQ(store->modes().first().id, QStringLiteral("K"));
    EXPECT_EQ(f.makeStore()->modes(), store->modes());
}

} // namespace
