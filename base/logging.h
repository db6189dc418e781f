#pragma once

#include <QLoggingCategory>

// Each library writes its debug lines to its own category, "tonelith.<library>", defined once
// in that library with TONELITH_LOGGING_CATEGORY. A release build keeps them off unless the
// logging rules turn them on (QT_LOGGING_RULES="tonelith.*.debug=true"), or the user has
// chosen a log file; a debug build shows them. A sub-category ("tonelith.<library>.<part>")
// is made only for a reason written where it is defined, and through this macro too.
//
// The one exception: lines written on Csound's performance thread go to categories whose
// names end in ".realtime". Those are defined with Q_LOGGING_CATEGORY(name, id, QtInfoMsg)
// where they are used, so they stay off in every build until the rules ask for them, and a
// log file never turns them on (app/applogging.cpp): a normal run formats and writes nothing
// on that thread.
//
// Copies of text that a console shows (a page's Csound messages, for a terminal) go to
// categories whose names end in ".console": the log file takes that text from the console
// itself, as whole lines, and never these copies (app/applogging.cpp).
#ifdef QT_NO_DEBUG
#define TONELITH_LOGGING_CATEGORY(name, id) Q_LOGGING_CATEGORY(name, id, QtInfoMsg)
#else
#define TONELITH_LOGGING_CATEGORY(name, id) Q_LOGGING_CATEGORY(name, id)
#endif
