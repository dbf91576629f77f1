#include "InstalledPlugins.h"

#include "Platform/ItemMover.h"

#include <QDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using F = PluginFormat;
using Where = InstalledPlugins::Where;

struct Copy {
    F format;
    QString name;
    bool enabled = true;
    Where where = Where::system;
};

struct Group {
    QString key;
    int size;
};

TEST(Duplicates, GroupsTable)
{
    struct Case {
        const char *name;
        QList<Copy> installed;
        QList<Group> expected;
        bool ordered = true;
    };
    const Case cases[] = {
        {"system and home copies group, another format does not",
         {{F::vst3, "Pro Synth"}, {F::vst3, "Pro Synth", true, Where::home}, {F::au, "Pro Synth"}},
         {{"pro synth|VST3", 2}}},
        {"an enabled and a disabled copy group",
         {{F::vst, "Comp"}, {F::vst, "Comp", false, Where::home}, {F::vst, "Other"}},
         {{"comp|VST", 2}}},
        {"names that differ in letter case group",
         {{F::clap, "Pro Synth"}, {F::clap, "PRO SYNTH", true, Where::home}, {F::clap, "ÉCHO"},
          {F::clap, "écho", false, Where::home}},
         {{"pro synth|CLAP", 2}, {"écho|CLAP", 2}}},
        {"no duplicates", {{F::vst3, "A"}, {F::vst, "A"}, {F::au, "B"}}, {}},
        {"groups are ordered by name whatever the format",
         {{F::clap, "Beta"}, {F::clap, "Beta", true, Where::home}, {F::aax, "alpha"},
          {F::aax, "alpha", true, Where::home}},
         {{"alpha|AAX", 2}, {"beta|CLAP", 2}}},
        // U+FF21 lower-cases to U+FF41, which is below U+1F3B9 as a scalar but above its UTF-16 surrogates.
        {"order is by Unicode scalar value",
         {{F::vst3, QString::fromUtf8("\U0001F3B9 Keys")},
          {F::vst3, QString::fromUtf8("\U0001F3B9 Keys"), true, Where::home},
          {F::vst3, QString::fromUtf8("\uFF21 Wide")},
          {F::vst3, QString::fromUtf8("\uFF21 Wide"), true, Where::home}},
         {{QString::fromUtf8("\uFF41 wide|VST3"), 2}, {QString::fromUtf8("\U0001F3B9 keys|VST3"), 2}}},
        // Equal names in two formats have no defined order between them.
        {"three copies, and the same name duplicated in two formats",
         {{F::vst3, "Twin"}, {F::vst3, "Twin", true, Where::home}, {F::au, "Twin"}, {F::au, "Twin", false, Where::home},
          {F::au, "Vendor/Twin"}},
         {{"twin|AU", 3}, {"twin|VST3", 2}},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InstalledPlugins m;
        for (const Copy &copy : c.installed)
            m.install(copy.format, copy.name, copy.enabled, copy.where);
        m.scan();

        const QList<PluginStore::DuplicateGroup> groups = m.store->duplicateGroups();
        EXPECT_EQ(m.store->duplicateGroupCount(), groups.size());
        QList<std::pair<QString, int>> got;
        for (const auto &group : groups) {
            got.append({group.key, int(group.items.size())});
            // Members stand in the store's order.
            QStringList inStoreOrder;
            for (const PluginItem &item : m.store->items()) {
                if (nameGroupKey(item.name) + '|' + PluginFormats::rawValue(item.format) == group.key)
                    inStoreOrder.append(item.id);
            }
            EXPECT_EQ(m.idsOf(group.items), inStoreOrder);
        }
        QList<std::pair<QString, int>> expected;
        for (const Group &group : c.expected)
            expected.append({group.key, group.size});
        if (!c.ordered) {
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(got, expected);
    }
}

TEST(Duplicates, CountsFollowEachNewListOfItems)
{
    // The counts are worked out once per list of items; every scan that brings a new list counts again.
    InstalledPlugins m;
    m.install(F::vst3, "Pro Synth");
    m.install(F::vst, "Comp");
    m.scan();
    EXPECT_EQ(m.store->duplicateGroupCount(), 0);
    EXPECT_EQ(m.store->severalFormatsCount(), 0);

    m.install(F::vst3, "PRO SYNTH", true, Where::home);
    m.install(F::au, "comp");
    m.scan();
    EXPECT_EQ(m.store->duplicateGroupCount(), 1);
    EXPECT_EQ(m.store->severalFormatsCount(), 1);

    m.install(F::au, "Pro Synth");
    m.scan();
    EXPECT_EQ(m.store->duplicateGroupCount(), 1);
    EXPECT_EQ(m.store->severalFormatsCount(), 2);
}

// A bundle whose name is not UTF-8 and its decoy (the lossy decoding of that name written out) in one folder are two
// plug-ins, not one installed twice; a copy of the first in the home folder, in other letter case, is its duplicate.
TEST(Duplicates, ANameThatIsNotUtf8IsNotItsDecoysDuplicate)
{
    InstalledPlugins m;
    const QString folder = InstalledPlugins::folderOf(F::vst3);
    m.install(F::vst3, QStringLiteral("Plug\uFFFD"));
    QDir().mkpath(m.tree.inHome(folder));
    // QTemporaryDir cannot remove a name that is not UTF-8.
    const QByteArray top = QFile::encodeName(m.tree.dir.path());
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray *)> cleanup(&top, [](const QByteArray *path) {
        removeTree(*path);
    });
    ASSERT_EQ(::mkdir(QFile::encodeName(m.tree.sys(folder)) + "/Plug\xe9.vst3", 0755), 0);
    m.scan();
    ASSERT_EQ(m.store->items().size(), 2);
    EXPECT_EQ(m.store->duplicateGroupCount(), 0);
    EXPECT_TRUE(m.store->duplicateGroups().isEmpty());

    ASSERT_EQ(::mkdir(QFile::encodeName(m.tree.inHome(folder)) + "/PLUG\xe9.vst3", 0755), 0);
    m.scan();
    EXPECT_EQ(m.store->duplicateGroupCount(), 1);
    const QList<PluginStore::DuplicateGroup> groups = m.store->duplicateGroups();
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups[0].items.size(), 2);
    for (const PluginItem &item : groups[0].items)
        EXPECT_FALSE(item.exactPath) << item.currentPath.toStdString();
}

} // namespace
