/*
 * Gives the lcEngine logging category its definition, named "tonelith.engine".
 */
#include "engine/enginelogging.h"

#include "base/logging.h"

TONELITH_LOGGING_CATEGORY(lcEngine, "tonelith.engine")
