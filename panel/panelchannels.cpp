/*
 * Carries numbers and texts between the panel's widgets and the engine, keyed by channel name. A
 * call looks its name up in the published index, gives the value to the widgets listed there and,
 * where the engine still has to see it, leaves it in newValues or newStringValues. publishIndex
 * swaps in a new index on the GUI thread and retires the old one; freeRetired deletes only while
 * m_indexReaders is zero and m_engineReader is idle, which is what lets a lookup go without a
 * lock. Preset recalls from other threads are parked in m_pendingPreset until takePendingPreset
 * collects them.
 */
#include "panelchannels.h"

#include "base/clampedint.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QObject>
#include <QThread>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Lines written on Csound's performance thread: off unless asked for
// (QT_LOGGING_RULES="tonelith.panel.realtime.debug=true"), so that the thread neither
// formats nor writes anything in a normal run.
Q_LOGGING_CATEGORY(lcRealtime, "tonelith.panel.realtime", QtInfoMsg)

double readValue(const ChannelIndex::Entry *entry, double defaultValue)
{
    // Covers a name that is not in the index as well as one whose entry has no widget to read; the
    // caller gets the same default for both.
    if (!entry || !entry->reader)
        return defaultValue;
    return entry->readerField == ChannelIndex::Field::Value2 ? entry->reader->getValue2()
                                                             : entry->reader->getValue();
}

QString readText(const ChannelIndex::Entry *entry)
{
    // An unknown name, an entry without a text reader and a widget with empty text all give an
    // empty string, so a caller cannot tell them apart.
    return entry && entry->textReader ? entry->textReader->getStringValue() : QString();
}

// The numbers a channel's widgets take: setValue, or setValue2 for a second channel.
void giveValue(ChannelIndex::Range targets, double value)
{
    for (const ChannelIndex::Target &target : targets) {
        if (target.field == ChannelIndex::Field::Value2)
            target.widget->setValue2(value);
        else
            target.widget->setValue(value);
    }
}

} // namespace

PanelChannels::PanelChannels(QObject *owner, std::function<void(bool, int)> recallPreset)
    : m_ownerThread(owner->thread())
    , m_recallPreset(std::move(recallPreset))
{
    // An empty index rather than null: readers dereference the loaded pointer without a test, also
    // before the first publishIndex.
    m_channelIndex.store(new ChannelIndex);
}

PanelChannels::~PanelChannels()
{
    // From here on the pointer is null and a lookup would dereference it, so no reader may enter
    // once destruction has begun.
    delete m_channelIndex.exchange(nullptr);
    qDeleteAll(m_retiredIndexes);
    m_retiredIndexes.clear();
    // Widgets still retired here are the panel's children: it deletes them next.
}

PanelChannels::Read::Read(PanelChannels *channels)
    : m_channels(channels)
{
    // Counted before the load: a GUI thread that sees no reader after its swap knows that
    // every reader from here on loads the new index.
    m_channels->m_indexReaders.fetch_add(1);
    m_index = m_channels->m_channelIndex.load();
}

PanelChannels::Read::~Read()
{
    // Release, so that the reader's last use of the index and its widgets comes before the zero
    // that freeRetired reads, and hence before the deletion.
    m_channels->m_indexReaders.fetch_sub(1, std::memory_order_release);
}

void PanelChannels::publishIndex(const QList<ChannelIndex::WidgetNames> &names)
{
    // Each name is given its pending slot while the index is built, so that a later write reaches
    // the slot through the entry without a second search by name.
    ChannelIndex *index =
        ChannelIndex::build(names, [this](const QString &name) { return newValues.slotFor(name); });
    // The swap has to come before the old index is retired and freeRetired runs: as long as the
    // old one is published, a new reader could still load it just before its deletion.
    ChannelIndex *replaced = m_channelIndex.exchange(index);
    if (replaced)
        m_retiredIndexes.append(replaced);
    freeRetired();
}

void PanelChannels::retireWidget(QObject *widget)
{
    // freeRetired must not run while the published index still names this widget, or later readers
    // would reach a deleted object. Retiring it just before publishIndex is fine, since that swaps
    // first and frees afterwards. The list holds QPointers, so a widget destroyed by other means
    // turns null and is passed over.
    m_retiredWidgets.append(widget);
}

void PanelChannels::freeRetired()
{
    if (m_retiredIndexes.isEmpty() && m_retiredWidgets.isEmpty())
        return;
    // Both marks must be down at this moment, and then everything retired goes at once. A reader
    // that enters after the test does no harm: it loads the current index, which is never in the
    // retired list.
    if (m_indexReaders.load() != 0 || !m_engineReader.isIdle())
        return; // a reader may still hold one: the next change or tick tries again
    qDeleteAll(m_retiredIndexes);
    m_retiredIndexes.clear();
    for (const QPointer<QObject> &widget : std::as_const(m_retiredWidgets)) {
        // deleteLater leaves the destruction to the event loop, so a widget whose own event
        // handler led here is not destroyed beneath it.
        if (widget)
            widget->deleteLater();
    }
    m_retiredWidgets.clear();
}

void PanelChannels::abandonRetired()
{
    qWarning() << "PanelChannels: a channel reader is still busy as the panel goes; its index"
               << "and" << m_retiredWidgets.size() << "widgets are left unfreed";
    for (const QPointer<QObject> &widget : std::as_const(m_retiredWidgets)) {
        if (widget)
            widget->setParent(nullptr);
    }
    // With the list emptied, no later freeRetired can delete these widgets under the stalled
    // reader.
    m_retiredWidgets.clear();
}

bool PanelChannels::waitForReaders()
{
    // Readers hold the index for one lookup and a few widget calls: microseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // Waits for a moment with no counted reader, whichever index each one holds; a reader that
    // entered after the last publish also prolongs the wait.
    while (m_indexReaders.load() != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            qWarning() << "PanelChannels::waitForReaders: a channel reader is still busy";
            return false;
        }
        std::this_thread::yield();
    }
    if (!m_engineReader.waitUntilIdle()) {
        qWarning() << "PanelChannels::waitForReaders: the engine is still reading";
        return false;
    }
    // This tests the readers again and may put the freeing off if one has just entered. The result
    // is still true, because such a reader holds the current index.
    freeRetired();
    return true;
}

// ---------------------------------------------------------------------------------------
// Channel values

void PanelChannels::setValue(const QString &channel, double value)
{
    // Performance thread.
    const QByteArray key = channel.toUtf8();
    // The array is a named local so that the bytes stay valid for the whole call.
    setEngineValue(key.constData(), value);
}

void PanelChannels::setEngineValue(const char *channel, double value)
{
    // Performance thread.
    ReaderFlag::Scope busy(m_engineReader);
    const ChannelIndex &index = engineIndex();
    const ChannelIndex::Entry *entry = m_engineNames.entry(m_engineNames.lineFor(channel, index));
    if (!entry)
        return;
    // Uses the entry's engineValues, not the values that newValue and showValue use. Nothing is
    // put into newValues: the number comes from the engine and does not go back to it.
    giveValue(index.engineValues(*entry), value);
    if (entry->byUuid)
        qCDebug(lcRealtime) << "Setting channel via UUID" << channel;
}

void PanelChannels::takeWrittenValue(const char *channel, double value)
{
    // Performance thread.
    ReaderFlag::Scope busy(m_engineReader);
    const ChannelIndex &index = engineIndex();
    const ChannelIndex::Entry *entry = index.find(channel);
    if (!entry)
        return;
    giveValue(index.engineValues(*entry), value);
    // A negative pendingSlot means that the entry has no place for a waiting number, so there is
    // none to replace.
    if (entry->pendingSlot >= 0)
        newValues.setWithoutWaiting(*newValues.slotAt(entry->pendingSlot), value);
}

void PanelChannels::takeWrittenText(const char *channel, const QString &text)
{
    // Performance thread.
    ReaderFlag::Scope busy(m_engineReader);
    const ChannelIndex &index = engineIndex();
    const ChannelIndex::Entry *entry = index.find(channel);
    if (!entry)
        return;
    for (const ChannelIndex::Target &target : index.engineTexts(*entry))
        target.widget->setValue(text);
}

void PanelChannels::setValue(const QString &channel, const QString &value)
{
    // Performance thread.
    Read read(this);
    // Counted through Read although this runs on the performance thread; freeRetired honours
    // either mark.
    const ChannelIndex::Entry *entry = read.index()->find(channel);
    if (!entry)
        return;
    for (const ChannelIndex::Target &target : read.index()->engineTexts(*entry))
        target.widget->setValue(value);
}

void PanelChannels::newValue(const QString &name, double value, bool waits)
{
    // A recall does not end the call: the name goes on below like any other, to the widgets that
    // bear it and to the pending numbers.
    if (name == QLatin1String("_SetPreset") || name == QLatin1String("_SetPresetIndex")) {
        // A recall changes widgets and their properties: always on the GUI thread. From
        // another thread it is only noted (no queued call: that allocates); the refresh tick
        // makes the last one noted.
        const bool byIndex = name == QLatin1String("_SetPresetIndex");
        // Clamped to the range of int first, so that the number fits the low 32 bits of
        // m_pendingPreset, negative ones included.
        const int number = clampedInt(value);
        if (QThread::currentThread() == m_ownerThread)
            m_recallPreset(byIndex, number);
        else
            m_pendingPreset.store(PresetPending | (byIndex ? PresetByIndex : 0)
                                  | static_cast<std::uint32_t>(number));
    }
    // Without this an empty name would be looked up and then inserted among the pending numbers.
    if (name.isEmpty())
        return;
    // Only the slot number leaves the block, so that the index is released before the value is
    // stored. It stays usable even if another index is published meanwhile, since slots do not
    // move.
    int slot = -1;
    {
        Read read(this);
        const ChannelIndex *index = read.index();
        const ChannelIndex::Entry *entry = index->find(name);
        // The first slash divides the name: "a/b/c" is property "b/c" on channel "a".
        const qsizetype slash = name.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            if (entry)
                giveValue(index->values(*entry), value);
        } else {
            // "channel/property": a property message to the widgets on the channel, and the
            // whole name as a second channel.
            const QString property = name.mid(slash + 1);
            // With "vol/size" and 5, the widgets on channel "vol" get widgetMessage("size", 5),
            // and below those with "vol/size" as their second channel get setValue2(5).
            if (const ChannelIndex::Entry *owner = index->find(name.left(slash))) {
                for (const ChannelIndex::Target &target : index->channelWidgets(*owner))
                    target.widget->widgetMessage(property, value);
            }
            if (entry) {
                for (const ChannelIndex::Target &target : index->values(*entry)) {
                    if (target.field == ChannelIndex::Field::Value2)
                        target.widget->setValue2(value);
                }
            }
        }
        if (entry)
            slot = entry->pendingSlot;
    }
    // A known slot takes the value either way, and waits decides how. A name without a slot is
    // inserted by name if the value has to wait; otherwise nothing is stored.
    if (slot >= 0 && waits)
        newValues.set(slot, value);
    else if (slot >= 0)
        newValues.setWithoutWaiting(*newValues.slotAt(slot), value);
    else if (waits)
        newValues.insert(name, value);
}

void PanelChannels::showValue(const QString &name, double value)
{
    Read read(this);
    // The name is looked up whole, even with a slash in it, so no property message is sent from
    // here.
    if (const ChannelIndex::Entry *entry = read.index()->find(name))
        giveValue(read.index()->values(*entry), value);
}

bool PanelChannels::giveEngineValue(const char *channel, double value, EngineNameCache::Line &line,
                                    bool waits)
{
    // Performance thread (outvalue), under m_engineReader: a plain name takes no lock and
    // allocates nothing once it has been seen (a name no widget bears gets its pending slot
    // on first use).
    if (!(line.flags & EngineNameCache::PendingAsked)) {
        // Runs once for each line, which then remembers the outcome. An entry already knows
        // whether its name has a slash or recalls a preset; for a name without an entry the bytes
        // are examined here.
        const ChannelIndex::Entry *entry = m_engineNames.entry(line);
        const bool plain = entry ? !entry->hasSlash && !entry->recallsPreset
                                 : channel[0] && !std::strchr(channel, '/')
                                       && std::strcmp(channel, "_SetPreset") != 0
                                       && std::strcmp(channel, "_SetPresetIndex") != 0;
        if (plain)
            line.pending = newValues.slotAt(entry ? entry->pendingSlot
                                                  : newValues.slotFor(QString::fromUtf8(channel)));
        // Set for names that are not plain too: their pending stays null, and later calls go
        // straight to the text path without another examination.
        line.flags |= EngineNameCache::PendingAsked;
        // From the next call on tryNewEngineValue can do the work inline. It handles one plain
        // target or none, so a line with several targets or a non-plain one does not get the flag.
        if (line.pending
            && (line.flags & (EngineNameCache::TargetPlain | EngineNameCache::NoTargets)))
            line.flags |= EngineNameCache::OutInPlace;
    }
    // Returns before any widget is touched, so that the text path does the whole job and no widget
    // takes the value twice.
    if (!line.pending)
        return false;
    const bool second = line.flags & EngineNameCache::TargetSecond;
    // From cheapest to dearest: one plain widget, one widget that needs its setters, then the
    // entry's whole list. A name without an entry skips all three and only its slot is written.
    if (line.flags & EngineNameCache::TargetPlain) {
        line.onlyTarget->setEngineValue(value, second);
    } else if (line.onlyTarget) {
        if (second)
            line.onlyTarget->setValue2(value);
        else
            line.onlyTarget->setValue(value);
    } else if (const ChannelIndex::Entry *entry = m_engineNames.entry(line)) {
        giveValue(engineIndex().values(*entry), value);
    }
    if (waits)
        newValues.setFromTaker(*line.pending, value);
    else
        newValues.setWithoutWaiting(*line.pending, value);
    return true;
}

void PanelChannels::newEngineValueBeyondPlace(const char *channel, double value, bool waits)
{
    // Performance thread (outvalue).
    {
        // The block lowers the flag before the text path starts, which allocates and enters the
        // index again through a Read of its own.
        ReaderFlag::Scope busy(m_engineReader);
        EngineNameCache::Line &line = m_engineNames.lineFor(channel, engineIndex());
        if (giveEngineValue(channel, value, line, waits))
            return;
    }
    newEngineValueAsText(channel, value, waits);
}

double PanelChannels::valueForChannelBeyondPlace(const char *channel, double defaultValue)
{
    // Performance thread (invalue).
    ReaderFlag::Scope busy(m_engineReader);
    return readerValue(m_engineNames.lineFor(channel, engineIndex()), defaultValue);
}

void PanelChannels::newEngineValueAsText(const char *channel, double value, bool waits)
{
    // Performance thread (outvalue): the slow path, outside m_engineReader.
    newValue(QString::fromUtf8(channel), value, waits);
}

void PanelChannels::newValue(const QString &name, const QString &text)
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    const QString channel = slash < 0 ? name : name.left(slash);
    // Without a slash property equals channel, which the loop below takes as a plain text;
    // "label/color" gives channel "label" and property "color".
    const QString property = slash < 0 ? name : name.mid(slash + 1);
    if (!channel.isEmpty()) {
        Read read(this);
        if (const ChannelIndex::Entry *entry = read.index()->find(channel)) {
            for (const ChannelIndex::Target &target : read.index()->channelWidgets(*entry)) {
                if (property == channel)
                    target.widget->setValue(text);
                else
                    target.widget->widgetMessage(property, text);
            }
        }
    }
    // The text is stored under the full name, slash included, whether or not a widget bears it,
    // and replaces one still waiting there. The Read has ended by now, so waiting for the mutex
    // does not hold up freeRetired.
    if (!name.isEmpty()) {
        QMutexLocker locker(&stringValuesMutex);
        newStringValues.insert(name, text);
    }
}

double PanelChannels::getValueForChannel(const QString &channel, double defaultValue)
{
    // Any thread.
    Read read(this);
    return readValue(read.index()->find(channel), defaultValue);
}

double PanelChannels::readerValue(const EngineNameCache::Line &line, double defaultValue)
{
    // Performance thread (invalue), under m_engineReader.
    if (!line.reader)
        return defaultValue;
    // A line's reader may stand for the widget's first or second value. Plain widgets answer
    // through engineValue, the others through their getters.
    const bool second = line.flags & EngineNameCache::ReaderSecond;
    if (line.flags & EngineNameCache::ReaderPlain)
        return line.reader->engineValue(second);
    return second ? line.reader->getValue2() : line.reader->getValue();
}

QString PanelChannels::getStringForChannel(const QString &channel)
{
    // Any thread.
    Read read(this);
    return readText(read.index()->find(channel));
}

QString PanelChannels::stringForChannel(const char *channel)
{
    // Performance thread (invalue).
    ReaderFlag::Scope busy(m_engineReader);
    return readText(m_engineNames.entry(m_engineNames.lineFor(channel, engineIndex())));
}

bool PanelChannels::takePendingPreset(bool *byIndex, int *number)
{
    // Taken and cleared in one step, so a recall noted at the same time is either returned now or
    // kept for the next call.
    const std::uint64_t preset = m_pendingPreset.exchange(0);
    // The flag bit tells a recall of preset 0 from no recall at all. On false the outputs stay
    // untouched. By index with number -1, the stored word is 0x3FFFFFFFF, whose low 32 bits turn
    // back into -1.
    if (!(preset & PresetPending))
        return false;
    *byIndex = (preset & PresetByIndex) != 0;
    *number = static_cast<std::int32_t>(static_cast<std::uint32_t>(preset));
    return true;
}
