#include "app/singleinstance.h"

#include "app/applogging.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>
#include <cctype>

#include <unistd.h>

namespace SingleInstance {

namespace {
const QByteArray head = QByteArrayLiteral("open ");
const QByteArray takenAnswer = QByteArrayLiteral("taken\n");
const QByteArray refusedAnswer = QByteArrayLiteral("refused\n");

bool allDigits(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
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

QString serverName(const QString &base)
{
    const QString name =
        base + QLatin1Char('-') + QString::number(static_cast<qulonglong>(::getuid()));
    const QString display = displayKey();
    return display.isEmpty() ? name : name + QLatin1Char('-') + display;
}

QByteArray handOverMessage(const QStringList &files)
{
    QByteArray body;
    for (const QString &file : files) {
        if (file.contains(QChar(0)))
            continue;
        body += file.toUtf8();
        body += '\0';
    }
    return head + QByteArray::number(body.size()) + '\n' + body;
}

qint64 messageSize(const QByteArray &start)
{
    const QByteArray bytes = start.left(maxHeadBytes);
    if (bytes.size() < head.size())
        return head.startsWith(bytes) ? 0 : -1;
    if (!bytes.startsWith(head))
        return -1;
    const qsizetype end = bytes.indexOf('\n', head.size());
    if (end < 0) {
        // Digits so far: the rest of the head is on its way, unless it would be too long.
        const bool digits = allDigits(bytes.mid(head.size()));
        return digits && bytes.size() < maxHeadBytes ? 0 : -1;
    }
    const QByteArray digits = bytes.mid(head.size(), end - head.size());
    bool ok = !digits.isEmpty() && allDigits(digits);
    const qint64 bodySize = ok ? digits.toLongLong(&ok) : 0;
    if (!ok || bodySize > maxMessageBytes - (end + 1))
        return -1;
    return end + 1 + bodySize;
}

std::optional<QStringList> filesFromMessage(const QByteArray &message)
{
    const qint64 size = messageSize(message);
    if (size <= 0 || size != message.size())
        return std::nullopt;
    const QByteArray body = message.mid(message.indexOf('\n') + 1);
    if (!body.isEmpty() && !body.endsWith('\0'))
        return std::nullopt;
    QStringList files;
    for (qsizetype start = 0; start < body.size();) {
        const qsizetype end = body.indexOf('\0', start);
        files.append(QString::fromUtf8(body.constData() + start, end - start));
        start = end + 1;
    }
    return files;
}

QByteArray answer(bool taken)
{
    return taken ? takenAnswer : refusedAnswer;
}

ClientResult handOver(const QString &serverName, const QStringList &files, int connectTimeout,
                      int answerTimeout)
{
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(connectTimeout))
        return ClientResult::NoInstance;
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
    // The answer is one short line, after which the instance lets the connection go.
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < maxHeadBytes) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining()))
            break;
        reply += socket.read(maxHeadBytes);
    }
    const bool closed = socket.state() != QLocalSocket::ConnectedState;
    socket.disconnectFromServer();
    if (reply.startsWith(takenAnswer))
        return ClientResult::HandedOver;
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
