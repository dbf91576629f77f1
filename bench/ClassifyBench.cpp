/*
 * Times classifyBundleName over six fixed directory-entry names and reports one processed item per
 * name per iteration; BENCHMARK_MAIN at the end supplies the benchmark program's main.
 */
#include "Model/Types/PluginModel.h"

#include <benchmark/benchmark.h>

#include <string_view>

// Classification runs for every directory entry a scan meets.
static void BM_ClassifyEntries(benchmark::State &state)
{
    // Mixes bundle-style extensions, a .disabled suffix, a text file and a plain folder name.
    static constexpr std::string_view names[] = {"Reverb.component", "Reverb.component.disabled", "Foo.vst3",
                                                 "Readme.txt",       "Some Folder",               "Shell.bundle"};
    for (auto _ : state) {
        for (const std::string_view name : names)
            benchmark::DoNotOptimize(classifyBundleName(name, false));
    }
    // Six names per iteration, so 100 iterations report 600 items.
    state.SetItemsProcessed(state.iterations() * std::size(names));
}
BENCHMARK(BM_ClassifyEntries);

BENCHMARK_MAIN();
