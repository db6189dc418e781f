#pragma once

#include <QByteArray>
#include <QLoggingCategory>

class LogWriter;

/// The debug lines of the app library ("tonelith.app"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcApp)

/// Where the program's own debug lines go: the terminal only when the logging rules turn
/// them on, the user's log file whenever one is set.
namespace AppLogging {

/// The longest line, in bytes, that a debug line puts into the log file or onto the terminal;
/// a longer one is cut there and says its full size.
constexpr int maxLineBytes = 2048;

/// Installs the message handler and the category filter (once, in main, before the window).
void install();
/// The log file that every "tonelith.*" debug line is written to from now on (null: none).
/// The file stays the caller's; it is set to null before it is closed or destroyed. GUI thread.
void setLogFile(LogWriter *file);
/// Writes `bytes` to `file` when it is open, under the lock of the debug lines, so that the
/// two never cut into each other. Any thread.
void writeToLogFile(LogWriter *file, const QByteArray &bytes);
/// `line` (UTF-8, without its line end) when it fits maxLineBytes; else its start, cut on a
/// character boundary, and a note of its full size, together maxLineBytes at most.
QByteArray boundedLine(const QByteArray &line);
/// The same for a line of `fullBytes` bytes of which `start` holds the first ones (at least
/// maxLineBytes of them, or all): what a line kept only in part is written as.
QByteArray boundedLine(const QByteArray &start, qsizetype fullBytes);

} // namespace AppLogging
