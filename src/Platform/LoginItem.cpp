/*
 * Creates, removes and reads the XDG autostart desktop entry that starts the program at login.
 * forThisProgram picks the folder and the program path, and desktopEntry builds the file's text,
 * using quoteExecArgument for the Exec line. setEnabled writes that text through AtomicFile or
 * unlinks the file, and status reads it back. The folder and program are fixed at construction,
 * and the file on disk is the only record of whether login start is on.
 */
#include "Platform/LoginItem.h"

#include "Platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartFolder, QString program)
    : m_folder(std::move(autostartFolder)), m_program(std::move(program))
{
}

QString XdgAutostartLoginItem::standardAutostartFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG base-directory rules say.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

XdgAutostartLoginItem XdgAutostartLoginItem::forThisProgram()
{
#ifdef VELMOR_INSTALLED_PROGRAM
    // When the build defines no installed path, `installed` stays empty and programToStart can
    // only return the running program.
    const QString installed = QStringLiteral(VELMOR_INSTALLED_PROGRAM);
#else
    const QString installed;
#endif
    return XdgAutostartLoginItem(standardAutostartFolder(),
                                 programToStart(QCoreApplication::applicationFilePath(), installed));
}

QString XdgAutostartLoginItem::programToStart(const QString &running, const QString &installed)
{
    const QFileInfo program(running);
    // A running program at /usr/local/bin/velmor with /usr/local/share/applications/velmor.desktop
    // beside it is returned as it is; one in a build folder whose name is not "bin" fails this
    // test and falls through to the installed copy.
    if (program.dir().dirName() == QLatin1String("bin")
        && QFileInfo::exists(program.absolutePath() + QStringLiteral("/../share/applications/velmor.desktop")))
        return running;
    const QFileInfo copy(installed);
    // An installed path that is missing, is a folder or cannot be executed falls back to the
    // running program.
    if (!installed.isEmpty() && copy.isFile() && copy.isExecutable())
        return copy.absoluteFilePath();
    return running;
}

QString XdgAutostartLoginItem::filePath() const { return m_folder + QStringLiteral("/velmor.desktop"); }

QString XdgAutostartLoginItem::quoteExecArgument(const QString &argument)
{
    // Reserved characters of the Exec key: an argument holding any of them, or a space, must be quoted.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted, so it stays one argument ("") rather than vanishing from the
    // line.
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    QString out;
    out.reserve(argument.size() + 8);
    for (QChar c : argument) {
        // '%' is doubled whether or not the argument ends up quoted.
        if (c == QLatin1Char('%')) {
            out += QStringLiteral("%%");
            continue;
        }
        // For `a"b` this loop gives a\"b; the backslash doubling below then makes it a\\"b, and
        // the result is "a\\"b" in quotes.
        if (needsQuotes && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                            || c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
    }
    if (!needsQuotes)
        return out;
    // The value is itself a string of the desktop entry format, which reads "\\" as one backslash: every
    // backslash of the quoted argument is written twice.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // These run after the backslash doubling, so the backslashes they add are not doubled again,
    // and the entry stays on one line.
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QByteArray XdgAutostartLoginItem::desktopEntry(const QString &program)
{
    // Only the Exec value depends on the program; the other keys are fixed.
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Velmor\nExec=");
    text += quoteExecArgument(program);
    text += QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

LoginItem::Status XdgAutostartLoginItem::status() const
{
    // A missing or unreadable file counts as not registered.
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Only a line reading exactly Hidden=true, once surrounding whitespace is trimmed, turns
        // the entry off.
        if (line.trimmed() == "Hidden=true")
            return Status::notRegistered;
    }
    return Status::enabled;
}

std::optional<LoginItem::Failure> XdgAutostartLoginItem::setEnabled(bool on)
{
    if (!on) {
        // ENOENT means the entry is already gone, so turning off succeeds.
        if (::unlink(QFile::encodeName(filePath()).constData()) != 0 && errno != ENOENT)
            return Failure{filePath(), errno};
        return std::nullopt;
    }
    std::error_code made;
    // The error-code overload does not throw, and a folder that already exists is no error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(m_folder).toStdString()), made);
    if (made)
        return Failure{m_folder, made.value()};
    // A write failure is reported against the entry's path, with the error AtomicFile gives.
    if (const std::optional<AtomicFile::Failure> failure = AtomicFile::write(filePath(), desktopEntry(m_program)))
        return Failure{filePath(), failure->error};
    return std::nullopt;
}
