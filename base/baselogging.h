#pragma once

#include <QLoggingCategory>

/// The debug lines of the helpers of no subsystem ("tonelith.base"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcBase)
