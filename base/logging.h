#pragma once

#include <QLoggingCategory>

// Each library writes its debug lines to its own category, "tonelith.<library>", defined once
// in that library with TONELITH_LOGGING_CATEGORY. A release build keeps them off unless the
// logging rules turn them on (QT_LOGGING_RULES="tonelith.*.debug=true"), or the user has
// chosen a log file; a debug build shows them.
#ifdef QT_NO_DEBUG
#define TONELITH_LOGGING_CATEGORY(name, id) Q_LOGGING_CATEGORY(name, id, QtInfoMsg)
#else
#define TONELITH_LOGGING_CATEGORY(name, id) Q_LOGGING_CATEGORY(name, id)
#endif
