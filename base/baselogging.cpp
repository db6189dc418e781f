/*
 * Gives the logging category declared in the header its one definition.
 */
#include "base/baselogging.h"

#include "base/logging.h"

TONELITH_LOGGING_CATEGORY(lcBase, "tonelith.base")
