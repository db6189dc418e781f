#include "displayhandover.h"

#include "panel/panellogging.h"
#include "widgets/curve.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QString>

#include <cwindow.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Lines written on Csound's performance thread in the normal course of a run; off unless
// this category is enabled, so that a run formats nothing there.
Q_LOGGING_CATEGORY(lcDisplaysRealtime, "tonelith.panel.displays.realtime", QtInfoMsg)

// Bytes of a caption read: the record's field holds 60, the last one kept for the NUL that a
// new curve writes there.
constexpr std::size_t CaptionBytes = CAPSIZE - 1;

std::size_t captionLength(const char *caption)
{
    const void *end = std::memchr(caption, 0, CaptionBytes);
    return end ? static_cast<std::size_t>(static_cast<const char *>(end) - caption) : CaptionBytes;
}

QString captionText(const char *caption)
{
    return QString::fromUtf8(caption, static_cast<qsizetype>(captionLength(caption)));
}

} // namespace

struct DisplayHandOver::Update
{
    windat_ record;
};

struct DisplayHandOver::Entry
{
    Curve *curve = nullptr;
    char key[CAPSIZE] = {}; // the caption as made: compared byte for byte on reuse
    std::size_t keyLength = 0;
    std::atomic<bool> linked{true};
    // The points of the newest draw. The performance thread only tries busy; the GUI takes it
    // for one copy.
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    std::unique_ptr<double[]> points;
    int capacity = 0;
    int count = 0;
};

// A callback's stay inside the hand-over; false when a clean-up holds the gate.
class DisplayHandOver::Visit
{
public:
    explicit Visit(DisplayHandOver &handOver)
        : m_handOver(handOver)
    {
        m_handOver.m_inside.fetch_add(1);
        m_open = !m_handOver.m_closed.load();
    }
    ~Visit() { m_handOver.m_inside.fetch_sub(1); }
    explicit operator bool() const { return m_open; }

private:
    DisplayHandOver &m_handOver;
    bool m_open = false;
};

DisplayHandOver::DisplayHandOver()
    : m_entries(new std::atomic<Entry *>[Capacity])
    , m_updates(std::make_unique<SpscRing<Update, 256>>())
{
    for (int i = 0; i < Capacity; ++i)
        m_entries[i].store(nullptr, std::memory_order_relaxed);
}

DisplayHandOver::~DisplayHandOver()
{
    clear();
}

DisplayHandOver::Entry *DisplayHandOver::findEntry(const Curve *curve, int count) const
{
    if (!curve)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        Entry *entry = m_entries[i].load(std::memory_order_acquire);
        if (entry && entry->curve == curve)
            return entry;
    }
    return nullptr;
}

void DisplayHandOver::make(windat_ *record)
{
    // Performance thread (or the thread that compiles). Allocates: a new display is rare.
    Visit visit(*this);
    if (!visit || !record)
        return;
    const std::size_t length = captionLength(record->caption);
    const int listed = m_listed.load(std::memory_order_acquire);
    const int points = std::max(0, static_cast<int>(record->npts));
    for (int i = 0; i < listed; ++i) {
        Entry *entry = m_entries[i].load(std::memory_order_acquire);
        if (entry->keyLength != length || std::memcmp(entry->key, record->caption, length) != 0)
            continue;
        if (points > entry->capacity) {
            // The display came back larger (a table made again with more points). The GUI
            // holds the buffer only for one copy.
            std::unique_ptr<double[]> larger(new double[points]());
            while (!takeBuffer(entry))
                std::this_thread::yield();
            entry->points.swap(larger);
            entry->capacity = points;
            entry->count = 0;
            entry->busy.clear(std::memory_order_release);
        }
        entry->linked.store(true);
        record->windid = reinterpret_cast<uintptr_t>(entry->curve);
        return;
    }
    const int count = m_count.load(std::memory_order_relaxed);
    if (listed > MaxListedCurves || count >= Capacity) {
        qCDebug(lcPanel) << "WidgetLayout::appendCurve curve size exceeded. Curve discarded!";
        return;
    }
    record->caption[CAPSIZE - 1] = 0;
    const int polarity = record->polarity >= 1 && record->polarity <= 3 ? record->polarity : 0;
    auto *entry = new Entry;
    entry->curve = new Curve(record->fdata, static_cast<size_t>(points),
                             QString::fromUtf8(record->caption, static_cast<qsizetype>(length)),
                             polarity, record->max, record->min, record->absmax, record->oabsmax,
                             record->danflag != 0, record);
    std::memcpy(entry->key, record->caption, length);
    entry->keyLength = length;
    entry->points.reset(new double[std::max(points, 1)]());
    entry->capacity = points;
    m_entries[count].store(entry, std::memory_order_release);
    m_count.store(count + 1, std::memory_order_release);
    record->windid = reinterpret_cast<uintptr_t>(entry->curve);
}

void DisplayHandOver::draw(windat_ *record)
{
    // Performance thread, whenever a display has new data: no lock, no allocation.
    Visit visit(*this);
    if (!visit || !record)
        return;
    Entry *entry = findEntry(reinterpret_cast<const Curve *>(record->windid),
                             m_count.load(std::memory_order_acquire));
    if (!entry)
        return;
    if (m_updates->writeSpace() <= m_updates->capacity() - MaxWaitingUpdates)
        return; // full until the next tick
    const int points = static_cast<int>(record->npts);
    if (points < 0 || points > entry->capacity)
        return;
    if (entry->busy.test_and_set(std::memory_order_acquire))
        return; // the GUI is copying the last points: this draw is dropped
    if (record->fdata && points > 0)
        std::memcpy(entry->points.get(), record->fdata, sizeof(double) * std::size_t(points));
    entry->count = record->fdata ? points : 0;
    entry->busy.clear(std::memory_order_release);
    Update *slot = m_updates->slotToWrite();
    slot->record = *record;
    slot->record.fdata = nullptr; // the points travel in the curve's buffer
    m_updates->publish();
}

void DisplayHandOver::kill(windat_ *record)
{
    Visit visit(*this);
    if (!visit || !record)
        return;
    qCDebug(lcDisplaysRealtime) << "WidgetLayout::killCurve()";
    Entry *entry = findEntry(reinterpret_cast<const Curve *>(record->windid),
                             m_listed.load(std::memory_order_acquire));
    if (entry)
        entry->linked.store(false);
}

bool DisplayHandOver::takeBuffer(Entry *entry)
{
    return !entry->busy.test_and_set(std::memory_order_acquire);
}

QList<Curve *> DisplayHandOver::takeNewCurves()
{
    const int count = m_count.load(std::memory_order_acquire);
    const int listed = m_listed.load(std::memory_order_relaxed);
    QList<Curve *> fresh;
    for (int i = listed; i < count; ++i) {
        Entry *entry = m_entries[i].load(std::memory_order_acquire);
        fresh.append(entry->curve);
        m_listedCurves.append(entry->curve);
        m_listedEntries.insert(entry->curve, entry);
    }
    m_listed.store(count, std::memory_order_release);
    return fresh;
}

QList<Curve *> DisplayHandOver::applyUpdates()
{
    const std::size_t waiting = m_updates->readAvailable();
    std::vector<windat_> records;
    records.reserve(waiting);
    for (std::size_t i = 0; i < waiting; ++i)
        records.push_back(m_updates->item(i).record);
    m_updates->release(waiting);

    QList<Curve *> applied;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        Entry *entry = m_listedEntries.value(reinterpret_cast<const Curve *>(record->windid));
        if (!entry)
            continue; // its curve went with a clean-up, or it was never listed
        // The performance thread holds the buffer only for one copy; when it is there now a
        // newer update follows, so this one may go.
        bool taken = false;
        for (int attempt = 0; attempt < 64 && !taken; ++attempt) {
            taken = takeBuffer(entry);
            if (!taken)
                std::this_thread::yield();
        }
        if (!taken)
            continue;
        Curve *curve = entry->curve;
        const int points = std::max(0, static_cast<int>(record->npts));
        curve->set_size(static_cast<size_t>(points));
        curve->copy(static_cast<size_t>(std::min(points, entry->count)), entry->points.get());
        entry->busy.clear(std::memory_order_release);
        curve->set_caption(captionText(record->caption));
        curve->set_max(record->max);
        curve->set_min(record->min);
        curve->set_absmax(record->absmax);
        applied.append(curve);
    }
    return applied;
}

bool DisplayHandOver::isLinked(const Curve *curve) const
{
    const Entry *entry = m_listedEntries.value(curve);
    return entry && entry->linked.load();
}

void DisplayHandOver::closeGate()
{
    m_closed.store(true);
    while (m_inside.load() != 0)
        std::this_thread::yield(); // a callback is inside: it leaves within microseconds
}

void DisplayHandOver::openGate()
{
    m_closed.store(false);
}

void DisplayHandOver::flush(bool cutLinks)
{
    closeGate();
    const int count = m_count.load();
    const int listed = m_listed.load();
    for (int i = listed; i < count; ++i) {
        Entry *entry = m_entries[i].exchange(nullptr);
        delete entry->curve;
        delete entry;
    }
    m_count.store(listed);
    m_updates->reset();
    if (cutLinks) {
        for (int i = 0; i < listed; ++i) {
            Entry *entry = m_entries[i].load();
            entry->linked.store(false);
            entry->curve->setOriginal(nullptr);
        }
    }
    openGate();
}

void DisplayHandOver::clear()
{
    closeGate();
    const int count = m_count.load();
    for (int i = 0; i < count; ++i) {
        Entry *entry = m_entries[i].exchange(nullptr);
        delete entry->curve;
        delete entry;
    }
    m_count.store(0);
    m_listed.store(0);
    m_listedCurves.clear();
    m_listedEntries.clear();
    m_updates->reset();
    openGate();
}
