/*
 * Defines the logging category that the player's debug lines go through.
 */
#include "tools/vornapp/vornapplogging.h"

#include "base/logging.h"

TONELITH_LOGGING_CATEGORY(lcVornApp, "tonelith.vornapp")
