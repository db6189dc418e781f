#pragma once

// Threads: make, draw and kill run on the thread that drives Csound (Csound's performance
// thread during a run); everything else on the GUI thread, or on the engine's dispatcher
// thread for the clean-up, always under the panel's layoutMutex. The performance-thread
// side never waits: it takes no lock, it only tries a curve's point buffer, and a clean-up
// closes a gate and waits (on its own thread) for the callbacks already inside to leave.

#include "base/spscring.h"

#include <QHash>
#include <QList>

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

class Curve;
struct windat_;

/// The engine's displays on their way from Csound to the graphs: the curves Csound asked for,
/// waiting or given to the graphs, and the updates of their points. Each curve gets a point
/// buffer when it is made (or reused with more points), into which the draw callback copies
/// Csound's points; the GUI side applies the waiting updates, newest first, from those
/// buffers, so nothing read on the GUI ever points into Csound's memory.
class DisplayHandOver
{
public:
    /// A make while more curves than this are listed is discarded.
    static constexpr int MaxListedCurves = 4096;
    /// Updates waiting at most for the GUI; later ones are dropped until it takes them.
    static constexpr int MaxWaitingUpdates = 255;

    DisplayHandOver();
    ~DisplayHandOver();
    DisplayHandOver(const DisplayHandOver &) = delete;
    DisplayHandOver &operator=(const DisplayHandOver &) = delete;

    /// Csound's make callback: reuses the listed curve of the same caption or makes a new one
    /// that waits for the GUI; stores the curve in the record's identifier. Allocates.
    void make(windat_ *record);
    /// Csound's draw callback: copies the points into the curve's buffer and queues the
    /// record. Dropped when the curve is unknown, its buffer busy or too small, or 255 wait.
    void draw(windat_ *record);
    /// Csound's kill callback: cuts the link of a listed curve to its record.
    void kill(windat_ *record);

    /// GUI side: lists the curves made since the last call and returns them in their order.
    QList<Curve *> takeNewCurves();
    /// GUI side: applies the waiting updates, newest first, to their listed curves; returns
    /// the curves updated, one entry per applied update, in the order applied.
    QList<Curve *> applyUpdates();
    /// The listed curves in their order of arrival.
    QList<Curve *> curves() const { return m_listedCurves; }
    /// Whether curve is listed and still linked to its Csound record.
    bool isLinked(const Curve *curve) const;
    /// Deletes the curves still waiting and drops the waiting updates; with cutLinks every
    /// listed curve also loses its link to its record. Waits for callbacks in progress.
    void flush(bool cutLinks);
    /// Deletes every curve, listed or waiting; the graphs must have let go of them first.
    /// Waits for callbacks in progress.
    void clear();

private:
    struct Entry;
    class Visit;

    Entry *findEntry(const Curve *curve, int count) const;
    void closeGate();
    void openGate();
    static bool takeBuffer(Entry *entry);

    // Entries 0 .. m_listed - 1 are listed, m_listed .. m_count - 1 wait for the GUI. The
    // performance thread writes an entry, then publishes m_count; the GUI publishes m_listed.
    static constexpr int Capacity = 8192;
    std::unique_ptr<std::atomic<Entry *>[]> m_entries;
    std::atomic<int> m_count{0};
    std::atomic<int> m_listed{0};
    QList<Curve *> m_listedCurves;                 // GUI side
    QHash<const Curve *, Entry *> m_listedEntries; // GUI side

    struct Update; // a record copy: Csound's fields, the curve in its identifier
    std::unique_ptr<SpscRing<Update, 256>> m_updates;

    std::atomic<int> m_inside{0};      // callbacks in progress
    std::atomic<bool> m_closed{false}; // a clean-up is under way: callbacks return at once
};
