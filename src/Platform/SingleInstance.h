#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QSocketNotifier;
class QTimer;

// How long the steps of SingleInstance wait.
struct SingleInstanceWaits {
    // A later start: how long the running copy has to answer a request. The kernel takes a request even from a
    // copy that is stopped or whose main thread hangs, so only the answer tells that it came forward.
    std::chrono::milliseconds answer{2000};
    // A later start: how long a copy that holds the lock without taking requests may take to let it go. Such a
    // copy is still starting (not yet listening) or ending (waiting for its work and writing its settings).
    std::chrono::milliseconds end{30000};
    // A later start: the pause between two tries while it waits for such a copy.
    std::chrono::milliseconds pause{50};
    // The running copy: how long a connection may stay open without a whole request.
    std::chrono::milliseconds request{1000};
    // The running copy: how long it stops taking connections when it has no file descriptor left for one;
    // the socket stays readable meanwhile, and taking them again at once would only spin.
    std::chrono::milliseconds acceptRest{500};
    // The running copy: how many taken connections may wait for their request at once. The rest wait in the
    // kernel's queue, so connections that send nothing (another program of the user's opening hundreds) never take
    // the descriptors the rest of the program needs for its windows and files.
    int waitingConnections = 8;
    // The running copy: while every place is taken and more connections queue, the one that has waited longest
    // gives its place up once it has waited this long. A later start sends its request as it connects, so it is
    // read as it is taken; this only moves the queue on past connections that send nothing.
    std::chrono::milliseconds turn{100};
};

// Keeps one running copy of the program per user and settings file: two copies would each write the settings file
// from what they loaded and lose each other's changes. The first start takes a lock in a folder only the user may
// enter and listens on a local socket beside it; a later start finds the lock taken, asks the running copy through
// the socket to come forward, waits for its answer, and ends. The system drops the lock of a copy that ends in any
// way, so a copy that crashed never stops the next start, and the socket it left behind is replaced.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        first,      // this process is the running copy; later starts arrive as activationRequested()
        handedOver, // another copy runs and answered that it came forward: this process ends
        noAnswer,   // another copy holds the lock but does not answer (it hangs, or is stopped)
        unguarded,  // no private folder, lock or socket could be had: this process runs without the guard
        abandoned,  // this start was told to stop waiting for a copy that is starting or ending
    };

    using Waits = SingleInstanceWaits;

    // `settingsFile` names what one running copy owns: the guard is keyed on the file itself, wherever the path
    // that leads to it goes through links, and on the graphical session it shows its window in (`session`, see
    // displaySession(); empty: none). The lock and the socket lie in `folder`, which must be the user's own
    // (privateFolder()).
    SingleInstance(const QString &settingsFile, QString folder, Waits waits = {}, QObject *parent = nullptr);
    SingleInstance(const QString &settingsFile, const QString &session, QString folder, Waits waits = {},
                   QObject *parent = nullptr);
    ~SingleInstance() override;

    // The display the windows of a process on the window system `platform` (Qt's platform name) go to, from the
    // values of DISPLAY and WAYLAND_DISPLAY, spelled one way for one display (":0.0", "unix:0" and ":0" are one);
    // empty on a platform without a display (offscreen). Another session of the user's (another display) runs a
    // copy of its own there: a window brought forward on a display the user is not at would show nothing, and two
    // copies keep each other's settings, as the defaults writer merges their changes key by key.
    static QString displaySession(const QString &platform, const QString &display, const QString &waylandDisplay);

    // $XDG_RUNTIME_DIR when it is a folder of this user's that nobody else may enter, else "velmor-<uid>" in the
    // temporary folder, made so when missing; empty when neither is (another owner's, open to others, a link).
    static QString privateFolder();
    static QString privateFolder(const QString &runtimeFolder, const QString &temporaryFolder);


    // Call once, with the application object made. Blocks for at most the waits given: while the copy holding the
    // lock is starting or ending, until it listens or has ended; a copy that ended lets this one be the first.
    // `stopWaiting` is asked between the tries of that wait (a Ctrl+C meanwhile ends it).
    Claim claim(const std::function<bool()> &stopWaiting = {});

    // For a copy that is ending: later starts are no longer taken (those connected are closed unanswered), but the
    // lock stays until this object goes, so they wait for the end (while the settings may still be written) and
    // then run, instead of being sent to a window that will not come.
    void stopAnswering();

    QString socketPath() const;
    QString lockPath() const;

signals:
    // A later start asked this copy to come forward. It is answered once the receivers have run.
    void activationRequested();

protected:
    // Takes one connection from the listening socket, non-blocking and closed on exec; -1 with errno set as
    // accept(2) sets it. Tests count the calls.
    virtual int acceptConnection(int listener);

private:
    struct Pending {
        QByteArray received;
        QSocketNotifier *notifier = nullptr;
        QTimer *expiry = nullptr;
        QDeadlineTimer turnEnds;
    };

    bool listen();
    enum class Asked { answered, refused, unanswered };
    Asked askRunningCopy() const;
    void acceptRequests();
    void restAccepting();
    bool makeRoom();
    void readRequest(int connection);
    void drop(int connection);

    QString m_folder;
    QString m_name;
    Waits m_waits;
    int m_lock = -1;
    int m_listener = -1;
    QSocketNotifier *m_listening = nullptr;
    QTimer *m_acceptRest = nullptr;
    QTimer *m_turn = nullptr;
    // Each connection until its request is whole or its time is up, and the order they were taken in.
    QHash<int, Pending> m_pending;
    QList<int> m_taken;
};
