/*
 * Converts trigger modes to and from their names and tells whether a run performs.
 */
#include "scopeparams.h"

#include "widgets/scopesource.h"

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
    // The null test comes first, so without a source nothing is running.
    return source && source->isRunning();
}
