#pragma once

#include <QString>

#include <optional>

// Whether the program opens when the user logs in. On macOS this is the system's login item of the application;
// on Linux an XDG autostart entry. Tests hand in a fake.
class LoginItem {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    // What could not be written or removed, and the errno, which the interface words in its language.
    struct Failure {
        QString path;
        int error = 0;
    };

    virtual ~LoginItem() = default;

    virtual Status status() const = 0;
    // Registers (on) or unregisters (off); the failure, if any.
    virtual std::optional<Failure> setEnabled(bool on) = 0;
    // Where the user approves login items; nothing on desktops that need no approval.
    virtual void openSystemSettings() = 0;

    // Registered: enabled, or waiting for the user's approval.
    bool isOn() const
    {
        const Status s = status();
        return s == Status::enabled || s == Status::requiresApproval;
    }
};

// An autostart desktop entry, "velmor.desktop" in the autostart folder ($XDG_CONFIG_HOME/autostart, or
// ~/.config/autostart), that starts the given program. It counts as enabled while the file exists and does not say
// Hidden=true.
class XdgAutostartLoginItem : public LoginItem {
public:
    XdgAutostartLoginItem(QString autostartFolder, QString program);

    // The user's autostart folder and this program, as installed (see programToStart).
    static XdgAutostartLoginItem forThisProgram();
    static QString standardAutostartFolder();
    // The program a login starts: the running one when it is an installed copy (in a bin folder whose prefix holds
    // share/applications/velmor.desktop); else the copy installed at `installed` when there is one, not the build
    // folder's; else the running one.
    static QString programToStart(const QString &running, const QString &installed);

    // A program path as one argument of an Exec line: quoted when it holds anything but plain characters, with
    // '"', '`', '$' and '\' escaped inside the quotes, and every '%' doubled (a lone one would be a field code).
    static QString quoteExecArgument(const QString &argument);
    // The file's text for a program.
    static QByteArray desktopEntry(const QString &program);

    Status status() const override;
    std::optional<Failure> setEnabled(bool on) override;
    void openSystemSettings() override {}

    QString filePath() const;

private:
    QString m_folder;
    QString m_program;
};
