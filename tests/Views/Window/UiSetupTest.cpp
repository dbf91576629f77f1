#include "Views/Window/UiSetup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace UiSetupTesting {

// The font configuration read on its own thread is the one Qt goes on with: the fonts it knew stay known, and the
// application's font still measures text.
TEST(EarlyWork, LeavesTheFontsQtKnows)
{
    const QStringList before = QFontDatabase::families();
    {
        UiSetup::EarlyWork early;
        early.wait();
        early.wait(); // a second wait returns at once
    }
    EXPECT_EQ(QFontDatabase::families(), before);
    const QFont font = QApplication::font();
    EXPECT_TRUE(QFontDatabase::families().contains(QFontInfo(font).family()));
    EXPECT_GT(QFontMetrics(font).horizontalAdvance(QStringLiteral("Plugins on")), 0);
}

// A start that ends before it prepares the interface (handed over to the running copy) never waits by hand: the end
// waits. The main thread may measure text while the configuration is still being read.
TEST(EarlyWork, EndsWhenNeverWaitedFor)
{
    for (int i = 0; i < 3; ++i) {
        UiSetup::EarlyWork early;
        EXPECT_GT(QFontMetrics(QApplication::font()).height(), 0);
    }
}

// The bus connection opened ahead is the process's one: opening it again meanwhile, or once it is open, neither
// waits forever nor fails.
TEST(BusConnection, OpensOnceWhoeverAsks)
{
    {
        const UiSetup::BusConnection first;
        const UiSetup::BusConnection second;
    }
    const UiSetup::BusConnection later;
    SUCCEED();
}

} // namespace UiSetupTesting
