/*
 * Defines the category behind qCDebug(lcLanguage), used across the language library.
 */
#include "language/languagelogging.h"

#include "base/logging.h"

TONELITH_LOGGING_CATEGORY(lcLanguage, "tonelith.language")
