/*
 * Fills a PlatformInfo afresh on each call from Qt and Csound.
 */
#include "platforminfo.h"

#include "engine/csoundcompat.h"

#include <QSysInfo>

PlatformInfo PlatformInfo::current()
{
    return PlatformInfo{QSysInfo::productType(), csoundGetVersion()};
}
