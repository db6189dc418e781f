#include "html/htmllogging.h"

#include "base/logging.h"

TONELITH_LOGGING_CATEGORY(lcHtml, "tonelith.html")
// The log file takes the console's own lines: these copies would put each message there twice.
TONELITH_LOGGING_CATEGORY(lcHtmlConsole, "tonelith.html.console")
