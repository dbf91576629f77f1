#include "Platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// What a later start sends; anything else on the socket is ignored.
constexpr char activateRequest[] = "activate\n";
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

SingleInstance::SingleInstance(const QString &key, QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder))
{
    // A name per settings file, short enough for a socket's address wherever the folder lies.
    m_name = QStringLiteral("velmor-")
             + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::~SingleInstance()
{
    stopAnswering();
    if (m_lock >= 0)
        ::close(m_lock);
}

void SingleInstance::stopAnswering()
{
    qDeleteAll(findChildren<QSocketNotifier *>(Qt::FindDirectChildrenOnly));
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        ::close(it.key());
    m_pending.clear();
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
        // Only the holder of the lock may take the socket's name away; the lock goes after it.
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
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

SingleInstance::Claim SingleInstance::claim(int attempts, std::chrono::milliseconds pause)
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
    for (int attempt = 0;; ++attempt) {
        if (::flock(m_lock, LOCK_EX | LOCK_NB) == 0) {
            // Without a socket no later start could reach this copy: the lock goes, and they run as this one does.
            return listen() ? Claim::first : unlocked(Claim::unguarded);
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return unlocked(Claim::unguarded);
        if (askRunningCopy())
            return unlocked(Claim::handedOver);
        if (attempt + 1 >= attempts)
            return unlocked(Claim::noAnswer);
        // The copy holding the lock is still starting (its socket not yet listening) or ending (its lock not yet
        // gone).
        std::this_thread::sleep_for(pause);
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
    auto *listening = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(listening, &QSocketNotifier::activated, this, &SingleInstance::acceptRequests);
    return true;
}

bool SingleInstance::askRunningCopy() const
{
    sockaddr_un address;
    if (!socketAddress(QFile::encodeName(socketPath()), address))
        return false;
    const int connection = localSocket();
    if (connection < 0)
        return false;
    // Non-blocking throughout: a copy that hangs with its queue full must not hang this start too.
    const bool sent = ::connect(connection, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                      && peerIsThisUser(connection)
                      && ::send(connection, activateRequest, sizeof activateRequest - 1, MSG_NOSIGNAL)
                             == ssize_t(sizeof activateRequest - 1);
    ::close(connection);
    return sent;
}

void SingleInstance::acceptRequests()
{
    for (;;) {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // EAGAIN: all taken
        }
        if (::fcntl(connection, F_SETFD, FD_CLOEXEC) != 0
            || ::fcntl(connection, F_SETFL, ::fcntl(connection, F_GETFL) | O_NONBLOCK) != 0
            || !peerIsThisUser(connection)) {
            ::close(connection);
            continue;
        }
        // The request may still be on its way: it is read when it is there.
        auto *notifier = new QSocketNotifier(connection, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, connection, notifier] { readRequest(connection, notifier); });
        readRequest(connection, notifier);
    }
}

void SingleInstance::readRequest(int connection, QSocketNotifier *notifier)
{
    QByteArray &received = m_pending[connection];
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
    m_pending.remove(connection);
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(connection);
    if (activate)
        emit activationRequested();
}
