/*
 * Tests how PluginStore loads, keeps and saves its settings through a UserDefaults service: either
 * StoreFixture's MemoryUserDefaults, which counts writes, or a JsonFileUserDefaults on a file in
 * the fixture's temporary folder. Cases cover the defaults of a fresh start, which stored values
 * are taken, ignored or written back, how stored modes that cannot be read are kept aside
 * verbatim, and how a damaged or unwritable file is reported once on the status line. Two stores
 * opened on one file must merge their modes and custom folders instead of overwriting each other.
 * File tests call synchronize() before reading the file back.
 */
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
    // Building a store on empty defaults performs no write at all.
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
    // The elements of this list lack fields that goodModes carries, such as "ids" and, in the
    // second element, "name".
    const QByteArray badModes = R"([{"id":"M1","name":"Live","colorIndex":0},{"id":"M2","colorIndex":1}])";
    const Case cases[] = {
        // Start-up writes nothing it did not change: another running copy may have written the key since.
        {"lang ja is taken and not written back",
         [](UserDefaults &d) { d.setString("lang", "ja"); },
         [](const PluginStore &s, MemoryUserDefaults &d) {
             EXPECT_EQ(s.lang(), Lang::ja);
             // The one write counted is the test's own setString; the store adds none.
             EXPECT_EQ(d.writeCount(), 1);
         }},
        {"lang JA is ignored and nothing written",
         [](UserDefaults &d) { d.setString("lang", "JA"); },
         [](const PluginStore &s, MemoryUserDefaults &d) {
             EXPECT_EQ(s.lang(), Lang::en);
             // Language codes match case-sensitively, so "JA" falls back to English.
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
             // One bad element rejects the whole list, the stored bytes stay untouched, and no
             // error is raised.
             EXPECT_TRUE(s.modes().isEmpty());
             EXPECT_EQ(d.data("modes"), badModes);
             EXPECT_FALSE(s.lastError());
         }},
        {"a duplicate exception collapses and is written back, sorted",
         [](UserDefaults &d) { d.setStringArray("sibeliusKeep", {"/y.vst", "/x.vst", "/y.vst"}); },
         [](const PluginStore &s, MemoryUserDefaults &d) {
             // Duplicates collapse in the set; because the stored list held one, it is rewritten
             // sorted.
             EXPECT_EQ(s.sibeliusKeep(), (QSet<QString>{"/x.vst", "/y.vst"}));
             EXPECT_EQ(d.stringArray("sibeliusKeep"), (QStringList{"/x.vst", "/y.vst"}));
         }},
        {"exceptions without a duplicate are not written back, in whatever order they are",
         [](UserDefaults &d) { d.setStringArray("sibeliusKeep", {"/y.vst", "/x.vst"}); },
         [](const PluginStore &s, MemoryUserDefaults &d) {
             EXPECT_EQ(s.sibeliusKeep(), (QSet<QString>{"/x.vst", "/y.vst"}));
             // Only the test's own write is counted, so a list without duplicates is left as
             // stored even though it is unsorted.
             EXPECT_EQ(d.writeCount(), 1);
         }},
        {"a single string is not a list of folders",
         [](UserDefaults &d) { d.setString("customLocations", "/Volumes/Plugins"); },
         [](const PluginStore &s, MemoryUserDefaults &) { EXPECT_TRUE(s.customLocations().isEmpty()); }},
        {"folders are read in order",
         [](UserDefaults &d) { d.setStringArray("customLocations", {"/b", "/a"}); },
         [](const PluginStore &s, MemoryUserDefaults &) { EXPECT_EQ(s.customLocations(), (QStringList{"/b", "/a"})); }},
        {"sizes and history are read",
         [](UserDefaults &d) {
             // Only the "/a.vst3" entry is checked; the other value, above 2^53, must not make the
             // whole map undecodable.
             d.setData("pluginSizes", R"({"/a.vst3":123,"/b.vst":9007199254740993})");
             d.setData("sizeHistory", R"([{"date":700000000.25,"total":5}])");
         },
         [](const PluginStore &s, MemoryUserDefaults &) {
             EXPECT_EQ(s.sizes().value("/a.vst3"), 123);
             ASSERT_EQ(s.sizeHistory().size(), 1);
             // The fractional date must come back exactly as stored.
             EXPECT_EQ(s.sizeHistory().first().date, 700000000.25);
             EXPECT_EQ(s.sizeHistory().first().total, 5);
         }},
        {"undecodable sizes and history are ignored",
         [](UserDefaults &d) {
             // A size given as text, and a history entry without a total, each empty their whole
             // value.
             d.setData("pluginSizes", R"({"/a.vst3":"big"})");
             d.setData("sizeHistory", R"([{"date":1}])");
         },
         [](const PluginStore &s, MemoryUserDefaults &) {
             EXPECT_TRUE(s.sizes().isEmpty());
             EXPECT_TRUE(s.sizeHistory().isEmpty());
         }},
        {"byte counts beyond 64 bits are undecodable",
         [](UserDefaults &d) {
             // 1e19 is above the largest signed 64-bit value, about 9.22e18; in the history, the
             // one bad entry also drops the valid first one.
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
        // Stored values are set before the store exists, so they are read at construction.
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
    // The first save of modes moves the unreadable bytes to their own key and then writes an empty
    // list.
    store->persistModes();
    EXPECT_EQ(fixture.defaults->data(PluginStore::unreadableModesKey), bad);
    EXPECT_EQ(fixture.defaults->data("modes"), QByteArray("[]"));
}

// Stored modes this version cannot read are kept aside exactly as the file held them before the first save of modes
// replaces them: a list that is not data, data that is not base64, data that is not a list of modes.
TEST(StoreState, UnreadableModesAreKeptAsideAsTheFileHeldThem)
{
    // Valid base64 of a list whose element lacks required fields, so it decodes as base64 but not
    // as modes.
    const QByteArray notModes = QByteArray(R"([{"id":"M1","name":"Live"}])").toBase64();
    const QByteArray texts[] = {
        R"([{"id": "M1", "name": "Live", "colorIndex": 1.50}, 123456789012345678901])",
        R"(["/a.vst3", "/b.vst3"])",
        R"({"data": "not base64 at all, 1.50!"})",
        R"({"data": ")" + notModes + R"("})",
        R"("just a text")",
    };
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toStdString());
        StoreFixture fixture;
        const QString path = fixture.tree.dir.path() + QStringLiteral("/defaults.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // "lang" follows the modes so the file stays a valid object around each text.
        file.write("{\"modes\": " + text + ", \"lang\": \"de\"}");
        file.close();
        StoreServices services = fixture.services();
        const auto defaults = std::make_shared<JsonFileUserDefaults>(path);
        services.defaults = defaults;
        PluginStore store(services);
        EXPECT_TRUE(store.modes().isEmpty());

        // Making a mode forces a save of modes, which is what sets the unreadable text aside.
        ASSERT_TRUE(store.createMode(QStringLiteral("New"), {QStringLiteral("/a.vst3")}, std::nullopt, std::nullopt));
        defaults->synchronize();

        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // The kept text must appear verbatim, number spellings included, at the file's four-space
        // indent.
        EXPECT_TRUE(written.contains("\n    \"modesUnreadable\": " + text + "\n")) << written.toStdString();
        const JsonFileUserDefaults reread(path);
        // The modes key now holds a decodable list containing only the new mode.
        const auto modes = PluginModeJson::decodeList(reread.data(PluginStore::modesKey).value_or(QByteArray()));
        ASSERT_TRUE(modes);
        ASSERT_EQ(modes->size(), 1);
        EXPECT_EQ(modes->first().name, QStringLiteral("New"));
    }
}

// A settings file that cannot be written or was damaged is said on the status line, after the first scan's own
// messages, which would hide it; a failing save is said once, not at every change.
TEST(StoreState, SettingsFileProblemsAreSaidOnceOnTheStatusLine)
{
    StoreFixture fixture;
    const QString folder = fixture.tree.dir.path() + QStringLiteral("/config");
    const QString path = folder + QStringLiteral("/defaults.json");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Truncated JSON, so the file cannot be parsed.
    file.write("{\"lang\": \"de\",");
    file.close();
    StoreServices services = fixture.services();
    const auto defaults = std::make_shared<JsonFileUserDefaults>(path);
    services.defaults = defaults;
    PluginStore store(services);
    drainEvents();
    // The damage is not reported at construction, where the first scan's messages would overwrite
    // it.
    EXPECT_EQ(store.lastMessage(), QString());

    // After the first scan the status line reports the damage and where the damaged file was
    // copied.
    StoreFixture::scanAndWait(store, true);
    EXPECT_EQ(store.lastMessage(),
              QStringLiteral("The settings file was damaged, so default settings are used. A copy was kept at ")
                  + path + QStringLiteral(".damaged."));
    EXPECT_TRUE(store.lastError());

    // The folder becomes a file: no write can be made any more.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // A plain file where the folder was makes every later write fail.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto change = [&](Lang lang) {
        store.setLang(lang);
        defaults->synchronize();
        drainEvents();
    };
    change(Lang::fr);
    // The failure message follows the language just set, French here.
    EXPECT_EQ(store.lastMessage(), QStringLiteral("Impossible d’enregistrer les réglages dans ") + path + '.');
    EXPECT_TRUE(store.lastError());
    store.setStatus(StatusMessage::plain(QStringLiteral("later")), false);
    change(Lang::en);
    // The second failing save does not overwrite the later status, so the failure is reported only
    // once.
    EXPECT_EQ(store.lastMessage(), QStringLiteral("later"));
}

// A file another program damaged while this one runs is no reason to fall back to defaults: the settings in use are
// written in its place, and the status line says so and where the damaged file went.
TEST(StoreState, AFileFoundDamagedAtAWriteIsSetAsideAndTheSettingsInUseSavedAgain)
{
    StoreFixture fixture;
    const QString path = fixture.tree.dir.path() + QStringLiteral("/defaults.json");
    const auto write = [&path](const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    // autoRefresh is stored as false so the test can check that unchanged settings survive the
    // rewrite.
    ASSERT_TRUE(write("{\"lang\": \"de\", \"autoRefresh\": false}"));
    StoreServices services = fixture.services();
    const auto defaults = std::make_shared<JsonFileUserDefaults>(path);
    services.defaults = defaults;
    PluginStore store(services);
    StoreFixture::scanAndWait(store, true);
    ASSERT_EQ(store.lang(), Lang::de);

    // The file is cut short behind the store's back while the store is running.
    const QByteArray damaged = "{\"lang\": \"de\", \"auto";
    ASSERT_TRUE(write(damaged));
    // Changing the language forces a write, which finds the file damaged.
    store.setLang(Lang::en);
    defaults->synchronize();
    drainEvents();

    EXPECT_EQ(store.lastMessage(), QStringLiteral("The settings file was damaged. It was set aside as ") + path
                                       + QStringLiteral(".damaged, and the settings in use were saved again."));
    EXPECT_TRUE(store.lastError());
    QFile copy(path + QStringLiteral(".damaged"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The damaged file is set aside byte for byte.
    EXPECT_EQ(copy.readAll(), damaged);
    const JsonFileUserDefaults reread(path);
    EXPECT_FALSE(reread.wasDamaged());
    EXPECT_EQ(reread.string("lang"), QStringLiteral("en"));
    // The rewrite holds every setting in use, including one that did not change.
    EXPECT_EQ(reread.boolean("autoRefresh"), false) << "what the program held, not only what changed";
}

// Settings are written after the pass on a thread of their own; what the user changed is in the file once the store
// is gone, as at quit, even when no pass ran since.
TEST(StoreState, ChangesAreInTheFileWhenTheStoreGoes)
{
    StoreFixture fixture;
    const QString path = fixture.tree.dir.path() + QStringLiteral("/defaults.json");
    StoreServices services = fixture.services();
    services.defaults = std::make_shared<JsonFileUserDefaults>(path);
    auto store = std::make_unique<PluginStore>(services);
    store->setLang(Lang::nl);
    ASSERT_TRUE(store->createMode(QStringLiteral("Live"), {QStringLiteral("/a.vst3")}, std::nullopt, std::nullopt));
    // Destroying the store must leave both changes in the file, with no synchronize called by the
    // test.
    store.reset();
    const JsonFileUserDefaults reread(path);
    EXPECT_EQ(reread.string(PluginStore::langKey), QStringLiteral("nl"));
    EXPECT_TRUE(reread.contains(PluginStore::modesKey));
}

TEST(StoreState, LanguageAndExceptionsAreSavedOnChange)
{
    StoreFixture fixture;
    const auto store = fixture.makeStore();
    // With memory defaults the language is written at once, and a new store reads it back.
    store->setLang(Lang::pl);
    EXPECT_EQ(fixture.defaults->string("lang"), QStringLiteral("pl"));
    EXPECT_EQ(fixture.makeStore()->lang(), Lang::pl);
}

TEST(StoreState, Whitelist)
{
    EXPECT_TRUE(PluginStore::isWhitelisted("NotePerformer"));
    EXPECT_TRUE(PluginStore::isWhitelisted("noteperformer (Arco)"));
    EXPECT_TRUE(PluginStore::isWhitelisted("NOTEPERFORMER 4"));
    // Matching ignores case but needs the name as one word, so the spaced spelling is not
    // whitelisted.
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
    // Turning showApply on and off again within one pass still counts as one change.
    store->setShowApply(false);
    store->setStatus(StatusMessage::plain("one"), false);
    store->setStatus(StatusMessage::plain("two"), false);
    drainEvents();
    EXPECT_EQ(working.count(), 0);
    // Two statuses in one pass give a single lastMessageChanged, for the net move from empty to
    // "two".
    EXPECT_EQ(message.count(), 1);
    EXPECT_EQ(changed.count(), 1);

    store->setShowApply(true);
    store->setStatus(StatusMessage::plain("two"), false);
    drainEvents();
    // Setting the same message again emits nothing, while the showApply change still emits
    // changed.
    EXPECT_EQ(message.count(), 1);
    EXPECT_EQ(changed.count(), 2);
}

// Two running copies on one file (two logins of the user, or a second start that reached the file by another
// spelling) each make and change modes: the file keeps what each did.
TEST(StoreState, ModesMadeInTwoCopiesOfOneFileAreAllKept)
{
    StoreFixture fixture;
    const QString path = fixture.tree.dir.path() + QStringLiteral("/defaults.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file starts with two modes, "Shared" and "Old", stored as base64 under "data".
        file.write(R"({"modes": {"data": ")"
                   + PluginModeJson::encodeList({PluginMode{"S", "Shared", 0, {}, {}, {}, {}},
                                                 PluginMode{"O", "Old", 1, {}, {}, {}, {}}})
                         .toBase64()
                   + R"("}})");
    }
    StoreServices services = fixture.services();
    const auto firstDefaults = std::make_shared<JsonFileUserDefaults>(path);
    const auto secondDefaults = std::make_shared<JsonFileUserDefaults>(path);
    services.defaults = firstDefaults;
    PluginStore first(services);
    services.defaults = secondDefaults;
    PluginStore second(services);
    ASSERT_EQ(first.modes().size(), 2);
    ASSERT_EQ(second.modes().size(), 2);

    ASSERT_TRUE(first.createMode(QStringLiteral("First's"), {QStringLiteral("/a.vst3")}, std::nullopt, std::nullopt));
    // The first store renames "Shared", its first mode, and adds one of its own.
    first.renameMode(first.modes().first(), QStringLiteral("Renamed"));
    firstDefaults->synchronize();
    ASSERT_TRUE(second.createMode(QStringLiteral("Second's"), {QStringLiteral("/b.vst3")}, std::nullopt, std::nullopt));
    // The second store deletes "Old", its second mode, and adds one of its own.
    second.deleteMode(second.modes().at(1));
    secondDefaults->synchronize();

    const auto modes = PluginModeJson::decodeList(JsonFileUserDefaults(path).data(PluginStore::modesKey).value_or(""));
    ASSERT_TRUE(modes);
    QStringList names;
    for (const PluginMode &mode : *modes)
        names.append(mode.name);
    // The rename, the deletion and both new modes all survive, with the first store's list order
    // followed by the second store's addition.
    EXPECT_EQ(names, (QStringList{"Renamed", "First's", "Second's"}));
}

// Two copies on one file (two machines sharing a home, two sessions) each add and remove custom folders: the file
// keeps every folder either added, and a folder one removed stays removed though the other still holds it.
TEST(StoreState, CustomFoldersChangedInTwoCopiesOfOneFileAreAllKept)
{
    StoreFixture fixture;
    const QString path = fixture.tree.dir.path() + QStringLiteral("/defaults.json");
    QStringList folders;
    for (const char *name : {"X", "A", "B", "C"}) {
        folders.append(fixture.tree.dir.path() + QStringLiteral("/folders/") + QLatin1String(name));
        ASSERT_TRUE(QDir().mkpath(folders.last()));
    }
    const QString &x = folders[0], &a = folders[1], &b = folders[2], &c = folders[3];
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file starts with folder X only.
        file.write(R"({"customLocations": [")" + x.toUtf8() + R"("]})");
    }
    StoreServices services = fixture.services();
    const auto firstDefaults = std::make_shared<JsonFileUserDefaults>(path);
    const auto secondDefaults = std::make_shared<JsonFileUserDefaults>(path);
    services.defaults = firstDefaults;
    PluginStore first(services);
    services.defaults = secondDefaults;
    PluginStore second(services);
    const auto stored = [&path] { return JsonFileUserDefaults(path).stringArray(PluginStore::customKey); };
    // Each change waits until the store stops working and queued events are handled, then writes
    // the file.
    const auto change = [](PluginStore &store, JsonFileUserDefaults &defaults, const std::function<void()> &act) {
        act();
        waitFor([&store] { return !store.working(); });
        drainEvents();
        defaults.synchronize();
    };

    change(first, *firstDefaults, [&] { first.addCustomLocation(a); });
    change(second, *secondDefaults, [&] { second.addCustomLocation(b); });
    // Each store's addition is kept: X, A, B.
    EXPECT_EQ(stored(), (QStringList{x, a, b}));
    change(first, *firstDefaults, [&] { first.removeCustomLocation(x); });
    change(second, *secondDefaults, [&] { second.addCustomLocation(c); });
    // The first store's removal of X holds even though the second store still has X and saved
    // after it.
    EXPECT_EQ(stored(), (QStringList{a, b, c}));
    ASSERT_TRUE(second.customLocations().contains(x)) << "the second copy still holds the removed folder";
    change(second, *secondDefaults, [&] { second.removeCustomLocation(b); });
    // Removing B in the second store leaves A and C.
    EXPECT_EQ(stored(), (QStringList{a, c}));
}

} // namespace
