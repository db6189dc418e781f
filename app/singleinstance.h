#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;

/// The local-socket hand-over between two running copies of the program of one user. The
/// second start sends "open <n>\n" and then n bytes: its file paths as the system names them
/// (encodeFileName(): UTF-8 for a name that is, every byte of one that is not), each ended by
/// a NUL byte (a byte no path holds). The running instance reads the message whole, however it
/// comes in pieces, and answers "taken\n" when it takes every file, "refused\n" when it takes
/// none (it is closing, or the message is no hand-over), or "refused <n>\n" and n bytes naming
/// the files it did not take, framed as the message is (it took the others: a window holds so
/// many documents, an empty path names no file). The second start ends once the answer is
/// there. A second start of an earlier version, which knows only the first two answers, takes
/// the third for a refusal.
namespace SingleInstance {

/// The largest message a running instance reads: far more than any command line holds.
constexpr qint64 maxMessageBytes = qint64(64) << 20;
/// The most bytes a message's head ("open <n>\n") takes.
constexpr int maxHeadBytes = 32;

/// The base name of the server; "tonelith" unless the environment variable
/// TONELITH_INSTANCE_NAME names another (tests run their own instances beside the user's).
QString baseName();
/// The display this process shows its windows on, as a part of a server name: the Wayland
/// display when there is one, else the X display without its screen number, every character
/// but letters, digits, "." and "-" made "_" (":0.1" gives "_0"); empty with neither.
QString displayKey();
/// The folder the socket lives in, which only this user may enter: the user's runtime folder
/// (XDG_RUNTIME_DIR) when it is a folder of this user that nobody else may enter (not a link,
/// named in UTF-8: the socket calls reach no other name as it is),
/// else the program's private temporary folder (PrivateTemp::directory()); empty when neither
/// is. GUI thread.
QString socketFolder();
/// The path of the socket for the current user on the current display: in socketFolder(),
/// the base name, "-" and the user id, then "-" and displayKey() when there is one, so that a
/// start on one display never hands its files to a window on another. Empty when there is no
/// folder to put it in: no hand-over then. GUI thread.
QString serverName(const QString &base = baseName());
/// Whether the process at the other end of the connected local socket `descriptor` runs as
/// this process's user, as the system says (SO_PEERCRED, getpeereid()); false when it cannot
/// say. Both ends ask before a byte goes out: a socket another user put in the way is never
/// told a path. Any thread.
bool isSameUser(qintptr descriptor);

/// The hand-over message for the given files (a path holding a NUL character, which names
/// no file, is left out).
QByteArray handOverMessage(const QStringList &files);
/// The size of the whole message that `start` (its first bytes, maxHeadBytes at most are
/// looked at) begins: 0 while its head is incomplete, -1 when these bytes begin no hand-over
/// message or one larger than maxMessageBytes.
qint64 messageSize(const QByteArray &start);
/// The files of a whole message, in order; nothing when it is no hand-over message.
std::optional<QStringList> filesFromMessage(const QByteArray &message);
/// The running instance's answer: it takes the files, or it refuses them.
QByteArray answer(bool taken);
/// The answer that names the files not taken (none: "taken\n").
QByteArray answerNotTaken(const QStringList &notTaken);
/// The size of the whole answer that `start` begins: 0 while it is incomplete, -1 when these
/// bytes begin no answer.
qint64 answerSize(const QByteArray &start);
/// The files a whole answer names as not taken: empty for "taken\n"; nothing for "refused\n"
/// (none was taken) and for bytes that are no answer.
std::optional<QStringList> notTakenFromAnswer(const QByteArray &answer);

/// How long a second start waits for its message to leave and for the answer, in ms; the
/// running instance gives each connection as long to bring its message whole.
constexpr int answerTimeoutMs = 10000;

enum class ClientResult {
    NoInstance,  // nothing of this user answered: this process becomes the running instance
    Connected,   // an instance answered and there were no files to hand over
    HandedOver,  // the running instance took the files
    WriteFailed, // the connection ended before the message was written whole
    Refused,     // the running instance answered that it does not take the files
    PartlyTaken, // the running instance took some of the files; notTaken names the others
    NoAnswer     // no answer came in time: the files may open later, or not at all
};
/// Tries the server for connectTimeout ms (a server of another user is none); with files,
/// writes the message and waits at most
/// answerTimeout ms for it to leave and for the answer. notTaken, when given, receives the
/// files the running instance did not take (PartlyTaken).
ClientResult handOver(const QString &serverName, const QStringList &files, int connectTimeout = 500,
                      int answerTimeout = answerTimeoutMs, QStringList *notTaken = nullptr);

/// Removes a stale entry of that name and listens on it with user-only access.
bool listen(QLocalServer *server, const QString &serverName);

} // namespace SingleInstance
