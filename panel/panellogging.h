#pragma once

#include <QLoggingCategory>

/// The debug lines of the panel library ("tonelith.panel"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcPanel)
