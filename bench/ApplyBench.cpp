#include "Model/Store/PluginStore.h"
#include "Model/Store/RenameExecutor.h"
#include "Platform/FileOperations.h"
#include "Platform/PrivilegedRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int renameCount = 1000;
constexpr int vendorFolders = 20;

// 1,000 bundles in vendor folders of a writable plug-in folder, with the renames that disable them and the ones
// that enable them again, so every iteration starts from the same tree.
struct RenameTree {
    QTemporaryDir dir;
    QList<RenameMove> disable;
    QList<RenameMove> enable;
    std::vector<std::pair<QByteArray, QByteArray>> disableRaw;
    std::vector<std::pair<QByteArray, QByteArray>> enableRaw;

    RenameTree()
    {
        for (int i = 0; i < renameCount; ++i) {
            const QString folder =
                dir.path() + QStringLiteral("/Library/Audio/Plug-Ins/VST3/Vendor %1").arg(i % vendorFolders);
            const QString bundle = folder + QStringLiteral("/Plug-in %1.vst3").arg(i);
            QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
            const QString disabled = bundle + QStringLiteral(".disabled");
            disable.append({bundle, disabled});
            enable.append({disabled, bundle});
            disableRaw.emplace_back(QFile::encodeName(bundle), QFile::encodeName(disabled));
            enableRaw.emplace_back(QFile::encodeName(disabled), QFile::encodeName(bundle));
        }
    }
};

class UnusedRunner final : public PrivilegedRunner {
public:
    std::optional<QString> run(const QString &) override { return std::nullopt; }
};

void plainRenames(const std::vector<std::pair<QByteArray, QByteArray>> &renames)
{
    for (const auto &[from, to] : renames)
        benchmark::DoNotOptimize(std::rename(from.constData(), to.constData()));
}

void applyRenames(const QList<RenameMove> &moves, FileOperations &files, PrivilegedRunner &runner)
{
    const auto result = RenameExecutor::execute(moves, files, runner);
    if (!result || result->fail != 0 || result->ok != moves.size())
        std::abort(); // a benchmark of renames that did not happen would measure nothing
}

// The floor: rename(2) on prepared paths, nothing else.
void BM_PlainRename(benchmark::State &state)
{
    RenameTree tree;
    for (auto _ : state) {
        plainRenames(tree.disableRaw);
        plainRenames(tree.enableRaw);
    }
    state.SetItemsProcessed(state.iterations() * 2 * renameCount);
}
BENCHMARK(BM_PlainRename)->Unit(benchmark::kMillisecond);

// What an apply does on its worker: the writability test, then a rename that never replaces, for each change.
void BM_ApplyRenames(benchmark::State &state)
{
    RenameTree tree;
    FileOperations files;
    UnusedRunner runner;
    for (auto _ : state) {
        applyRenames(tree.disable, files, runner);
        applyRenames(tree.enable, files, runner);
    }
    state.SetItemsProcessed(state.iterations() * 2 * renameCount);
}
BENCHMARK(BM_ApplyRenames)->Unit(benchmark::kMillisecond);

// Both, interleaved on the same tree in the same run, so the file system's state weighs on each alike; reports
// the apply's time and its ratio to the plain loop.
void BM_ApplyOverPlainRename(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    RenameTree tree;
    FileOperations files;
    UnusedRunner runner;
    Clock::duration plain{};
    Clock::duration apply{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        plainRenames(tree.disableRaw);
        plainRenames(tree.enableRaw);
        const auto t1 = Clock::now();
        applyRenames(tree.disable, files, runner);
        applyRenames(tree.enable, files, runner);
        const auto t2 = Clock::now();
        plain += t1 - t0;
        apply += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["plain_ms"] = std::chrono::duration<double, std::milli>(plain).count() / double(state.iterations());
    state.counters["ratio"] = double(apply.count()) / double(plain.count());
}
BENCHMARK(BM_ApplyOverPlainRename)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
