/*
 * Defines the logging category its header declares.
 */
#include "widgets/widgetslogging.h"

#include "base/logging.h"

// Filter rules match the quoted name, not lcWidgets.
TONELITH_LOGGING_CATEGORY(lcWidgets, "tonelith.widgets")
