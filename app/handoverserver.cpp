#include "app/handoverserver.h"

#include "app/applogging.h"
#include "app/singleinstance.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

struct HandOverServer::Connection
{
    QLocalSocket *socket = nullptr;
    QTimer deadline;
    QByteArray received;
    qint64 size = 0;       // of the whole message, once its head has come
    bool answered = false; // the answer is on its way: nothing more is read
};

namespace {

/// The path QLocalSocket connects to for `serverName`.
QString socketPath(const QString &serverName)
{
    return serverName.startsWith(QLatin1Char('/'))
               ? serverName
               : QDir::tempPath() + QLatin1Char('/') + serverName;
}

// The sockets are closed in the programs the window starts, and never waited on.

#if !defined(__linux__)
bool makeCloseOnExecNonBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0
           && ::fcntl(descriptor, F_SETFD, FD_CLOEXEC) == 0;
}
#endif

int newSocket()
{
#if defined(__linux__)
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor >= 0 && !makeCloseOnExecNonBlocking(descriptor)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
#endif
}

int acceptConnection(int listener)
{
#if defined(__linux__)
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
    const int descriptor = ::accept(listener, nullptr, nullptr);
    if (descriptor >= 0 && !makeCloseOnExecNonBlocking(descriptor)) {
        ::close(descriptor);
        errno = ECONNABORTED; // given up: the next one is taken
        return -1;
    }
    return descriptor;
#endif
}

bool fillAddress(const QByteArray &path, sockaddr_un *address)
{
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof(address->sun_path)))
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

} // namespace

HandOverServer::HandOverServer(Taker taker, QObject *parent)
    : QObject(parent)
    , m_taker(std::move(taker))
    , m_acceptRetry(new QTimer(this))
    , m_deadline(std::chrono::milliseconds(SingleInstance::answerTimeoutMs))
{
    m_acceptRetry->setSingleShot(true);
    m_acceptRetry->setInterval(acceptRetryInterval);
    connect(m_acceptRetry, &QTimer::timeout, this, &HandOverServer::resumeAccepting);
}

HandOverServer::~HandOverServer()
{
    close();
}

bool HandOverServer::listen(const QString &serverName)
{
    close();
    if (serverName.isEmpty()) {
        qCDebug(lcApp) << "HandOverServer::listen: no folder of this user's for the socket";
        return false;
    }
    const QString path = socketPath(serverName);
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address;
    if (!fillAddress(encoded, &address)) {
        qCDebug(lcApp) << "HandOverServer::listen: the name is too long for a socket:" << path;
        return false;
    }
    // Bound in a folder of its own beside the name, given user-only access there and moved
    // into place: nobody else can reach it for a moment, and a stale entry of that name is
    // replaced at once.
    QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.handover-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        qCDebug(lcApp) << "HandOverServer::listen: no folder to make the socket in:"
                       << qt_error_string(errno);
        return false;
    }
    const QByteArray made = folder + "/s";
    sockaddr_un madeAddress;
    const int listener = newSocket();
    bool listening = listener >= 0 && fillAddress(made, &madeAddress);
    const char *step = "socket";
    if (listening) {
        step = "bind";
        listening =
            ::bind(listener, reinterpret_cast<const sockaddr *>(&madeAddress), sizeof(madeAddress))
            == 0;
    }
    if (listening) {
        step = "chmod";
        listening = ::chmod(made.constData(), S_IRWXU) == 0;
    }
    if (listening) {
        // A queue long enough that second starts wait in it, without failing, while every
        // connection served is in use.
        step = "listen";
        listening = ::listen(listener, SOMAXCONN) == 0;
    }
    struct stat entry;
    if (listening) {
        step = "rename";
        listening = ::rename(made.constData(), encoded.constData()) == 0
                    && ::stat(encoded.constData(), &entry) == 0;
    }
    const QString problem = listening ? QString() : qt_error_string(errno);
    ::unlink(made.constData());
    ::rmdir(folder.constData());
    if (!listening) {
        qCDebug(lcApp) << "HandOverServer::listen:" << step << "failed for" << path << ":"
                       << problem;
        if (listener >= 0)
            ::close(listener);
        return false;
    }
    m_listener = listener;
    m_path = path;
    m_device = entry.st_dev;
    m_inode = entry.st_ino;
    m_notifier = new QSocketNotifier(qintptr(m_listener), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HandOverServer::onNewConnection);
    return true;
}

void HandOverServer::close()
{
    m_acceptRetry->stop();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
        // Another instance may have put its own socket under the name since (one started
        // after the user chose to open a second window): that one stays.
        const QByteArray encoded = QFile::encodeName(m_path);
        struct stat entry;
        if (::lstat(encoded.constData(), &entry) == 0 && entry.st_dev == m_device
            && entry.st_ino == m_inode)
            ::unlink(encoded.constData());
    }
    m_path.clear();
    // The second starts under way hear that their files were not taken.
    std::list<std::unique_ptr<Connection>> connections;
    connections.swap(m_connections);
    m_reservedBytes = 0;
    for (const std::unique_ptr<Connection> &connection : connections) {
        QLocalSocket *socket = connection->socket;
        socket->disconnect(this);
        if (!connection->answered) {
            socket->write(SingleInstance::answer(false));
            socket->flush();
        }
        socket->abort();
        socket->deleteLater();
    }
}

qint64 HandOverServer::pendingBytes() const
{
    qint64 bytes = 0;
    for (const std::unique_ptr<Connection> &connection : m_connections)
        bytes += connection->answered ? 0 : connection->received.size();
    return bytes;
}

void HandOverServer::onNewConnection()
{
    while (m_listener >= 0) {
        if (int(m_connections.size()) >= maxConnections) {
            // The others wait in the queue until a connection ends.
            m_notifier->setEnabled(false);
            return;
        }
        const int descriptor = acceptConnection(m_listener);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors (or kernel memory): the connection stays queued, and
                // accepting starts again once one is free. The server goes on listening.
                qCDebug(lcApp) << "HandOverServer: cannot take a connection now:"
                               << qt_error_string(errno);
                m_notifier->setEnabled(false);
                m_acceptRetry->start();
            }
            return;
        }
        // Only this user may reach the socket; whoever else got through (root) hears nothing.
        if (!SingleInstance::isSameUser(descriptor)) {
            qCDebug(lcApp) << "HandOverServer: closed a connection of another user";
            ::close(descriptor);
            continue;
        }
        qCDebug(lcApp) << "NEW connection";
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        m_connections.push_back(std::make_unique<Connection>());
        Connection *connection = m_connections.back().get();
        connection->socket = socket;
        connect(socket, &QLocalSocket::readyRead, this,
                [this, connection] { onReadyRead(connection); });
        connect(socket, &QLocalSocket::disconnected, this,
                [this, connection] { drop(connection); });
        connection->deadline.setSingleShot(true);
        connect(&connection->deadline, &QTimer::timeout, this,
                [this, connection] { onDeadline(connection); });
        connection->deadline.start(m_deadline);
    }
}

void HandOverServer::onReadyRead(Connection *connection)
{
    QLocalSocket *socket = connection->socket;
    if (connection->answered) {
        socket->skip(socket->bytesAvailable()); // nothing more is read after a message
        return;
    }
    // The head first (maxHeadBytes at most), then no more than the message it announces.
    if (connection->size == 0) {
        connection->received +=
            socket->read(SingleInstance::maxHeadBytes - connection->received.size());
        const qint64 size = SingleInstance::messageSize(connection->received);
        if (size == 0)
            return;
        if (size < 0) {
            qCDebug(lcApp) << "HandOverServer: refused bytes that begin no hand-over";
            answer(connection, SingleInstance::answer(false));
            return;
        }
        if (m_reservedBytes + size > maxPendingBytes) {
            qCDebug(lcApp) << "HandOverServer: refused a message of" << size
                           << "bytes: the messages under way hold" << m_reservedBytes;
            answer(connection, SingleInstance::answer(false));
            return;
        }
        connection->size = size;
        m_reservedBytes += size;
        // Reserved, not filled: only the bytes that come take memory.
        connection->received.reserve(size);
    }
    if (connection->received.size() < connection->size)
        connection->received += socket->read(connection->size - connection->received.size());
    if (connection->received.size() < connection->size)
        return;
    connection->received.truncate(connection->size); // a head read with more than the message
    const std::optional<QStringList> files = SingleInstance::filesFromMessage(connection->received);
    if (!files) {
        answer(connection, SingleInstance::answer(false));
        return;
    }
    const std::optional<QStringList> notTaken = m_taker(*files);
    answer(connection,
           notTaken ? SingleInstance::answerNotTaken(*notTaken) : SingleInstance::answer(false));
}

void HandOverServer::onDeadline(Connection *connection)
{
    if (connection->answered) {
        // Answered, and the other end keeps the connection: given up.
        QLocalSocket *socket = connection->socket;
        drop(connection);
        socket->abort();
        return;
    }
    qCDebug(lcApp) << "HandOverServer: refused a connection whose message was not whole in"
                   << m_deadline.count() << "ms";
    answer(connection, SingleInstance::answer(false));
}

void HandOverServer::answer(Connection *connection, const QByteArray &answer)
{
    if (connection->answered)
        return;
    connection->answered = true;
    if (connection->size > 0)
        m_reservedBytes -= connection->size;
    connection->received = QByteArray();
    // The other end lets the connection go once it has read the answer. Until then what it
    // still sends is read and dropped (a refused sender is not stopped with an error in the
    // middle of its message), and a connection that stays is given up at the next deadline.
    connection->deadline.start(m_deadline);
    connection->socket->write(answer);
    connection->socket->flush();
}

void HandOverServer::drop(Connection *connection)
{
    const auto found = std::find_if(
        m_connections.begin(), m_connections.end(),
        [connection](const std::unique_ptr<Connection> &c) { return c.get() == connection; });
    if (found == m_connections.end())
        return;
    if (!connection->answered && connection->size > 0)
        m_reservedBytes -= connection->size;
    QLocalSocket *socket = connection->socket;
    socket->disconnect(this);
    socket->deleteLater();
    m_connections.erase(found); // its deadline timer with it
    resumeAccepting();
}

void HandOverServer::resumeAccepting()
{
    if (m_notifier && int(m_connections.size()) < maxConnections)
        m_notifier->setEnabled(true);
}
