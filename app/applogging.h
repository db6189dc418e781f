#pragma once

#include <QByteArray>
#include <QLoggingCategory>

class LogWriter;

/// The debug lines of the app library ("tonelith.app"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcApp)

/// Where the program's own debug lines go: the terminal only when the logging rules turn
/// them on, the user's log file whenever one is set; a line longer than
/// BoundedLines::maxLineBytes is cut there and says its full size.
namespace AppLogging {

/// Installs the message handler and the category filter (once, in main, before the window).
void install();
/// The log file that every "tonelith.*" debug line is written to from now on (null: none).
/// The file stays the caller's; it is set to null before it is closed or destroyed. GUI thread.
void setLogFile(LogWriter *file);
/// Writes `bytes` to `file` when it is open, under the lock of the debug lines, so that the
/// two never cut into each other. Any thread.
void writeToLogFile(LogWriter *file, const QByteArray &bytes);

} // namespace AppLogging
