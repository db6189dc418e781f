#include "app/singleinstance.h"
#include "app/applogging.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QtGlobal>

#include <unistd.h>

namespace SingleInstance {

namespace {
const QByteArray head = QByteArrayLiteral("open ***");
const QString separator = QStringLiteral("***");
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
    return head + files.join(separator).toUtf8();
}

QStringList filesFromMessage(const QByteArray &message)
{
    if (!message.startsWith(head))
        return {};
    const QString text = QString::fromUtf8(message);
    QStringList parts = text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    parts.removeFirst(); // "open "
    return parts;
}

ClientResult handOver(const QString &serverName, const QStringList &files, int connectTimeout,
                      int writeTimeout)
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
    const QByteArray message = handOverMessage(files);
    bool written = socket.write(message) == message.size();
    while (written && socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(writeTimeout))
            written = false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(writeTimeout);
    return written ? ClientResult::HandedOver : ClientResult::WriteFailed;
}

bool listen(QLocalServer *server, const QString &serverName)
{
    QLocalServer::removeServer(serverName);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    return server->listen(serverName);
}

} // namespace SingleInstance
