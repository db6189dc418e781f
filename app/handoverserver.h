#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

/// The running instance's end of the hand-over (the message and its answers: singleinstance.h).
/// It listens on a local socket only its user can reach, closes at once, unanswered, a
/// connection of another user (one whose process the system does not say is this user's),
/// reads each second start's message whole, however it comes in pieces, and answers it as the
/// taker decides. Any client of the same user may connect, so what they can hold is bounded: a
/// connection whose message is not whole by its deadline is answered "refused" and closed; the
/// messages not whole yet hold at most maxPendingBytes together, and one whose head announces
/// more than is left is refused at once; at most maxConnections are served at a time, the
/// others wait in the socket's queue. When the process has no descriptor left for a
/// connection, the server keeps listening and accepts again once descriptors are free. GUI
/// thread only.
class HandOverServer : public QObject
{
    Q_OBJECT
public:
    /// What becomes of the files of a whole message: the files not taken (empty: every one
    /// was taken), or nothing when none is taken (the instance is closing).
    using Taker = std::function<std::optional<QStringList>(const QStringList &files)>;

    /// Connections served at once: the window keeps descriptors for its own files.
    static constexpr int maxConnections = 64;
    /// What the messages not whole yet may hold together: a message of the largest size
    /// still arrives while no other is under way.
    static constexpr qint64 maxPendingBytes = qint64(64) << 20;
    /// How often accepting is tried again while the process has no descriptor to spare.
    static constexpr std::chrono::milliseconds acceptRetryInterval{250};

    explicit HandOverServer(Taker taker, QObject *parent = nullptr);
    /// Stops listening as close() does.
    ~HandOverServer() override;

    /// Listens on `serverName` (a path, as SingleInstance::serverName() gives; a bare name is
    /// resolved as QLocalSocket resolves it, in the temporary folder), replacing a stale entry
    /// of that name; only this user can reach the socket, from the moment it appears. False,
    /// with a debug line, when it cannot.
    [[nodiscard]] bool listen(const QString &serverName);
    /// Stops listening and removes the socket's entry when it is still the one listen() made
    /// (another instance may have taken the name since). Messages not whole yet are refused.
    void close();
    bool isListening() const { return m_listener >= 0; }
    /// The path of the socket's entry; empty while not listening.
    QString fullServerName() const { return m_path; }

    /// The time a connection has to bring its message whole: the second start's own answer
    /// time unless a test sets a shorter one.
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    /// The connections open now.
    int connectionCount() const { return int(m_connections.size()); }
    /// What the messages not whole yet hold now, in bytes.
    qint64 pendingBytes() const;

private:
    struct Connection;
    /// The listening socket has connections waiting: takes what it may.
    void onNewConnection();
    void onReadyRead(Connection *connection);
    void onDeadline(Connection *connection);
    /// Answers; the connection goes once the other end lets it go, or at the next deadline
    /// (its reservation of the pending bytes goes now).
    void answer(Connection *connection, const QByteArray &answer);
    /// Forgets a connection whose socket has gone or is given up.
    void drop(Connection *connection);
    /// Takes connections again when there is room for one.
    void resumeAccepting();

    Taker m_taker;
    int m_listener = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_acceptRetry = nullptr;
    QString m_path;
    // The entry listen() made, to tell it from one another instance put there since.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::chrono::milliseconds m_deadline;
    qint64 m_reservedBytes = 0; // the sizes announced by the messages not whole yet
    std::list<std::unique_ptr<Connection>> m_connections;
};
