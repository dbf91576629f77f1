#include "SampleLibrary.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The sample library is what the benchmarks and the run command show: a scan must find every bundle it writes.
TEST(SampleLibrary, ScanFindsEveryGeneratedBundle)
{
    StoreFixture fixture;
    SampleLibrary::Options options;
    options.root = fixture.tree.root;
    options.home = fixture.tree.home;
    options.bundleCount = 60;
    const SampleLibrary::Summary summary = SampleLibrary::generate(options);
    ASSERT_GT(summary.disabled, 0);

    const auto store = fixture.makeStore();
    StoreFixture::scanAndWait(*store);
    EXPECT_EQ(store->items().size(), summary.bundles);
    EXPECT_TRUE(store->hasWaves());
    int disabled = 0;
    for (const PluginItem &item : store->items())
        disabled += item.enabled ? 0 : 1;
    EXPECT_EQ(disabled, summary.disabled);
}

} // namespace
