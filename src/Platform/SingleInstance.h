#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>

class QSocketNotifier;

// Keeps one running copy of the program per user and settings file: two copies would each write the settings file
// from what they loaded and lose each other's changes. The first start takes a lock in a folder only the user may
// enter and listens on a local socket beside it; a later start finds the lock taken, asks the running copy through
// the socket to come forward, and ends. The system drops the lock of a copy that ends in any way, so a copy that
// crashed never stops the next start, and the socket it left behind is replaced.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        first,      // this process is the running copy; later starts arrive as activationRequested()
        handedOver, // another copy runs and was asked to come forward: this process ends
        noAnswer,   // another copy holds the lock but never took the request (it hangs)
        unguarded,  // no private folder, lock or socket could be had: this process runs without the guard
    };

    // `key` names what one running copy owns (the settings file's absolute path); the lock and the socket lie in
    // `folder`, which must be the user's own (privateFolder()).
    SingleInstance(const QString &key, QString folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR when it is a folder of this user's that nobody else may enter, else "velmor-<uid>" in the
    // temporary folder, made so when missing; empty when neither is (another owner's, open to others, a link).
    static QString privateFolder();
    static QString privateFolder(const QString &runtimeFolder, const QString &temporaryFolder);

    // Call once, with the application object made. While another copy holds the lock but does not answer (it is
    // still starting, or ending), the lock and the socket are tried again `attempts` times, `pause` apart.
    Claim claim(int attempts = 100, std::chrono::milliseconds pause = std::chrono::milliseconds(50));

    // For a copy that is ending: later starts are no longer taken, but the lock stays until this object goes, so
    // they wait for the end (while the settings may still be written) instead of being sent to a window that will
    // not come.
    void stopAnswering();

    QString socketPath() const;
    QString lockPath() const;

signals:
    // A later start asked this copy to come forward.
    void activationRequested();

private:
    bool takeLock();
    bool listen();
    bool askRunningCopy() const;
    void acceptRequests();
    void readRequest(int connection, QSocketNotifier *notifier);

    QString m_folder;
    QString m_name;
    int m_lock = -1;
    int m_listener = -1;
    // What each connection sent so far, until its request is whole.
    QHash<int, QByteArray> m_pending;
};
