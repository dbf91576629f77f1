#include "Model/Diagnostics/ProblemFinder.h"
#include "Model/Store/PluginStore.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// A scan hands its result back through the application object.
QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "velmor_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Staging one round of a problem search over every VST3 of a library: half of the candidates go off. Each
// iteration starts from nothing staged, as after the user discarded the round.
void StageRound(benchmark::State &state)
{
    QCoreApplication &app = application();
    const int count = int(state.range(0));
    QList<PluginItem> disk;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("/Library/Audio/Plug-Ins/VST3/Plug-in %1.vst3").arg(i);
        disk.append({id, QStringLiteral("Plug-in %1").arg(i), PluginFormat::vst3, id, true,
                     QStringLiteral("vendor%1").arg(i % 40), QStringLiteral("1.0")});
    }
    const StoreServices services =
        StoreServices::forPaths(Paths(QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent/home")));
    PluginStore store(services);
    store.setWalkFunction([&disk](const QStringList &, bool) { return PluginStore::WalkResult{disk, {}}; });
    store.scan(false);
    while (store.working())
        app.processEvents(QEventLoop::AllEvents, 10);

    ProblemFinder finder(services.defaults);
    finder.start(HostApp{QStringLiteral("com.example.host"), QStringLiteral("Host"), {PluginFormat::vst3}, {}}, store);
    if (store.pending().size() != count / 2)
        std::abort(); // a round that staged nothing would measure nothing
    for (auto _ : state) {
        store.discardPending();
        finder.stageRound(store);
    }
    state.counters["perCandidate"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(StageRound)->Arg(1000)->Arg(6000)->Unit(benchmark::kMillisecond);
