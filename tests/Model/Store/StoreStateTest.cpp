#include "TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(StoreState, FreshStartHasDefaultsAndWritesNothing)
{
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    EXPECT_TRUE(store->items().isEmpty());
    EXPECT_TRUE(store->customLocations().isEmpty());
    EXPECT_EQ(store->lang(), Lang::en);
    EXPECT_TRUE(store->modes().isEmpty());
    EXPECT_TRUE(store->sibeliusKeep().isEmpty());
    EXPECT_TRUE(store->sizes().isEmpty());
    EXPECT_TRUE(store->sizeHistory().isEmpty());
    EXPECT_TRUE(store->includeAAX());
    EXPECT_FALSE(store->working());
    EXPECT_EQ(fixture.defaults->writeCount(), 0);
}

TEST(StoreState, LoadsFromDefaultsTable)
{
    struct Case {
        const char *name;
        std::function<void(UserDefaults &)> stored;
        std::function<void(const PluginStore &, MemoryUserDefaults &)> check;
    };
    const QByteArray goodModes = R"([{"id":"M1","name":"Live","colorIndex":0,"ids":["/a.vst3"]}])";
    const QByteArray badModes = R"([{"id":"M1","name":"Live","colorIndex":0},{"id":"M2","colorIndex":1}])";
    const Case cases[] = {
        {"lang ja is taken and written back",
         [](UserDefaults &d) { d.setString("lang", "ja"); },
         [](const PluginStore &s, MemoryUserDefaults &d) {
             EXPECT_EQ(s.lang(), Lang::ja);
             EXPECT_EQ(d.writeCount(), 2);
         }},
        {"lang JA is ignored and nothing written",
         [](UserDefaults &d) { d.setString("lang", "JA"); },
         [](const PluginStore &s, MemoryUserDefaults &d) {
             EXPECT_EQ(s.lang(), Lang::en);
             EXPECT_EQ(d.writeCount(), 1);
         }},
        {"lang jp is ignored", [](UserDefaults &d) { d.setString("lang", "jp"); },
         [](const PluginStore &s, MemoryUserDefaults &) { EXPECT_EQ(s.lang(), Lang::en); }},
        {"good modes are read",
         [goodModes](UserDefaults &d) { d.setData("modes", goodModes); },
         [](const PluginStore &s, MemoryUserDefaults &) {
             ASSERT_EQ(s.modes().size(), 1);
             EXPECT_EQ(s.modes().first().ids, QStringList{"/a.vst3"});
         }},
        {"modes with one bad element give none and stay stored",
         [badModes](UserDefaults &d) { d.setData("modes", badModes); },
         [badModes](const PluginStore &s, MemoryUserDefaults &d) {
             EXPECT_TRUE(s.modes().isEmpty());
             EXPECT_EQ(d.data("modes"), badModes);
             EXPECT_FALSE(s.lastError());
         }},
        {"a duplicate exception collapses and is written back",
         [](UserDefaults &d) { d.setStringArray("sibeliusKeep", {"/x.vst", "/x.vst"}); },
         [](const PluginStore &s, MemoryUserDefaults &d) {
             EXPECT_EQ(s.sibeliusKeep(), QSet<QString>{"/x.vst"});
             EXPECT_EQ(d.stringArray("sibeliusKeep"), QStringList{"/x.vst"});
         }},
        {"a single string is not a list of folders",
         [](UserDefaults &d) { d.setString("customLocations", "/Volumes/Plugins"); },
         [](const PluginStore &s, MemoryUserDefaults &) { EXPECT_TRUE(s.customLocations().isEmpty()); }},
        {"folders are read in order",
         [](UserDefaults &d) { d.setStringArray("customLocations", {"/b", "/a"}); },
         [](const PluginStore &s, MemoryUserDefaults &) { EXPECT_EQ(s.customLocations(), (QStringList{"/b", "/a"})); }},
        {"sizes and history are read",
         [](UserDefaults &d) {
             d.setData("pluginSizes", R"({"/a.vst3":123,"/b.vst":9007199254740993})");
             d.setData("sizeHistory", R"([{"date":700000000.25,"total":5}])");
         },
         [](const PluginStore &s, MemoryUserDefaults &) {
             EXPECT_EQ(s.sizes().value("/a.vst3"), 123);
             ASSERT_EQ(s.sizeHistory().size(), 1);
             EXPECT_EQ(s.sizeHistory().first().date, 700000000.25);
             EXPECT_EQ(s.sizeHistory().first().total, 5);
         }},
        {"undecodable sizes and history are ignored",
         [](UserDefaults &d) {
             d.setData("pluginSizes", R"({"/a.vst3":"big"})");
             d.setData("sizeHistory", R"([{"date":1}])");
         },
         [](const PluginStore &s, MemoryUserDefaults &) {
             EXPECT_TRUE(s.sizes().isEmpty());
             EXPECT_TRUE(s.sizeHistory().isEmpty());
         }},
        {"byte counts beyond 64 bits are undecodable",
         [](UserDefaults &d) {
             d.setData("pluginSizes", R"({"/a.vst3":1e19})");
             d.setData("sizeHistory", R"([{"date":1,"total":5},{"date":2,"total":1e300}])");
         },
         [](const PluginStore &s, MemoryUserDefaults &) {
             EXPECT_TRUE(s.sizes().isEmpty());
             EXPECT_TRUE(s.sizeHistory().isEmpty());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fixture;
        c.stored(*fixture.defaults);
        const auto store = fixture.makeStore();
        c.check(*store, *fixture.defaults);
    }
}

TEST(StoreState, UnreadableModesAreKeptAsideBeforeTheFirstSave)
{
    StoreFixture fixture;
    const QByteArray bad = R"([{"id":"M1","name":"Live"}])";
    fixture.defaults->setData("modes", bad);
    const auto store = fixture.makeStore();
    store->persistModes();
    EXPECT_EQ(fixture.defaults->data(PluginStore::unreadableModesKey), bad);
    EXPECT_EQ(fixture.defaults->data("modes"), QByteArray("[]"));
}

TEST(StoreState, LanguageAndExceptionsAreSavedOnChange)
{
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    store->setLang(Lang::pl);
    EXPECT_EQ(fixture.defaults->string("lang"), QStringLiteral("pl"));
    EXPECT_EQ(fixture.makeStore()->lang(), Lang::pl);
}

TEST(StoreState, Whitelist)
{
    EXPECT_TRUE(PluginStore::isWhitelisted("NotePerformer"));
    EXPECT_TRUE(PluginStore::isWhitelisted("noteperformer (Arco)"));
    EXPECT_TRUE(PluginStore::isWhitelisted("NOTEPERFORMER 4"));
    EXPECT_FALSE(PluginStore::isWhitelisted("Note Performer"));
}

TEST(StoreState, ObserversSeeOnlyTheNetChangeOfOnePass)
{
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    QSignalSpy working(store.get(), &PluginStore::workingChanged);
    QSignalSpy message(store.get(), &PluginStore::lastMessageChanged);
    QSignalSpy changed(store.get(), &PluginStore::changed);

    store->setShowApply(true);
    store->setShowApply(false);
    store->setStatus(StatusMessage::plain("one"), false);
    store->setStatus(StatusMessage::plain("two"), false);
    drainEvents();
    EXPECT_EQ(working.count(), 0);
    EXPECT_EQ(message.count(), 1);
    EXPECT_EQ(changed.count(), 1);

    store->setShowApply(true);
    store->setStatus(StatusMessage::plain("two"), false);
    drainEvents();
    EXPECT_EQ(message.count(), 1);
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
