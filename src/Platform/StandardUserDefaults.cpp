#include "Platform/UserDefaults.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

QString JsonFileUserDefaults::standardFilePath()
{
    const QString overridden = qEnvironmentVariable("VELMOR_DEFAULTS");
    if (!overridden.isEmpty())
        return overridden;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Velmor/defaults.json");
}

namespace {

std::shared_ptr<JsonFileUserDefaults> &standardInstance()
{
    // Destroyed with the program's static objects, perhaps after the one-copy guard has gone or while another
    // static object still holds it: what finishStandardUserDefaults() did not write is not written then.
    static std::shared_ptr<JsonFileUserDefaults> instance(
        new JsonFileUserDefaults(JsonFileUserDefaults::standardFilePath()), [](JsonFileUserDefaults *defaults) {
            defaults->stopWriting();
            delete defaults;
        });
    return instance;
}

std::atomic<bool> standardInstanceMade = false;
// Set on the main thread as the program ends.
std::chrono::steady_clock::time_point finishingDeadline;
bool finishingBegun = false;
std::atomic<bool> standardFinished = false;
// For an end by exit(): how long it waits for another process's lock, and the thread that may finish the writing.
std::chrono::milliseconds exitBound{0};
std::thread::id exitOwner;

void finishStandardUserDefaultsOnExit()
{
    if (!standardInstanceMade || standardFinished)
        return;
    // Only the thread that uses the defaults may hand its last changes to the writer; from any other, the loss is
    // all there is to say.
    if (std::this_thread::get_id() != exitOwner) {
        std::fprintf(stderr, "Velmor: the program ended before its latest settings were written to %s.\n",
                     qUtf8Printable(JsonFileUserDefaults::standardFilePath()));
        return;
    }
    if (!finishingBegun)
        beginFinishingStandardUserDefaults(exitBound);
    finishStandardUserDefaults();
}

} // namespace

std::shared_ptr<UserDefaults> standardUserDefaults()
{
    standardInstanceMade = true;
    return standardInstance();
}

void beginFinishingStandardUserDefaults(std::chrono::milliseconds bound)
{
    finishingBegun = true;
    finishingDeadline = std::chrono::steady_clock::now() + bound;
    if (standardInstanceMade)
        standardInstance()->limitWaits(finishingDeadline);
}

bool finishStandardUserDefaults()
{
    standardFinished = true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(finishingDeadline
                                                                             - std::chrono::steady_clock::now());
    return !standardInstanceMade || standardInstance()->finishWriting(std::max(left, std::chrono::milliseconds(0)));
}

void finishStandardUserDefaultsAtExit(std::chrono::milliseconds bound)
{
    exitBound = bound;
    exitOwner = std::this_thread::get_id();
    static bool registered = false;
    // Registered after the standard instance is made, so that it runs before the instance is destroyed, and before
    // every static object made before this call.
    if (!std::exchange(registered, true))
        std::atexit(finishStandardUserDefaultsOnExit);
}
