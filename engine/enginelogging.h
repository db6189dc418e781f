#pragma once

#include <QLoggingCategory>

/// The debug lines of the engine library ("tonelith.engine"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
