#include "Platform/UserDefaults.h"

#include <QDir>

#include <algorithm>
#include <atomic>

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

} // namespace

std::shared_ptr<UserDefaults> standardUserDefaults()
{
    standardInstanceMade = true;
    return standardInstance();
}

void beginFinishingStandardUserDefaults(std::chrono::milliseconds bound)
{
    finishingDeadline = std::chrono::steady_clock::now() + bound;
    if (standardInstanceMade)
        standardInstance()->limitWaits(finishingDeadline);
}

bool finishStandardUserDefaults()
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(finishingDeadline
                                                                             - std::chrono::steady_clock::now());
    return !standardInstanceMade || standardInstance()->finishWriting(std::max(left, std::chrono::milliseconds(0)));
}
