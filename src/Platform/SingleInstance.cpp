#include "Platform/SingleInstance.h"

#include "Platform/Paths.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// What a later start sends; anything else on the socket is ignored. The running copy answers with one byte once
// its window has come forward.
constexpr char activateRequest[] = "activate\n";
constexpr char activateAnswer = '+';
constexpr qsizetype requestLimit = 64;

// A folder (never a link to one) of this user's that no one else may enter.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st;
    return !path.isEmpty() && path.startsWith('/') && ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool socketAddress(const QByteArray &path, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// The peer of a connection runs as this user: the folder is private already, this holds even if it were not.
bool peerIsThisUser(int connection)
{
#if defined(__linux__)
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
           && credentials.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(connection, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

int localSocket()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(const QString &settingsFile, QString folder, Waits waits, QObject *parent)
    : SingleInstance(settingsFile, QString(), std::move(folder), waits, parent)
{
}

SingleInstance::SingleInstance(const QString &settingsFile, const QString &session, QString folder, Waits waits,
                               QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_waits(waits)
{
    m_waits.waitingConnections = std::max(m_waits.waitingConnections, 1);
    // A name per settings file and session, short enough for a socket's address wherever the folder lies. Without
    // a session the name is the file's alone, as it always was.
    QByteArray key = Paths::resolvedFile(settingsFile).toUtf8();
    if (!session.isEmpty())
        key += '\0' + session.toUtf8();
    m_name = QStringLiteral("velmor-")
             + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::~SingleInstance()
{
    stopAnswering();
    if (m_lock >= 0)
        ::close(m_lock);
}

void SingleInstance::stopAnswering()
{
    while (!m_pending.isEmpty())
        drop(m_pending.cbegin().key());
    // May be called from the notifier's own signal, through a receiver of activationRequested().
    if (m_turn) {
        m_turn->stop();
        m_turn->deleteLater();
        m_turn = nullptr;
    }
    if (m_acceptRest) {
        m_acceptRest->stop();
        m_acceptRest->deleteLater();
        m_acceptRest = nullptr;
    }
    if (m_listening) {
        m_listening->setEnabled(false);
        m_listening->deleteLater();
        m_listening = nullptr;
    }
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
        // Only the holder of the lock may take the socket's name away; the lock goes after it.
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
}

QString SingleInstance::displaySession(const QString &platform, const QString &display,
                                      const QString &waylandDisplay)
{
    if (platform.startsWith(QLatin1String("wayland"))) {
        // A name is a socket in the user's runtime folder, one for every session of the user's.
        return QStringLiteral("wayland ")
               + (waylandDisplay.isEmpty() ? QStringLiteral("wayland-0") : waylandDisplay);
    }
    if (platform != QLatin1String("xcb") || display.isEmpty())
        return {};
    // [host]:number[.screen]; a local display may be named "unix:number". The screen is the same display's.
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return QStringLiteral("x11 ") + display;
    QString host = display.left(colon);
    QString number = display.mid(colon + 1);
    if (const qsizetype dot = number.indexOf(QLatin1Char('.')); dot >= 0)
        number.truncate(dot);
    if (host == QLatin1String("unix"))
        host.clear();
    return QStringLiteral("x11 ") + host + QLatin1Char(':') + number;
}

QString SingleInstance::privateFolder()
{
    return privateFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
}

QString SingleInstance::privateFolder(const QString &runtimeFolder, const QString &temporaryFolder)
{
    if (isPrivateFolder(QFile::encodeName(runtimeFolder)))
        return runtimeFolder;
    const QString own = temporaryFolder + QStringLiteral("/velmor-") + QString::number(::geteuid());
    const QByteArray path = QFile::encodeName(own);
    // One that exists already is taken only as it passes the same test: someone else may have made it first.
    ::mkdir(path.constData(), S_IRWXU);
    return isPrivateFolder(path) ? own : QString();
}

QString SingleInstance::socketPath() const
{
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".socket");
}

QString SingleInstance::lockPath() const
{
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

SingleInstance::Claim SingleInstance::claim(const std::function<bool()> &stopWaiting)
{
    sockaddr_un address;
    if (m_folder.isEmpty() || !socketAddress(QFile::encodeName(socketPath()), address))
        return Claim::unguarded;
    const QByteArray lock = QFile::encodeName(lockPath());
    m_lock = ::open(lock.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_lock < 0)
        return Claim::unguarded;
    // Every outcome but the first copy's lets the lock go.
    const auto unlocked = [this](Claim claim) {
        ::close(m_lock);
        m_lock = -1;
        return claim;
    };
    const QDeadlineTimer endDeadline(m_waits.end);
    for (;;) {
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
            // Without a socket no later start could reach this copy: the lock goes, and they run as this one does.
            return listen() ? Claim::first : unlocked(Claim::unguarded);
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return unlocked(Claim::unguarded);
        switch (askRunningCopy()) {
        case Asked::answered: return unlocked(Claim::handedOver);
        case Asked::unanswered: return unlocked(Claim::noAnswer);
        case Asked::refused: break;
        }
        // The copy holding the lock is still starting (its socket not yet listening) or ending (its lock not yet
        // gone): the next try comes after a pause, as long as the wait for its end lasts.
        if (endDeadline.hasExpired())
            return unlocked(Claim::noAnswer);
        if (stopWaiting && stopWaiting())
            return unlocked(Claim::abandoned);
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            m_waits.pause, std::chrono::milliseconds(std::max<qint64>(endDeadline.remainingTime(), 0))));
    }
}

bool SingleInstance::listen()
{
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address;
    if (!socketAddress(path, address))
        return false;
    m_listener = localSocket();
    if (m_listener < 0)
        return false;
    // What lies at the name is a socket left by a copy that ended without removing it: the lock was free.
    ::unlink(path.constData());
    if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 16) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_listening = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listening, &QSocketNotifier::activated, this, &SingleInstance::acceptRequests);
    return true;
}

SingleInstance::Asked SingleInstance::askRunningCopy() const
{
    sockaddr_un address;
    if (!socketAddress(QFile::encodeName(socketPath()), address))
        return Asked::refused;
    // The answer's time runs from the first try: a full queue may belong to a copy that takes no connections as
    // well as to one that moves its queue on past connections another program left waiting.
    const QDeadlineTimer deadline(m_waits.answer);
    int connection = -1;
    for (;;) {
        connection = localSocket();
        if (connection < 0)
            return Asked::refused;
        // Non-blocking throughout: a copy that hangs with its queue full must not hang this start too.
        if (::connect(connection, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        const int error = errno;
        ::close(connection);
        // No socket, or nobody listening on it: a copy that is starting or ending.
        if (error != EAGAIN)
            return Asked::refused;
        if (deadline.hasExpired())
            return Asked::unanswered;
        std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
            m_waits.pause, std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0))));
    }
    const auto closed = [connection](Asked asked) {
        ::close(connection);
        return asked;
    };
    if (!peerIsThisUser(connection))
        return closed(Asked::refused);
    if (::send(connection, activateRequest, sizeof activateRequest - 1, MSG_NOSIGNAL)
        != ssize_t(sizeof activateRequest - 1))
        return closed(Asked::refused);
    for (;;) {
        pollfd answer{connection, POLLIN, 0};
        const int ready = ::poll(&answer, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return closed(Asked::unanswered);
        char byte = 0;
        const ssize_t got = ::recv(connection, &byte, 1, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // Closed without an answer: the copy began to end after it took the connection.
        return closed(got == 1 && byte == activateAnswer ? Asked::answered : Asked::refused);
    }
}

int SingleInstance::acceptConnection(int listener)
{
#if defined(__linux__)
    return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
#else
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection >= 0
        && (::fcntl(connection, F_SETFD, FD_CLOEXEC) != 0
            || ::fcntl(connection, F_SETFL, ::fcntl(connection, F_GETFL) | O_NONBLOCK) != 0)) {
        const int error = errno;
        ::close(connection);
        errno = error;
        return -1;
    }
    return connection;
#endif
}

void SingleInstance::acceptRequests()
{
    while (m_listener >= 0) {
        if (m_pending.size() >= m_waits.waitingConnections && !makeRoom())
            return;
        const int connection = acceptConnection(m_listener);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                restAccepting();
            return; // EAGAIN: all taken
        }
        if (!peerIsThisUser(connection)) {
            ::close(connection);
            continue;
        }
        // The request may still be on its way: it is read when it is there, or the connection goes when its time
        // is up, so that connections never pile up.
        Pending &pending = m_pending[connection];
        pending.notifier = new QSocketNotifier(connection, QSocketNotifier::Read, this);
        connect(pending.notifier, &QSocketNotifier::activated, this, [this, connection] { readRequest(connection); });
        pending.expiry = new QTimer(this);
        pending.expiry->setSingleShot(true);
        connect(pending.expiry, &QTimer::timeout, this, [this, connection] { drop(connection); });
        pending.expiry->start(m_waits.request);
        pending.turnEnds = QDeadlineTimer(m_waits.turn);
        m_taken.append(connection);
        readRequest(connection);
    }
}

void SingleInstance::restAccepting()
{
    m_listening->setEnabled(false);
    if (!m_acceptRest) {
        m_acceptRest = new QTimer(this);
        m_acceptRest->setSingleShot(true);
        connect(m_acceptRest, &QTimer::timeout, this, [this] {
            m_listening->setEnabled(true);
            acceptRequests();
        });
    }
    m_acceptRest->start(m_waits.acceptRest);
}

bool SingleInstance::makeRoom()
{
    const qint64 left = m_pending.value(m_taken.first()).turnEnds.remainingTime();
    if (left != 0) {
        // Every place is taken and each still has its turn: the rest wait in the kernel's queue until a place
        // frees or the longest waiting one's turn is over.
        m_listening->setEnabled(false);
        if (!m_turn) {
            m_turn = new QTimer(this);
            m_turn->setSingleShot(true);
            connect(m_turn, &QTimer::timeout, this, [this] {
                if (m_listening && !(m_acceptRest && m_acceptRest->isActive()))
                    m_listening->setEnabled(true);
            });
        }
        if (left > 0)
            m_turn->start(std::chrono::milliseconds(left));
        return false;
    }
    // Its turn is over, but it keeps its place while nobody waits behind it.
    pollfd queued{m_listener, POLLIN, 0};
    if (::poll(&queued, 1, 0) <= 0 || !(queued.revents & POLLIN)) {
        m_listening->setEnabled(true);
        return false;
    }
    drop(m_taken.first());
    return true;
}

void SingleInstance::drop(int connection)
{
    const auto it = m_pending.find(connection);
    if (it == m_pending.end())
        return;
    m_taken.removeOne(connection);
    // A place is free for a connection that waits in the queue, unless the copy rests for want of descriptors.
    if (m_listening && !(m_acceptRest && m_acceptRest->isActive()))
        m_listening->setEnabled(true);
    // Called from the notifier's or the timer's own signal: they go once it has returned.
    it->notifier->setEnabled(false);
    it->notifier->deleteLater();
    it->expiry->stop();
    it->expiry->deleteLater();
    m_pending.erase(it);
    ::close(connection);
}

void SingleInstance::readRequest(int connection)
{
    const auto it = m_pending.find(connection);
    if (it == m_pending.end())
        return;
    QByteArray &received = it->received;
    char buffer[requestLimit];
    bool ended = false;
    for (;;) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got > 0) {
            received.append(buffer, got);
            if (received.size() > requestLimit || received.contains('\n')) {
                ended = true;
                break;
            }
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (!ended)
        return;
    const bool activate = received == activateRequest;
    if (activate) {
        emit activationRequested();
        // Said from this thread's event loop once the window came forward: a copy whose loop hangs never says it.
        // A receiver may have stopped the answering meanwhile, closing the connection.
        if (m_pending.contains(connection))
            ::send(connection, &activateAnswer, 1, MSG_NOSIGNAL);
    }
    drop(connection);
}
