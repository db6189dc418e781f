#pragma once

#include <QLoggingCategory>

/// The debug lines of the widgets library ("tonelith.widgets"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
