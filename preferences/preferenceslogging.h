#pragma once

#include <QLoggingCategory>

/// The debug lines of the preferences library ("tonelith.preferences"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcPreferences)
