#pragma once

#include <QLoggingCategory>

/// The debug lines of the standalone application's player ("tonelith.vornapp"; see
/// base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcVornApp)
