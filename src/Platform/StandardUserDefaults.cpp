#include "Platform/UserDefaults.h"

#include <QDir>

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


std::shared_ptr<UserDefaults> standardUserDefaults()
{
    static const std::shared_ptr<UserDefaults> defaults
        = std::make_shared<JsonFileUserDefaults>(JsonFileUserDefaults::standardFilePath());
    return defaults;
}
