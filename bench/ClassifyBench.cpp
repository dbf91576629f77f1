#include "Model/Types/PluginModel.h"

#include <benchmark/benchmark.h>

// Classification runs for every directory entry a scan meets.
static void BM_ClassifyEntries(benchmark::State &state)
{
    const QStringList names{"Reverb.component", "Reverb.component.disabled", "Foo.vst3", "Readme.txt",
                            "Some Folder", "Shell.bundle"};
    for (auto _ : state) {
        for (const QString &name : names)
            benchmark::DoNotOptimize(classifyBundle(QStringLiteral("/Library/Audio/Plug-Ins/VST3/") + name, name.toLower()));
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_ClassifyEntries);

BENCHMARK_MAIN();
