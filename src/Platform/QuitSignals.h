#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// Turns the signals that ask a process to end (SIGTERM from a logout or `kill`, SIGINT from Ctrl+C in a terminal,
// SIGHUP when the terminal goes) into quitRequested() on the thread that made this object, from its event loop:
// the program then ends the way its own Quit command ends it, stopping its work and writing its settings, instead
// of being cut off by the system. The handler only writes the signal's number into a pipe the event loop reads.
//
// One object per process at a time. A signal that was ignored when the object was made (nohup ignores SIGHUP) stays
// ignored. While the object lives, a signal that arrives after the event loop has ended (the program already waits
// for its work and writes its settings) changes nothing; the handlers before it come back when it goes.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

    // The signals handled: without the pipe none, and a signal ignored from the start is left out (those left out
    // keep the system's way).
    QList<int> handled() const { return m_handled; }

    // True once one of the signals came since this object was made, whether or not the event loop has run since:
    // for what runs before the loop does (a start that waits for another copy) or before quitRequested() has a
    // receiver.
    bool received() const;

signals:
    void quitRequested(int signal);

private:
    void readSignals();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    QList<int> m_handled;
};
