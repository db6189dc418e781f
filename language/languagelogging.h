#pragma once

#include <QLoggingCategory>

/// The debug lines of the language library ("tonelith.language"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcLanguage)
