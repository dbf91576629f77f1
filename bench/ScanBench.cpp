// The full scan (walk, Info.plist, sort) beside the floor a scan cannot beat: listing the same tree and reading
// every Info.plist into memory with plain system calls, the roots walked in parallel as the scan walks them. Both run on the same generated tree in the same process,
// with a warm page cache; the "ratio" counter is the scan's time over the floor's.
//
//   build/bench/velmor_bench --benchmark_filter=Scan
#include "Model/Store/PluginStore.h"
#include "SampleLibrary.h"
#include "Stopwatch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct BenchTree : SampleLibrary::TemporaryLibrary {
    QStringList roots;
    int bundles = 0;

    explicit BenchTree(int bundleCount) : TemporaryLibrary(bundleCount), bundles(summary.bundles)
    {
        roots = PluginStore(StoreServices::forPaths(Paths(root, home))).scanRoots();
    }
};

const BenchTree &benchTree(int bundleCount)
{
    return SampleLibrary::keptPerSize<BenchTree>(bundleCount);
}

bool isBundleName(std::string_view name)
{
    static constexpr std::array<std::string_view, 6> extensions{".component", ".vst", ".vst3", ".clap",
                                                                ".aaxplugin", ".bundle"};
    constexpr std::string_view disabled = ".disabled";
    if (name.size() > disabled.size() && strncasecmp(name.data() + name.size() - disabled.size(), disabled.data(),
                                                     disabled.size()) == 0)
        name.remove_suffix(disabled.size());
    for (const std::string_view extension : extensions) {
        if (name.size() > extension.size()
            && strncasecmp(name.data() + name.size() - extension.size(), extension.data(), extension.size()) == 0)
            return true;
    }
    return false;
}

// The floor: readdir over the same folders to the same depth, and one open/read/close of each bundle's Info.plist
// (opened relative to its folder, and read until a short read, as the scan does).
void floorWalk(const std::string &folder, int depth, std::string &buffer, size_t &bytes, int &bundles)
{
    if (depth > LibraryWalk::maxScanDepth)
        return;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        if (isBundleName(entry->d_name)) {
            // Relative to the folder being listed, as the scan opens it.
            const std::string info = std::string(entry->d_name) + "/Contents/Info.plist";
            const int fd = ::openat(::dirfd(dir), info.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            // Like the scan: a read shorter than the buffer is the end of the file.
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
                bytes += size_t(n);
                if (size_t(n) < buffer.size())
                    break;
            }
            ::close(fd);
            ++bundles;
            continue;
        }
        const std::string full = folder + '/' + entry->d_name;
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isDir)
            floorWalk(full, depth + 1, buffer, bytes, bundles);
    }
    ::closedir(dir);
}

// The floor walks the roots as the scan does: each root by one thread, up to one thread per processor at once.
int runFloor(const QStringList &roots)
{
    std::vector<std::string> paths;
    for (const QString &root : roots)
        paths.push_back(root.toStdString());
    std::atomic<size_t> next = 0;
    std::atomic<size_t> totalBytes = 0;
    std::atomic<int> totalBundles = 0;
    const auto work = [&] {
        std::string buffer(64 * 1024, '\0');
        size_t bytes = 0;
        int bundles = 0;
        for (size_t i = next++; i < paths.size(); i = next++)
            floorWalk(paths[i], 0, buffer, bytes, bundles);
        totalBytes += bytes;
        totalBundles += bundles;
    };
    const size_t wanted = std::min<size_t>(paths.size(), std::max(1U, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    while (helpers.size() + 1 < wanted)
        helpers.emplace_back(work);
    work();
    for (std::thread &helper : helpers)
        helper.join();
    benchmark::DoNotOptimize(totalBytes.load());
    return totalBundles;
}

// The list a scan hands over is what the user gets; freeing it is the business of whoever drops it later, so it is
// freed outside the time measured.
PluginStore::WalkResult runScan(const QStringList &roots)
{
    PluginStore::WalkResult result = LibraryWalk::walk(roots, true);
    benchmark::DoNotOptimize(result.items.constData());
    return result;
}

void BM_ScanFloor(benchmark::State &state)
{
    const BenchTree &tree = benchTree(int(state.range(0)));
    int bundles = 0;
    for (auto _ : state)
        bundles = runFloor(tree.roots);
    state.counters["bundles"] = bundles;
    state.SetItemsProcessed(state.iterations() * bundles);
}

void BM_ScanFull(benchmark::State &state)
{
    const BenchTree &tree = benchTree(int(state.range(0)));
    int items = 0;
    for (auto _ : state) {
        PluginStore::WalkResult result = runScan(tree.roots);
        items = int(result.items.size());
        state.PauseTiming();
        result = {};
        state.ResumeTiming();
    }
    state.counters["bundles"] = items;
    state.SetItemsProcessed(state.iterations() * items);
}

// The processor seconds every thread of the process spent, those that have ended included, and the page faults.
struct ProcessUsage {
    double seconds = 0;
    double faults = 0;

    static ProcessUsage now()
    {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_minflt + usage.ru_majflt)};
    }
    ProcessUsage operator-(const ProcessUsage &other) const { return {seconds - other.seconds, faults - other.faults}; }
    ProcessUsage &operator+=(const ProcessUsage &other)
    {
        seconds += other.seconds;
        faults += other.faults;
        return *this;
    }
};

// Scan and floor alternate within one benchmark, so both see the same cache and machine state; the reported time
// is the scan's. The processor time of both is reported too ("cpu_ratio"): other work on the machine moves it far
// less than the time on the clock; and the page faults of each, a cost the processor time shows only in part.
void BM_ScanRatio(benchmark::State &state)
{
    const BenchTree &tree = benchTree(int(state.range(0)));
    double scanTotal = 0;
    double floorTotal = 0;
    ProcessUsage scanUsage;
    ProcessUsage floorUsage;
    for (auto _ : state) {
        const ProcessUsage before = ProcessUsage::now();
        floorTotal += secondsOf([&] { runFloor(tree.roots); });
        const ProcessUsage between = ProcessUsage::now();
        PluginStore::WalkResult result;
        const double scan = secondsOf([&] { result = runScan(tree.roots); });
        scanUsage += ProcessUsage::now() - between;
        floorUsage += between - before;
        result = {};
        scanTotal += scan;
        state.SetIterationTime(scan);
    }
    state.counters["floor_ms"] = benchmark::Counter(floorTotal * 1e3 / double(state.iterations()));
    state.counters["ratio"] = floorTotal > 0 ? scanTotal / floorTotal : 0;
    state.counters["cpu_ratio"] = floorUsage.seconds > 0 ? scanUsage.seconds / floorUsage.seconds : 0;
    const double runs = double(state.iterations());
    state.counters["scan_faults"] = scanUsage.faults / runs;
    state.counters["floor_faults"] = floorUsage.faults / runs;
}

} // namespace

BENCHMARK(BM_ScanFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFull)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRatio)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
