/*
 * Defines the one logging category that the header declares for preferences.
 */
#include "preferences/preferenceslogging.h"

#include "base/logging.h"

TONELITH_LOGGING_CATEGORY(lcPreferences, "tonelith.preferences")
