#pragma once

#include <QLoggingCategory>

/// The debug lines of the document library ("tonelith.document"; see base/logging.h).
Q_DECLARE_LOGGING_CATEGORY(lcDocument)
