/*
 * Holds the one definition of the logging category its header declares.
 */
#include "panel/panellogging.h"

#include "base/logging.h"

TONELITH_LOGGING_CATEGORY(lcPanel, "tonelith.panel")
