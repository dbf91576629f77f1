#include "Platform/QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> quitSignalNumbers{SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe of the one QuitSignals, read by the handler.
volatile sig_atomic_t quitSignalsWriteEnd = -1;
volatile sig_atomic_t quitSignalsReceived = 0;
struct sigaction quitSignalsBefore[std::size(quitSignalNumbers)];

void quitSignalsHandler(int signal)
{
    const int savedErrno = errno;
    quitSignalsReceived = 1;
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
    quitSignalsReceived = 0;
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

bool QuitSignals::received() const { return quitSignalsReceived != 0; }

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
