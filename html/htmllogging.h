#pragma once

#include <QLoggingCategory>

/// The debug lines of the HTML dock and its bridges ("tonelith.html"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcHtml)
