#include "Platform/UserDefaults.h"

#include <QDir>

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

} // namespace

std::shared_ptr<UserDefaults> standardUserDefaults()
{
    standardInstanceMade = true;
    return standardInstance();
}

bool finishStandardUserDefaults(std::chrono::milliseconds bound)
{
    return !standardInstanceMade || standardInstance()->finishWriting(bound);
}
