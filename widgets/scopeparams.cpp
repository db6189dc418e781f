#include "scopeparams.h"

#include "engine/csoundengine.h"
#include "engine/csounduserdata.h"

TriggerMode triggerNameToMode(const QString &name)
{
    return name == QLatin1String("TriggerUp") ? TriggerUp : NoTrigger;
}

QString triggerModeToName(TriggerMode mode)
{
    switch (mode) {
    case NoTrigger:
        return QStringLiteral("NoTrigger");
    case TriggerUp:
        return QStringLiteral("TriggerUp");
    }
    return QString();
}

bool ScopeParams::running() const
{
    if (!ud)
        return false;
    if (engineRunning)
        return engineRunning(ud);
    return ud->csEngine && ud->csEngine->isRunning();
}
