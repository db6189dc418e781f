#pragma once

#include <QString>

#include <memory>
#include <vector>

struct CsoundUserData;
class QGraphicsScene;
class ScopeSource;
class ScopeWidget;

/// How the oscilloscope trace chooses its first frame: the oldest frame of the ring, or the
/// first rising zero crossing among the frames on screen.
enum TriggerMode { NoTrigger = 0, TriggerUp = 1 };

/// "TriggerUp" gives TriggerUp, any other text NoTrigger (case-sensitive).
TriggerMode triggerNameToMode(const QString &name);
/// The saved name of a trigger; empty for a value that is neither.
QString triggerModeToName(TriggerMode mode);

/// What a scope shares with its three traces. A plain record, owned by the scope; GUI thread.
struct ScopeParams
{
    CsoundUserData *ud = nullptr; // the engine's run record; null until the scope is registered
    QGraphicsScene *scene = nullptr;
    ScopeWidget *view = nullptr;
    int width = 0;
    int height = 0;
    TriggerMode triggerMode = NoTrigger;
    /// The runs to read, given by the engine at registration; null until then.
    std::unique_ptr<ScopeSource> source;
    /// A source is there and its run performs.
    bool running() const;
    /// The last copy of the ring, allocated on the GUI thread before the copy is taken, and
    /// the write position that came with it.
    std::vector<double> snapshot;
    int snapshotSize = 0;
    long snapshotWrite = 0;
};
