#pragma once

#include <QLoggingCategory>

/// The debug lines of the HTML dock and its bridges ("tonelith.html"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcHtml)
/// Copies of the text a page's console shows (its Csound's messages, the bridge's own lines),
/// one whole line each, for a terminal: the log file takes that text from the console
/// ("tonelith.html.console"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcHtmlConsole)
