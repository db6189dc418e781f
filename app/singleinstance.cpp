#include "app/singleinstance.h"

#include "app/applogging.h"
#include "app/privatetemp.h"
#include "base/filenames.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>
#include <cctype>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SingleInstance {

namespace {
const QByteArray head = QByteArrayLiteral("open ");
const QByteArray takenAnswer = QByteArrayLiteral("taken\n");
const QByteArray refusedAnswer = QByteArrayLiteral("refused\n");
const QByteArray notTakenHead = QByteArrayLiteral("refused ");

bool allDigits(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

/// Paths framed after `word`: the word, their length in bytes and a line end, then each path
/// as the system names it ended by a NUL byte (a path holding a NUL character, which names no
/// file, is left out).
QByteArray framedNames(const QByteArray &word, const QStringList &files)
{
    QByteArray body;
    for (const QString &file : files) {
        if (file.contains(QChar(0)))
            continue;
        body += encodeFileName(file);
        body += '\0';
    }
    return word + QByteArray::number(body.size()) + '\n' + body;
}

/// The size of the whole framing after `word` that `start` begins (maxHeadBytes at most
/// looked at): 0 while its head is incomplete, -1 when it is no such framing or a larger one
/// than maxMessageBytes.
qint64 framedSize(const QByteArray &word, const QByteArray &start)
{
    const QByteArray bytes = start.left(maxHeadBytes);
    if (bytes.size() < word.size())
        return word.startsWith(bytes) ? 0 : -1;
    if (!bytes.startsWith(word))
        return -1;
    const qsizetype end = bytes.indexOf('\n', word.size());
    if (end < 0) {
        // Digits so far: the rest of the head is on its way, unless it would be too long.
        const bool digits = allDigits(bytes.mid(word.size()));
        return digits && bytes.size() < maxHeadBytes ? 0 : -1;
    }
    const QByteArray digits = bytes.mid(word.size(), end - word.size());
    bool ok = !digits.isEmpty() && allDigits(digits);
    const qint64 bodySize = ok ? digits.toLongLong(&ok) : 0;
    if (!ok || bodySize > maxMessageBytes - (end + 1))
        return -1;
    return end + 1 + bodySize;
}

/// The paths of a whole framing after `word`, in order; nothing when it is none.
std::optional<QStringList> namesFromFraming(const QByteArray &word, const QByteArray &framing)
{
    const qint64 size = framedSize(word, framing);
    if (size <= 0 || size != framing.size())
        return std::nullopt;
    const QByteArray body = framing.mid(framing.indexOf('\n') + 1);
    if (!body.isEmpty() && !body.endsWith('\0'))
        return std::nullopt;
    QStringList files;
    for (qsizetype start = 0; start < body.size();) {
        const qsizetype end = body.indexOf('\0', start);
        files.append(decodeFileName(body.sliced(start, end - start)));
        start = end + 1;
    }
    return files;
}
} // namespace

QString baseName()
{
    const QString fromEnvironment = qEnvironmentVariable("TONELITH_INSTANCE_NAME");
    return fromEnvironment.isEmpty() ? QStringLiteral("tonelith") : fromEnvironment;
}

QString displayKey()
{
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        // "host:display.screen": every screen of one X display is one place to open files in.
        display = qEnvironmentVariable("DISPLAY");
        static const QRegularExpression screen(QStringLiteral("^(.*:\\d+)\\.\\d+$"));
        const QRegularExpressionMatch match = screen.match(display);
        if (match.hasMatch())
            display = match.captured(1);
    }
    // The key becomes part of a socket's file name: no "/" or other special character.
    for (QChar &c : display) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.')
            && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    }
    return display;
}

QString socketFolder()
{
    // The runtime folder is the user's own while it is the user's and shut to everyone else;
    // the system makes it so, but a variable may name any folder. The socket calls reach a
    // folder by Qt's encoding of its name: the folder looked at must be the one they reach,
    // and a name that is no UTF-8 reaches another.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat entry;
    if (runtime.startsWith('/') && QByteArrayView(runtime).isValidUtf8()
        && ::lstat(runtime.constData(), &entry) == 0 && S_ISDIR(entry.st_mode)
        && entry.st_uid == ::geteuid() && (entry.st_mode & 077) == 0)
        return QFile::decodeName(runtime);
    if (!runtime.isEmpty())
        qCDebug(lcApp) << "SingleInstance: XDG_RUNTIME_DIR" << runtime
                       << "is no folder of this user alone: not used";
    return PrivateTemp::directory();
}

QString serverName(const QString &base)
{
    const QString folder = socketFolder();
    if (folder.isEmpty())
        return QString();
    const QString name = folder + QLatin1Char('/') + base + QLatin1Char('-')
                         + QString::number(static_cast<qulonglong>(::getuid()));
    const QString display = displayKey();
    return display.isEmpty() ? name : name + QLatin1Char('-') + display;
}

bool isSameUser(qintptr descriptor)
{
#if defined(__linux__)
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0
        || size != sizeof(peer))
        return false;
    return peer.uid == ::geteuid();
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    uid_t uid = 0;
    gid_t group = 0;
    return ::getpeereid(int(descriptor), &uid, &group) == 0 && uid == ::geteuid();
#else
    Q_UNUSED(descriptor)
    return false; // nobody can say whose it is: never used
#endif
}

QByteArray handOverMessage(const QStringList &files)
{
    return framedNames(head, files);
}

qint64 messageSize(const QByteArray &start)
{
    return framedSize(head, start);
}

std::optional<QStringList> filesFromMessage(const QByteArray &message)
{
    return namesFromFraming(head, message);
}

QByteArray answer(bool taken)
{
    return taken ? takenAnswer : refusedAnswer;
}

QByteArray answerNotTaken(const QStringList &notTaken)
{
    return notTaken.isEmpty() ? takenAnswer : framedNames(notTakenHead, notTaken);
}

qint64 answerSize(const QByteArray &start)
{
    for (const QByteArray &whole : {takenAnswer, refusedAnswer}) {
        if (start.startsWith(whole))
            return whole.size();
    }
    if (takenAnswer.startsWith(start) || refusedAnswer.startsWith(start))
        return 0; // on its way (the beginning of "refused <n>" too)
    return framedSize(notTakenHead, start);
}

std::optional<QStringList> notTakenFromAnswer(const QByteArray &answer)
{
    if (answer == takenAnswer)
        return QStringList();
    return namesFromFraming(notTakenHead, answer);
}

ClientResult handOver(const QString &serverName, const QStringList &files, int connectTimeout,
                      int answerTimeout, QStringList *notTaken)
{
    QLocalSocket socket;
    if (serverName.isEmpty())
        return ClientResult::NoInstance;
    socket.connectToServer(serverName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectTimeout))
        return ClientResult::NoInstance;
    if (!isSameUser(socket.socketDescriptor())) {
        qCDebug(lcApp) << "SingleInstance::handOver: the socket" << serverName
                       << "is another user's: not used";
        socket.abort();
        return ClientResult::NoInstance;
    }
    if (files.isEmpty()) {
        socket.close();
        return ClientResult::Connected;
    }
    qCDebug(lcApp) << "Opening file(s) in already running instance";
    const QDeadlineTimer deadline(answerTimeout);
    // (No later than answerTimeout: it fits an int.)
    const auto remaining = [&deadline] {
        return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
    };
    const QByteArray message = handOverMessage(files);
    if (socket.write(message) != message.size())
        return ClientResult::WriteFailed;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining())) {
            return socket.state() == QLocalSocket::ConnectedState ? ClientResult::NoAnswer
                                                                  : ClientResult::WriteFailed;
        }
    }
    // The answer, after which the instance lets the connection go: read whole, and no more.
    QByteArray reply;
    qint64 size = 0;
    while ((size = answerSize(reply)) == 0 || (size > 0 && reply.size() < size)) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining()))
            break;
        reply += socket.read(size > 0 ? size - reply.size() : maxHeadBytes - reply.size());
    }
    const bool closed = socket.state() != QLocalSocket::ConnectedState;
    socket.disconnectFromServer();
    if (size > 0)
        reply.truncate(size);
    if (reply == takenAnswer)
        return ClientResult::HandedOver;
    if (size > 0 && reply.size() == size && reply != refusedAnswer) {
        if (const std::optional<QStringList> left = notTakenFromAnswer(reply)) {
            if (notTaken)
                *notTaken = *left;
            return ClientResult::PartlyTaken;
        }
    }
    // An instance that ends the connection without taking the files has refused them too.
    return reply.startsWith(refusedAnswer) || closed ? ClientResult::Refused
                                                     : ClientResult::NoAnswer;
}

bool listen(QLocalServer *server, const QString &serverName)
{
    QLocalServer::removeServer(serverName);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    return server->listen(serverName);
}

} // namespace SingleInstance
