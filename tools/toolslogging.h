#pragma once

#include <QLoggingCategory>

/// The debug lines of the tools: the utilities, the code graph and the application wizard
/// ("tonelith.tools"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcTools)
