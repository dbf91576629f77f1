// The saved problem search comes back from the user defaults file, which anyone can edit: any bytes must give a
// session or none, never a crash, and a search read back must never halve down to no suspect.
#include "Model/Diagnostics/BisectSession.h"
#include "Model/Diagnostics/ProblemFinder.h"
#include "Model/Store/PluginStore.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

PluginStore &store()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static PluginStore instance(StoreServices::forPaths(Paths(QStringLiteral("/nonexistent"),
                                                              QStringLiteral("/nonexistent/home"))));
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    PluginStore &plugins = store();
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    auto defaults = std::make_shared<MemoryUserDefaults>();
    defaults->setData(ProblemFinder::key, json);
    ProblemFinder finder(defaults);
    if (!finder.session()) {
        if (defaults->contains(ProblemFinder::key))
            std::abort(); // unreadable data stays behind
        return 0;
    }
    const BisectSession read = *finder.session();
    if (BisectSession::fromJson(read.toJson()) != read)
        std::abort(); // what is written back does not read as the same session
    (void)read.offNow();

    // Answer from the bytes themselves until the search ends or the answers run out.
    for (std::size_t i = 0; i < size && i < 80 && finder.session() && !finder.session()->foundID; ++i) {
        const qsizetype before = finder.session()->suspects.size();
        finder.answer(ProblemFinder::Answer(data[i] % 3), plugins);
        if (before > 0 && finder.session()->suspects.isEmpty())
            std::abort(); // the culprit can no longer be named
    }
    finder.finish(size % 2 == 0, plugins);
    finder.closeIfRestored(plugins.items());
    return 0;
}
