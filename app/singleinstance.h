#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QLocalServer;

/// The local-socket hand-over between two running copies of the program: the second start
/// sends "open ***" followed by its file paths joined by "***" (UTF-8, no length prefix, no
/// terminator, no answer) and ends.
namespace SingleInstance {

/// The base name of the server; "tonelith" unless the environment variable
/// TONELITH_INSTANCE_NAME names another (tests run their own instances beside the user's).
QString baseName();
/// The display this process shows its windows on, as a part of a server name: the Wayland
/// display when there is one, else the X display without its screen number, every character
/// but letters, digits, "." and "-" made "_" (":0.1" gives "_0"); empty with neither.
QString displayKey();
/// The server name for the current user on the current display: base name, "-" and the user
/// id, then "-" and displayKey() when there is one, so that users never reach each other's
/// instances and a start on one display never hands its files to a window on another.
QString serverName(const QString &base = baseName());

/// The hand-over message for the given files.
QByteArray handOverMessage(const QStringList &files);
/// The files of a received message, in order; empty unless the message starts with "open ***".
QStringList filesFromMessage(const QByteArray &message);

enum class ClientResult {
    NoInstance, // nothing answered: this process becomes the running instance
    Connected,  // an instance answered and there were no files to hand over
    HandedOver, // the files were written to the running instance
    WriteFailed // an instance answered but the message could not be written
};
/// Tries the server for connectTimeout ms; with files, writes the message and waits at most
/// writeTimeout ms for it to leave.
ClientResult handOver(const QString &serverName, const QStringList &files, int connectTimeout = 500,
                      int writeTimeout = 1000);

/// Removes a stale entry of that name and listens on it with user-only access.
bool listen(QLocalServer *server, const QString &serverName);

} // namespace SingleInstance
