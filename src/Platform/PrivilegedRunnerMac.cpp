#include "Platform/PrivilegedRunner.h"

#if defined(Q_OS_MACOS)

#include "Model/Types/PrivilegedScript.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

std::optional<QString> OsascriptRunner::run(const QString &scriptText)
{
    // A fresh private folder (mode 0700) for every run, gone with the folder whatever happens. The privileged
    // command runs only a copy whose digest is that of the text given here, so a file changed in between runs
    // nothing, and a file cut short by a full disk neither.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velmor-XXXXXX"));
    if (!folder.isValid())
        return std::nullopt;
    const QString scriptPath = folder.filePath(PrivilegedScript::fileName);
    const QByteArray script = scriptText.toUtf8();
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size() || !file.flush())
        return std::nullopt;
    file.close();
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex());
    // A cancelled password dialog is AppleScript error -128, which makes osascript exit with status 1.
    return runToCompletion(QStringLiteral("/usr/bin/osascript"),
                           {QStringLiteral("-e"), PrivilegedScript::appleScriptSource(scriptPath, digest)});
}

std::shared_ptr<PrivilegedRunner> systemPrivilegedRunner()
{
    return std::make_shared<OsascriptRunner>();
}

#endif
