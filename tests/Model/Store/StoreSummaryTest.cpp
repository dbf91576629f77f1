/*
 * Tests the two summary strings built from a store. statusLine chooses between the staged change
 * count, the screen's info line and the last status message, and stateTitle names the setup that
 * is on. The InstalledPlugins fixture provides the store, install, scan and item, and one store is
 * shared by every case of a test.
 */
#include "InstalledPlugins.h"

#include "Model/Store/StoreSummary.h"

#include <gtest/gtest.h>

namespace {

struct Summary : InstalledPlugins, ::testing::Test {};

} // namespace

TEST_F(Summary, StatusLinePutsStagedChangesFirstThenTheScreensLineUnlessTheLastOperationFailed)
{
    const QString vst = install(PluginFormat::vst, QStringLiteral("Delay"));
    scan();
    struct Case {
        bool staged;
        std::optional<QString> info;
        bool error;
        Lang lang;
        QString expected;
    };
    const QString count = QStringLiteral("Plugins: 1, files: 1");
    // Staged changes win even over an error; without staging, an error or a missing info line
    // shows the last message; the German row checks the localized count.
    const Case cases[] = {
        {true, count, false, Lang::en, QStringLiteral("Changes to apply: 1")},
        {true, count, true, Lang::en, QStringLiteral("Changes to apply: 1")},
        {false, count, false, Lang::en, count},
        {false, count, true, Lang::en, QStringLiteral("last")},
        {false, std::nullopt, false, Lang::en, QStringLiteral("last")},
        {true, std::nullopt, false, Lang::de, locf(LKey::changesCount, Lang::de, {qint64(1)})},
    };
    for (const Case &c : cases) {
        // The store is shared across cases, so each case sets its language and staging again from
        // scratch.
        store->setLang(c.lang);
        if (c.staged)
            store->setDesired(item(vst), false);
        else
            store->discardPending();
        // The last message is "last" in every case, marked as an error only where the case says
        // so.
        store->setStatus(StatusMessage::plain(QStringLiteral("last")), c.error);
        EXPECT_EQ(statusLine(*store, c.info), c.expected) << c.staged << c.error << int(c.lang);
    }
}

TEST_F(Summary, StateTitleNamesTheCurrentSetup)
{
    EXPECT_EQ(stateTitle(*store), QStringLiteral("Custom Setup")); // no plug-ins: not all on

    const QString au = install(PluginFormat::au, QStringLiteral("Synth"));
    const QString vst = install(PluginFormat::vst, QStringLiteral("Delay"));
    const QString clap = install(PluginFormat::clap, QStringLiteral("Comp"));
    scan();
    EXPECT_EQ(stateTitle(*store), QStringLiteral("All Plugins On"));

    // Sibelius staged while everything is still on disk: the disk state names it.
    store->stageSibeliusMode();
    EXPECT_EQ(stateTitle(*store), QStringLiteral("All Plugins On"));

    // One plug-in off on disk and Sibelius staged: the staged state holds Sibelius.
    store->discardPending();
    // Turning Comp off on disk makes the setup no longer all on.
    store->setDesired(item(clap), false);
    store->applyPending();
    waitFor([this] { return !store->working(); });
    drainEvents();
    // Both modes name the two plug-ins still on, so both match the disk.
    const auto first = store->createMode(QStringLiteral("First"), {au, vst}, std::nullopt, std::nullopt);
    const auto second = store->createMode(QStringLiteral("Second"), {au, vst}, std::nullopt, std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(stateTitle(*store), QStringLiteral("First")); // both active: the first in list order
    store->stageSibeliusMode();
    EXPECT_EQ(stateTitle(*store), QStringLiteral("Sibelius"));
    store->discardPending();
    store->setLang(Lang::de);
    store->deleteMode(*first);
    store->deleteMode(*second);
    // With no modes left and one plug-in off, the title is the localized custom-setup name in
    // German.
    EXPECT_EQ(stateTitle(*store), loc(LKey::customState, Lang::de));
}
