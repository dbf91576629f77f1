/*
 * Tests how PluginStore exports and imports plug-in lists. Export writes one JSON object per
 * scanned item, in store order, with its path, enabled flag, name, format and version. Import
 * compares a list with what is on disk and stages only the differences as pending changes.
 * ListMachine installs four plug-ins and scans them, and each test then drives exportState or
 * importState and checks lastMessage, lastError, pending and the bytes on disk. The failure cases
 * cover a limit on written file size, a missing folder, paths that cannot be read and a table of
 * malformed or foreign lists, all of which must leave earlier staged changes as they were.
 */
#include "FileSizeLimit.h"
#include "InstalledPlugins.h"

#include "Model/Types/PluginListFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using F = PluginFormat;

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one; tests that must tell them apart check QFile::exists separately.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the open succeeds and every byte is written, so a short write under a size limit
// counts as a failure.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A machine with an enabled, a disabled, a bare and an oddly named plug-in.
struct ListMachine : InstalledPlugins {
    // The name holds double quotes, a shell substitution, backticks, a backslash, non-ASCII
    // letters and a newline, so it only survives export and import if JSON escaping is applied
    // both ways.
    const QString odd = QString::fromUtf8("Odd \"$(x)\" `tick` \\ \u00dcn\u00ef\nline");
    QString proSynth, x, bare, oddID;
    // Default member initialisers run after the base class is constructed, so tree already exists
    // when this path is built.
    QString file = tree.dir.path() + "/list.json";

    ListMachine()
    {
        // Pro Synth is enabled, in the system folder and has a version; X is installed disabled,
        // so its bundle on disk carries the disabled suffix while its id stays the enabled path.
        proSynth = install(F::vst3, "Pro Synth", true, Where::system, "2.1.0");
        x = install(F::vst, "X", false);
        // A bare bundle carries no version, which is why the export is expected to write an empty
        // string for it.
        bare = FixtureTree::bare(tree.sys("/Library/Audio/Plug-Ins/Components/Bare.component"));
        oddID = install(F::clap, odd, true, Where::home);
        // The scan runs only after every install, because items() holds only what a scan has
        // found.
        scan();
    }
};

TEST(ExportImport, ExportWritesEveryScannedPluginWithItsDiskState)
{
    ListMachine m;
    PluginStore &store = *m.store;
    // Staged off only: the export writes the disk state, so Pro Synth must still be written as
    // enabled.
    store.setDesired(m.item(m.proSynth), false); // staged changes are not part of the list
    // An earlier error flag that a successful export is expected to clear.
    store.setStatus(StatusMessage::plain("earlier failure"), true);

    store.exportState(m.file);

    // Four items: Pro Synth, X, Bare and the oddly named CLAP.
    EXPECT_EQ(store.lastMessage(), "Exported 4 items.");
    EXPECT_FALSE(store.lastError());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readFile(m.file), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_TRUE(document.isArray());
    const QJsonArray elements = document.array();
    // The file must have exactly one element per store item, in the same order, since elements are
    // compared by index.
    ASSERT_EQ(elements.size(), store.items().size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const PluginItem &item = store.items()[i];
        const QJsonObject expected{{"path", item.id},
                                   {"enabled", item.enabled},
                                   {"name", item.name},
                                   {"format", PluginFormats::rawValue(item.format)},
                                   {"version", item.version}};
        EXPECT_EQ(elements[i].toObject(), expected) << item.id.toStdString();
    }
    // The disabled bundle is listed under its enabled path; a bundle without a version gets "".
    const auto element = [&](const QString &path) {
        for (const QJsonValue &value : elements) {
            if (value.toObject().value("path") == path)
                return value.toObject();
        }
        return QJsonObject();
    };
    EXPECT_EQ(element(m.x).value("enabled"), QJsonValue(false));
    EXPECT_TRUE(m.x.endsWith("/Library/Audio/Plug-Ins/VST/X.vst"));
    EXPECT_EQ(element(m.bare).value("version"), QJsonValue(""));
    EXPECT_EQ(element(m.proSynth).value("version"), QJsonValue("2.1.0"));
    EXPECT_EQ(element(m.oddID).value("name"), QJsonValue(m.odd));
    EXPECT_EQ(element(m.proSynth).value("enabled"), QJsonValue(true));

    // Read straight back, the list asks for nothing, and the staged change stays.
    store.importState(m.file);
    EXPECT_EQ(store.lastMessage(), "Import: no differences to apply.");
    EXPECT_EQ(store.pending(), (QHash<QString, bool>{{m.proSynth, false}}));
}

TEST(ExportImport, ExportWithNoPluginsWritesAnEmptyList)
{
    InstalledPlugins m;
    m.scan();
    const QString file = m.tree.dir.path() + "/empty.json";
    // Even with zero items, the export writes a valid JSON array (an empty one) rather than no
    // file.
    m.store->exportState(file);
    EXPECT_EQ(m.store->lastMessage(), "Exported 0 items.");
    const QJsonDocument document = QJsonDocument::fromJson(readFile(file));
    EXPECT_TRUE(document.isArray());
    EXPECT_TRUE(document.array().isEmpty());
}

TEST(ExportImport, AFailedExportLeavesTheEarlierFileWhole)
{
    ListMachine m;
    PluginStore &store = *m.store;
    // Known bytes that must still be intact after the failed export.
    const QByteArray earlier = R"([{"path":"/a.vst3","enabled":true}])";
    ASSERT_TRUE(writeFile(m.file, earlier));

    {
        // With a 16-byte limit the four-item JSON cannot fit, so the write fails; the limit lasts
        // only for this block.
        const FileSizeLimit diskFull(16);
        store.exportState(m.file);
    }
    EXPECT_EQ(store.lastMessage(), "Not exported (the file is too large): " + m.file + ".");
    EXPECT_TRUE(store.lastError());
    // The earlier content is byte for byte the same, and no second file is left behind in the
    // folder.
    EXPECT_EQ(readFile(m.file), earlier);
    EXPECT_EQ(QDir(m.tree.dir.path()).entryList(QDir::Files), QStringList{"list.json"});

    const QString nowhere = m.tree.dir.path() + "/missing/list.json";
    // The parent folder does not exist, so the message gives the system reason in the user's
    // words, plus the path.
    store.exportState(nowhere);
    EXPECT_EQ(store.lastMessage(), "Not exported (no such file or folder): " + nowhere + ".");
    EXPECT_FALSE(QFile::exists(nowhere));

    // Once the disk has room again, the export replaces the earlier file.
    store.exportState(m.file);
    EXPECT_EQ(store.lastMessage(), "Exported 4 items.");
    EXPECT_FALSE(store.lastError());
    EXPECT_EQ(QJsonDocument::fromJson(readFile(m.file)).array().size(), 4);
}

// Where and why, in the words of the language of the moment: the system's reason is never left in English.
TEST(ExportImport, AFailedExportSaysWhereAndWhyInTheLanguageShown)
{
    ListMachine m;
    PluginStore &store = *m.store;
    const QString nowhere = m.tree.dir.path() + "/missing/list.json";
    // The failure is reported once; each setLang below must redraw the same message in the new
    // language and keep the error flag.
    store.exportState(nowhere);
    const struct {
        Lang lang;
        const char *text; // %1: the path
    } cases[] = {
        {Lang::en, "Not exported (no such file or folder): %1."},
        {Lang::de, "Nicht exportiert (Datei oder Ordner nicht vorhanden): %1."},
        {Lang::fr, "Non exporté (fichier ou dossier introuvable)\u00a0: %1."},
        {Lang::pl, "Nie wyeksportowano (brak takiego pliku lub folderu): %1."},
        {Lang::ja, "エクスポートできませんでした（ファイルまたはフォルダがありません）：%1。"},
    };
    for (const auto &c : cases) {
        store.setLang(c.lang);
        EXPECT_EQ(store.lastMessage(), QString::fromUtf8(c.text).arg(nowhere)) << Langs::code(c.lang).toStdString();
        EXPECT_TRUE(store.lastError());
    }
}

TEST(ExportImport, AnUnreadableFileIsAnError)
{
    ListMachine m;
    // A FIFO with no writer would block the import for good.
    const QString fifo = m.tree.dir.path() + "/fifo.json";
    // mkfifo returns 0 on success; mode 0600 gives the owner read and write.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A list that would stage a change, padded past the size no plug-in list reaches: refused unread.
    const QString big = m.tree.dir.path() + "/big.json";
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A valid entry that would stage Pro Synth off, padded with spaces to exactly maxFileSize
        // + 1 bytes; for example, a 40-byte text gets maxFileSize + 1 - 40 spaces. The file must
        // be refused before it is parsed, or pending would stop being empty.
        const QByteArray text = QJsonDocument(QJsonArray{QJsonObject{{"path", m.proSynth}, {"enabled", false}}})
                                    .toJson(QJsonDocument::Compact);
        ASSERT_EQ(file.write(text), text.size());
        ASSERT_EQ(file.write(QByteArray(PluginListFile::maxFileSize + 1 - text.size(), ' ')),
                  PluginListFile::maxFileSize + 1 - text.size());
    }
    // Four paths that cannot be read as a list: a missing file, a directory, the FIFO and the
    // oversize file. All four must give the same message.
    for (const QString &path : {m.tree.dir.path() + "/none.json", m.tree.dir.path(), fifo, big}) {
        SCOPED_TRACE(path.toStdString());
        // The error flag starts false, so the import itself must set it.
        m.store->setStatus(StatusMessage::plain("earlier"), false);
        m.store->importState(path);
        EXPECT_EQ(m.store->lastMessage(), "Import error (invalid file).");
        EXPECT_TRUE(m.store->lastError());
        EXPECT_TRUE(m.store->pending().isEmpty());
    }
}

// The JSON text of one element; paths are escaped by the JSON writer so odd names survive.
QByteArray entry(const QString &path, bool enabled)
{
    // Serialises a one-element array in compact form, then chopped(1) drops the closing ']' and
    // mid(1) drops the opening '[', leaving just the object's text, e.g.
    // [{"enabled":false,"path":"/a"}] becomes {"enabled":false,"path":"/a"}.
    return QJsonDocument(QJsonArray{QJsonObject{{"path", path}, {"enabled", enabled}}})
        .toJson(QJsonDocument::Compact)
        .chopped(1)
        .mid(1);
}

QByteArray list(std::initializer_list<QByteArray> elements)
{
    QByteArrayList parts(elements);
    // Elements are raw text joined with ",\n" inside brackets, so malformed pieces such as "1" or
    // "null" can be spliced in next to well-formed entries.
    return '[' + parts.join(",\n") + ']';
}

TEST(ExportImport, ImportTable)
{
    // error means the whole file is rejected with the error flag set; none means the "no
    // differences" message; staged means the count message with count.
    enum class Outcome { error, none, staged };
    struct Case {
        const char *name;
        std::function<QByteArray(const ListMachine &)> content;
        Outcome outcome;
        // The number of entries the import reports, which can exceed the number of distinct
        // pending keys, because a repeated path counts each time.
        int count = 0;
        // Staged on top of the change in place before the import (Bare off).
        std::function<QHash<QString, bool>(const ListMachine &)> staged = nullptr;
    };
    using M = const ListMachine &;
    const Case cases[] = {
        // Not a plug-in list at all: rejected whole, even the good entries in it.
        {"empty file", [](M) { return QByteArray(); }, Outcome::error},
        {"not JSON", [](M) { return QByteArray("plug-ins"); }, Outcome::error},
        {"a top-level object", [](M m) { return entry(m.proSynth, false); }, Outcome::error},
        {"a top-level number", [](M) { return QByteArray("42"); }, Outcome::error},
        {"a top-level string", [](M) { return QByteArray("\"[]\""); }, Outcome::error},
        {"a top-level null", [](M) { return QByteArray("null"); }, Outcome::error},
        {"an element that is a number", [](M m) { return list({entry(m.proSynth, false), "1"}); }, Outcome::error},
        {"an element that is null", [](M m) { return list({entry(m.proSynth, false), "null"}); }, Outcome::error},
        {"an element that is a list", [](M m) { return list({list({entry(m.proSynth, false)})}); }, Outcome::error},
        {"text after the list", [](M m) { return list({entry(m.proSynth, false)}) + " rm -rf"; }, Outcome::error},
        {"cut short", [](M m) { return list({entry(m.proSynth, false)}).chopped(1) + ','; }, Outcome::error},
        {"invalid UTF-8", [](M) { return QByteArray("[{\"path\":\"\xff\xfe\",\"enabled\":false}]"); },
         Outcome::error},
        {"nested too deeply", [](M) { return QByteArray(5000, '[') + QByteArray(5000, ']'); }, Outcome::error},
        {"a comment", [](M m) { return "// saved list\n" + list({entry(m.proSynth, false)}); }, Outcome::error},
        {"single quotes", [](M) { return QByteArray("[{'path':'/x','enabled':false}]"); }, Outcome::error},

        // Entries that are malformed or name no plug-in here are skipped without a word.
        {"an empty list", [](M) { return QByteArray("[]"); }, Outcome::none},
        {"enabled given as a string",
         [](M m) { return list({"{\"path\":\"" + m.proSynth.toUtf8() + "\",\"enabled\":\"false\"}"}); },
         Outcome::none},
        {"enabled given as a number",
         [](M m) { return list({"{\"path\":\"" + m.proSynth.toUtf8() + "\",\"enabled\":0}"}); }, Outcome::none},
        {"no path", [](M) { return list({"{\"enabled\":false}"}); }, Outcome::none},
        {"a path that is a number", [](M) { return list({"{\"path\":7,\"enabled\":true}"}); }, Outcome::none},
        {"plug-ins not installed here, commands and system files",
         [](M m) {
             // A path that is not installed, a system file, command-like strings and an empty path
             // match no scanned id, so each is skipped.
             return list({entry(m.tree.sys("/Library/Audio/Plug-Ins/VST3/Elsewhere.vst3"), false),
                          entry("/etc/passwd", false), entry("$(touch /tmp/velmor-pwned)", true),
                          entry("`reboot`", false), entry("", false)});
         },
         Outcome::none},
        {"paths that only lead to an installed plug-in",
         [](M m) {
             // section('/', 0, -2) drops the last path component. Each variant below (trailing
             // slash, doubled slash, "..", the disabled suffix, upper case) reaches an installed
             // bundle but is not its id string, and the test expects none of them to be staged.
             const QString parent = m.proSynth.section('/', 0, -2);
             return list({entry(m.proSynth + "/", false), entry(parent + "//Pro Synth.vst3", false),
                          entry(parent + "/../VST3/Pro Synth.vst3", false), entry(m.x + ".disabled", true),
                          entry(m.proSynth.toUpper(), false)});
         },
         Outcome::none},
        {"the disk state leaves a staged change in place", [](M m) { return list({entry(m.bare, true)}); },
         Outcome::none},

        // Differences from the disk are staged.
        {"one plug-in off while it is on", [](M m) { return list({entry(m.proSynth, false)}); }, Outcome::staged, 1,
         [](M m) { return QHash<QString, bool>{{m.proSynth, false}}; }},
        {"a disabled plug-in on", [](M m) { return list({entry(m.x, true), entry(m.proSynth, true)}); },
         Outcome::staged, 1, [](M m) { return QHash<QString, bool>{{m.x, true}}; }},
        {"the same path twice counts twice",
         [](M m) { return list({entry(m.proSynth, false), entry(m.proSynth, false)}); }, Outcome::staged, 2,
         [](M m) { return QHash<QString, bool>{{m.proSynth, false}}; }},
        {"other keys, another order and escaped slashes",
         [](M m) {
             // Each '/' becomes "\/", which a JSON reader decodes back to '/'. Together with extra
             // keys, a nested value, spaces and a different key order, the entry must still match
             // Pro Synth.
             QByteArray path = m.proSynth.toUtf8();
             path.replace("/", "\\/");
             return list({"{\"version\":\"9\",\"extra\":{\"a\":[1]},\n  \"enabled\" : false, \"path\":\"" + path
                          + "\"}"});
         },
         Outcome::staged, 1, [](M m) { return QHash<QString, bool>{{m.proSynth, false}}; }},
        {"a name with quotes, $, backticks, a newline and non-ASCII letters",
         [](M m) { return list({entry(m.oddID, false)}); }, Outcome::staged, 1,
         [](M m) { return QHash<QString, bool>{{m.oddID, false}}; }},
        {"good entries among skipped ones",
         [](M m) {
             // An empty object, a path that is not installed and a null path are skipped; only X
             // on and Pro Synth off count, giving 2.
             return list({"{}", entry(m.x, true), entry("/etc/passwd", false), "{\"path\":null,\"enabled\":false}",
                          entry(m.proSynth, false)});
         },
         Outcome::staged, 2, [](M m) { return QHash<QString, bool>{{m.x, true}, {m.proSynth, false}}; }},
    };

    // One fixture serves every case, so each case first clears pending and stages Bare off again.
    ListMachine m;
    PluginStore &store = *m.store;
    // The ids of every scanned item, used below to check that no import stages a path outside this
    // set.
    QSet<QString> scanned;
    for (const PluginItem &item : store.items())
        scanned.insert(item.id);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.discardPending();
        store.setDesired(m.item(m.bare), false);
        // The flag starts the other way round, so the import must set it.
        store.setStatus(StatusMessage::plain("earlier"), c.outcome != Outcome::error);
        // The same file is overwritten for every case.
        ASSERT_TRUE(writeFile(m.file, c.content(m)));

        store.importState(m.file);

        // Bare off is expected in every outcome: error and none leave it alone, and an entry for
        // Bare enabled matches the disk, so it does not undo the staged change.
        QHash<QString, bool> expected{{m.bare, false}};
        if (c.staged)
            expected.insert(c.staged(m));
        EXPECT_EQ(store.pending(), expected);
        for (auto it = store.pending().cbegin(); it != store.pending().cend(); ++it)
            EXPECT_TRUE(scanned.contains(it.key())) << it.key().toStdString();
        switch (c.outcome) {
        case Outcome::error: EXPECT_EQ(store.lastMessage(), "Import error (invalid file)."); break;
        case Outcome::none: EXPECT_EQ(store.lastMessage(), "Import: no differences to apply."); break;
        case Outcome::staged:
            // The staged message is built from the localisation key with the count, e.g. 2 for the
            // mixed case.
            EXPECT_EQ(store.lastMessage(), locf(LKey::msgImportStaged, Lang::en, {qint64(c.count)}));
            break;
        }
        EXPECT_EQ(store.lastError(), c.outcome == Outcome::error);
    }
}

} // namespace
