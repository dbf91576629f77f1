#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// The settings file hands its writes over through the application's event loop.
QCoreApplication &defaultsBenchApplication()
{
    static int argc = 1;
    static char name[] = "velmor_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The measured sizes of a library, as the store saves them: about 1.2 MB once in the file.
QByteArray measuredSizes(int count)
{
    QJsonObject sizes;
    for (int i = 0; i < count; ++i)
        sizes.insert(QStringLiteral("/Library/Audio/Plug-Ins/Components/Vendor %1/Plug-in number %2.component")
                         .arg(i % 40)
                         .arg(i),
                     qint64(1000003) * (i + 1));
    return QJsonDocument(sizes).toJson(QJsonDocument::Compact);
}

// One toggle of a setting (automatic refresh) with the sizes of a library stored in the same file. The time is the
// main thread's: the change and the event-loop pass that hands it to the writer. `onDisk_ms` is the time from the
// change until the file holds it.
void SettingChangeWithSizesStored(benchmark::State &state)
{
    QCoreApplication &app = defaultsBenchApplication();
    QTemporaryDir dir;
    JsonFileUserDefaults defaults(dir.path() + QStringLiteral("/defaults.json"));
    defaults.setData(QStringLiteral("pluginSizes"), measuredSizes(int(state.range(0))));
    defaults.synchronize();
    bool on = false;
    double onDisk = 0;
    for (auto _ : state) {
        on = !on;
        const auto start = std::chrono::steady_clock::now();
        defaults.setBool(QStringLiteral("autoRefresh"), on);
        app.processEvents();
        const auto handedOver = std::chrono::steady_clock::now();
        defaults.synchronize();
        onDisk += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(std::chrono::duration<double>(handedOver - start).count());
    }
    state.counters["onDisk_ms"] = benchmark::Counter(onDisk, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(SettingChangeWithSizesStored)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
