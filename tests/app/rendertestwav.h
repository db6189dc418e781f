#pragma once

// Renders test sounds with the Csound library (the test links Csound itself).

#include "engine/csoundcompat.h"

#include <QString>

/// Renders the orchestra and score of `csd` with Csound into the 16-bit WAV `output`.
inline bool renderTestWav(const QString &output, const char *csd)
{
    CSOUND *csound = csoundCreate(nullptr);
    csoundSetMessageLevel(csound, 0);
    bool ok = true;
    for (const QString &option : {QStringLiteral("-o") + output, QStringLiteral("-W"),
                                  QStringLiteral("-s"), QStringLiteral("-d")})
        ok = ok && csoundSetOption(csound, option.toLocal8Bit().constData()) == 0;
    ok = ok && csoundCompileCsdText(csound, csd) == 0 && csoundStart(csound) == 0;
    while (ok && csoundPerformKsmps(csound) == 0) {
    }
    csoundCleanup(csound);
    csoundDestroy(csound);
    return ok;
}
