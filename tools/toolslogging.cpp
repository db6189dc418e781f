/*
 * Defines the logging category that the tools' debug lines go through.
 */
#include "tools/toolslogging.h"

#include "base/logging.h"

TONELITH_LOGGING_CATEGORY(lcTools, "tonelith.tools")
