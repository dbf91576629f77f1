#include "Platform/QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> quitSignalNumbers{SIGTERM, SIGINT, SIGHUP};

// Shared by the handler and every thread: received() is asked from the thread a start waits on, and a handler may
// run on any thread. Only an atomic without a lock is safe both in a handler and across threads.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
// The write end of the pipe of the one QuitSignals, read by the handler.
std::atomic<int> quitSignalsWriteEnd = -1;
std::atomic<bool> quitSignalsReceived = false;
struct sigaction quitSignalsBefore[std::size(quitSignalNumbers)];

void quitSignalsHandler(int signal)
{
    const int savedErrno = errno;
    quitSignalsReceived = true;
    const int fd = quitSignalsWriteEnd;
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // A full pipe holds requests enough: the one lost here would change nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
    quitSignalsReceived = false;
    quitSignalsWriteEnd = m_pipe[1];
    for (size_t i = 0; i < quitSignalNumbers.size(); ++i) {
        const int signal = quitSignalNumbers[i];
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = quitSignalsHandler;
        ::sigemptyset(&action.sa_mask);
        // Calls the signal lands in go on: the loop learns of it through the pipe.
        action.sa_flags = SA_RESTART;
        if (::sigaction(signal, &action, &quitSignalsBefore[i]) == 0)
            m_handled.append(signal);
    }
}

QuitSignals::~QuitSignals()
{
    for (size_t i = 0; i < quitSignalNumbers.size(); ++i) {
        if (m_handled.contains(quitSignalNumbers[i]))
            ::sigaction(quitSignalNumbers[i], &quitSignalsBefore[i], nullptr);
    }
    quitSignalsWriteEnd = -1;
    for (int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool QuitSignals::received() const { return quitSignalsReceived; }

void QuitSignals::readSignals()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t got = ::read(m_pipe[0], numbers, sizeof numbers);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; ++i)
            emit quitRequested(numbers[i]);
    }
}
