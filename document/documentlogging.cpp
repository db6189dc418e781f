/*
 * Holds the single definition of the category the header declares.
 */
#include "document/documentlogging.h"

#include "base/logging.h"

TONELITH_LOGGING_CATEGORY(lcDocument, "tonelith.document")
