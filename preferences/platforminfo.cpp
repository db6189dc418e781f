#include "platforminfo.h"

#include <QSysInfo>

#include <csound.h>

PlatformInfo PlatformInfo::current()
{
    return PlatformInfo{QSysInfo::productType(), csoundGetVersion()};
}
