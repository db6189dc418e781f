#include "html/htmllogging.h"

#include "base/logging.h"

TONELITH_LOGGING_CATEGORY(lcHtml, "tonelith.html")
