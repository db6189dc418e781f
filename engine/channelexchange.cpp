#include "channelexchange.h"

#include "base/mousechannel.h"
#include "base/utf8.h"
#include "engine/csoundcompat.h"
#include "engine/csoundengine.h"
#include "engine/csounduserdata.h"
#include "engine/performancereaper.h"
#include "engine/vectorstate.h"
#include "panel/panelchannels.h"
#include "panel/widgetlayout.h"
#include "widgets/vornwidget.h"

#include <QByteArray>
#include <QDebug>
#include <QMutexLocker>
#include <QSet>
#include <QStringEncoder>

#include <csound_standard_types.h>
#include <csound_type_system.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcEngineRealtime, "tonelith.engine.realtime", QtInfoMsg)

namespace {

// The kind of a channel as Csound 6 hands it to the channel callbacks (a CS_TYPE record):
// 's' for a string, 'k' for a control value, 0 for anything else. Allocates nothing: the
// callbacks run on the performance thread every cycle.
inline char channelKind(const void *channelType)
{
    if (channelType == &CS_VAR_TYPE_K)
        return 'k'; // what invalue and outvalue hand over for a number: no record is read
    const auto *type = static_cast<const CS_TYPE *>(channelType);
    if (!type || !type->varTypeName || !type->varTypeName[0] || type->varTypeName[1])
        return 0;
    switch (type->varTypeName[0]) {
    case 'k':
    case 'K':
        return 'k';
    case 's':
    case 'S':
        return 's';
    default:
        return 0;
    }
}

// Csound 6's string value record (STRINGDAT of its core header, which hosts may not
// include): the text and the size of its allocation.
struct ChannelString
{
    char *data;
    int size;
};

// The size of the string that Csound 6's invalue gives its output variable at init time; the
// buffer handed to the input channel callback is never smaller.
constexpr int invalueStringSize = 256;

// The thread-local variables below are read in place (the initial-exec model: the program
// and the libraries it loads at start), not through a call that finds them, so that the
// channel callbacks' common case calls nothing.
#define TONELITH_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))

// Set while this thread compiles code into a running instance (CompileIntoRun).
TONELITH_THREAD_LOCAL bool t_compilingIntoRun = false;

// The instance whose control cycles this thread runs, and its run record: set by
// performCycle before every cycle, so that the channel callbacks of that cycle find the run
// record without asking Csound. A CompileIntoRun scope clears it.
TONELITH_THREAD_LOCAL CSOUND *t_cycleCsound = nullptr;
TONELITH_THREAD_LOCAL CsoundUserData *t_cycleData = nullptr;
// Set by performCycle for good: the thread is a performance thread (what a crash report says).
TONELITH_THREAD_LOCAL bool t_performanceThread = false;

// The output string buffer is never smaller than this.
constexpr int minimumStringBuffer = 2048;

// Room for a channel name in the local 8-bit encoding on the performance thread's stack.
constexpr qsizetype channelKeyCapacity = 512;

// Bytes that the local 8-bit form of text may take, with its terminating zero.
qsizetype local8BitSpace(QStringView text)
{
    return QStringEncoder(QStringConverter::System).requiredSpace(text.size()) + 1;
}

// Writes the local 8-bit form of text, terminated, into buffer without allocating; false
// (and nothing written) when the buffer could be too small.
bool encodeLocal8Bit(QStringView text, char *buffer, qsizetype capacity)
{
    QStringEncoder encoder(QStringConverter::System);
    if (encoder.requiredSpace(text.size()) + 1 > capacity)
        return false;
    *encoder.appendToBuffer(buffer, text) = '\0';
    return true;
}

// A channel name in the local 8-bit encoding: in key (any name up to 170 characters), or
// else in spill, which then allocates.
const char *channelKey(const QString &name, char (&key)[channelKeyCapacity], QByteArray &spill)
{
    if (encodeLocal8Bit(name, key, channelKeyCapacity))
        return key;
    spill = name.toLocal8Bit();
    return spill.constData();
}

// Performance thread: asks the dispatcher for a string buffer of at least size bytes.
void requestStringBuffer(CsoundUserData *ud, qsizetype size)
{
    // Performance thread: asks for at least size bytes; a larger request made meanwhile holds.
    const int wanted = static_cast<int>(std::min<qsizetype>(size, INT_MAX / 2));
    int current = ud->stringBufferWanted.load();
    while (current < wanted && !ud->stringBufferWanted.compare_exchange_weak(current, wanted)) {
    }
}

// Performance thread: a string channel's text into buffer (terminated), copied under the
// channel's own lock and bounded by both the channel's allocation and the buffer: another host
// thread may set the channel meanwhile. Its length, or -1 when it does not fit: the dispatcher
// is asked to grow the buffer, and the channel is read again once it has.
int copyChannelText(CsoundUserData *ud, const void *record, int *lock, char *buffer, int capacity)
{
    const auto *channel = static_cast<const ChannelString *>(record);
    if (lock)
        csoundSpinLock(lock);
    int length = 0;
    bool fits = true;
    if (channel->data && channel->size > 0) {
        length = static_cast<int>(strnlen(channel->data, static_cast<size_t>(channel->size)));
        fits = length < capacity;
        if (fits)
            std::memcpy(buffer, channel->data, static_cast<size_t>(length));
    }
    if (lock)
        csoundSpinUnLock(lock);
    if (!fits) {
        requestStringBuffer(ud, length + 1);
        return -1;
    }
    buffer[length] = '\0';
    return length;
}

// A channel that Csound has, found without making it (a type of 0 makes none): its kind,
// whether the orchestra marked it as written (an output channel), and its data. Its record and
// lock hold until the instance is reset. Performance thread between two cycles, or the GUI
// thread before the performance thread exists.
bool findChannel(CSOUND *csound, const char *key, WatchedChannels::Found *found)
{
    MYFLT *record = nullptr;
    const int type = csoundGetChannelPtr(csound, &record, key, 0);
    if (type <= 0)
        return false; // not made yet
    const int kind = type & CSOUND_CHANNEL_TYPE_MASK;
    found->written = (type & CSOUND_OUTPUT_CHANNEL) != 0;
    found->kind = WatchedChannels::Kind::Other;
    if (kind != CSOUND_CONTROL_CHANNEL && kind != CSOUND_STRING_CHANNEL)
        return true; // an audio channel: found, and never read
    // Of the kind it has: found as it is, and left as it is.
    if (csoundGetChannelPtr(csound, &record, key, kind) != CSOUND_SUCCESS || !record)
        return false;
    found->record = record;
    if (kind == CSOUND_STRING_CHANNEL) {
        found->kind = WatchedChannels::Kind::Text;
        found->lock = csoundGetChannelLock(csound, key);
    } else {
        found->kind = WatchedChannels::Kind::Number;
    }
    return true;
}

// What the watch of the panel's channels asks of Csound and of the panel: performance
// thread, once a cycle, with the panel held (panelMutex). The texts are copied into the string
// buffer, which the dispatcher may be growing: its lock is only tried, and a text waits its
// next turn when it is busy.
struct WatchHooks
{
    CsoundUserData *ud;
    CSOUND *csound;
    PanelChannels &channels;
    std::unique_lock<std::mutex> bufferLock;

    bool find(const QByteArray &key, WatchedChannels::Found *found)
    {
        return findChannel(csound, key.constData(), found);
    }
    bool readText(const WatchedChannels::Found &channel, const char **bytes, int *length)
    {
        if (!bufferLock.owns_lock() && !bufferLock.try_lock())
            return false;
        char *buffer = ud->stringBuffer.data();
        *length = copyChannelText(ud, channel.record, channel.lock, buffer,
                                  static_cast<int>(ud->stringBuffer.size()));
        *bytes = buffer;
        return *length >= 0;
    }
    void showNumber(const QByteArray &key, double value)
    {
        channels.takeWrittenValue(key.constData(), value);
    }
    void showText(const QByteArray &key, const char *bytes, int length)
    {
        // The text leaves the buffer before its widgets take it: the buffer's lock is a leaf.
        const QString text = QString::fromUtf8(bytes, length);
        bufferLock.unlock();
        channels.takeWrittenText(key.constData(), text);
    }
};

// invalue's text: value is invalue's own string (invalueStringSize bytes); the copy fits
// both it and the channel, and a cut never splits a character. Only the characters that can
// fit are encoded, on the stack.
void giveInvalueText(CSOUND *csound, const char *channelName, void *value, const QString &text)
{
    const int size = std::min(csoundGetChannelDatasize(csound, channelName), invalueStringSize);
    char encoded[invalueStringSize * 4 + 16];
    const QStringView head = QStringView(text).left(std::max(size, 0));
    const int encodedLength =
        encodeLocal8Bit(head, encoded, sizeof encoded) ? int(std::strlen(encoded)) : 0;
    char *target = static_cast<char *>(value);
    int length = 0; // size - 1 bytes at most, ended on a whole character
    if (size > 0)
        length = encodedLength < size
                     ? encodedLength
                     : static_cast<int>(wholeUtf8Length(encoded, static_cast<size_t>(size - 1)));
    std::memcpy(target, encoded, static_cast<size_t>(length));
    target[length] = '\0';
}

bool isMouseChannel(const char *channelName)
{
    return channelName[0] == '_' && std::strncmp(channelName, "_Mouse", 6) == 0;
}

// Matched in place: a mouse channel builds no text. Any other name after "_Mouse" leaves the
// variable as it is.
void giveMouseValue(const CsoundUserData *ud, const char *channelName, void *value)
{
    const int index = mouseChannelIndex(channelName);
    if (index >= 0)
        *static_cast<MYFLT *>(value) = ud->mouseValues[index];
}

// The channel callbacks on a thread that compiles code into the running instance: through
// the panel's calls for any thread, which may take locks and build strings.
void exchangeWhileCompiling(CSOUND *csound, CsoundUserData *ud, const char *channelName,
                            void *value, const void *channelType, bool input)
{
    PanelChannels *channels = ud->callbackChannels.load(std::memory_order_acquire);
    if (!channels)
        return;
    const char kind = channelKind(channelType);
    const QString name = QString::fromUtf8(channelName);
    if (input && kind == 's') {
        giveInvalueText(csound, channelName, value, channels->getStringForChannel(name));
    } else if (input && kind == 'k') {
        if (isMouseChannel(channelName))
            giveMouseValue(ud, channelName, value);
        else
            *static_cast<MYFLT *>(value) = channels->getValueForChannel(name);
    } else if (kind == 's') {
        ud->csEngine->passOutString(name, QString::fromUtf8(static_cast<const char *>(value)));
    } else if (kind == 'k') {
        channels->newValue(name, *static_cast<MYFLT *>(value), !outvalueWritesItsChannel);
    }
}

// readWidgetValues for a slot whose Csound channel is not known for this run yet: finds it
// (a control input channel, made if need be), keeps it in cache and sets it to value.
Q_NEVER_INLINE void setChannelFirstTime(CSOUND *csound, std::uint64_t run, double value,
                                        PendingNumbers::EngineCache &cache, const QByteArray &name,
                                        WatchedChannels &watched)
{
    MYFLT *pointer = nullptr;
    if (csoundGetChannelPtr(csound, &pointer, name.constData(),
                            CSOUND_CONTROL_CHANNEL | CSOUND_INPUT_CHANNEL)
        != CSOUND_SUCCESS)
        return; // not a control channel: the value is dropped, as ever
    cache.channel = pointer;
    cache.run = run;
    cache.watched = watched.numberOf(name.constData(), name.size());
    *pointer = value;
    watched.know(cache.watched, value);
}

// The channel callbacks beyond their common case: a text, a mouse channel, another thread,
// another kind, a name the panel does not serve in place.
Q_NEVER_INLINE void otherChannelValue(CSOUND *csound, const char *channelName, void *value,
                                      const void *channelType, bool input)
{
    auto *ud = static_cast<CsoundUserData *>(csoundGetHostData(csound));
    if (!ud || !channelName || csound != ud->csound.load(std::memory_order_relaxed))
        return; // not the current instance: a run given up by stopCsound
    if (t_compilingIntoRun) {
        exchangeWhileCompiling(csound, ud, channelName, value, channelType, input);
        return;
    }
    const char *callback = input ? "inputValueCallback" : "outputValueCallback";
    ChannelExchange::checkPerformanceThread(ud, callback);
    ReaderFlag::Scope busy(ud->callbackReader);
    PanelChannels *channels = ud->callbackChannels.load(std::memory_order_acquire);
    if (!channels)
        return; // no panel: invalue keeps its last value
    const char kind = channelKind(channelType);
    if (input && kind == 's') {
        giveInvalueText(csound, channelName, value, channels->stringForChannel(channelName));
    } else if (input && kind == 'k') {
        if (isMouseChannel(channelName))
            giveMouseValue(ud, channelName, value);
        else
            *static_cast<MYFLT *>(value) = channels->valueForChannel(channelName, 0.0);
    } else if (kind == 's') {
        ud->csEngine->passOutString(QString::fromUtf8(channelName),
                                    QString::fromUtf8(static_cast<const char *>(value)));
    } else if (kind == 'k') {
        channels->newEngineValue(channelName, *static_cast<MYFLT *>(value),
                                 !outvalueWritesItsChannel);
    } else {
        qCDebug(lcEngineRealtime).nospace() << callback << ": Unsupported type";
    }
}

// The channel callbacks' common case, a number on the thread that runs csound's current
// cycles (t_cycleCsound, t_cycleData) for a name the panel serves in place: calls nothing,
// or hands the call on whole to otherChannelValue.
template <bool Input>
Q_ALWAYS_INLINE void placeValue(CSOUND *csound, const char *channelName, void *value)
{
    CsoundUserData *ud = t_cycleData;
    if (ud->csound.load(std::memory_order_relaxed) != csound)
        return; // not the current instance: a run given up by stopCsound
    ChannelExchange::checkPerformanceThread(ud,
                                            Input ? "inputValueCallback" : "outputValueCallback");
    ud->callbackReader.enter();
    PanelChannels *channels = ud->callbackChannels.load(std::memory_order_acquire);
    bool done = !channels; // no panel: nothing to do (invalue keeps its last value)
    auto *number = static_cast<MYFLT *>(value);
    if constexpr (Input)
        done = done || channels->tryValueForChannel(channelName, number, 0.0);
    else
        done = done || channels->tryNewEngineValue<!outvalueWritesItsChannel>(channelName, *number);
    ud->callbackReader.leave();
    if (!done)
        otherChannelValue(csound, channelName, value, &CS_VAR_TYPE_K, Input);
}

} // namespace

void CsoundUserData::setPanel(WidgetLayout *panel)
{
    wl = panel;
    PanelChannels *channels = panel ? &panel->channels() : nullptr;
    PanelChannels *replaced = callbackChannels.exchange(channels);
    if (!replaced || replaced == channels)
        return;
    // A callback takes no lock and is out within microseconds: one still inside after the
    // stop's allowance has stalled (a thread without a processor, a debugger), and may go on
    // with the replaced channels at any time.
    if (!callbackReader.waitUntilIdle(PerformanceReaper::stopAllowance)) {
        qWarning() << "CsoundUserData::setPanel: a channel callback still uses the old panel;"
                   << "its channels are left unfreed";
        replaced->holdForStalledReader();
    }
}

namespace ChannelExchange {

CompileIntoRun::CompileIntoRun()
    : m_outer(t_compilingIntoRun)
{
    t_compilingIntoRun = true;
    // This thread's callbacks go the thread-safe way until its next cycle, if it runs any.
    t_cycleCsound = nullptr;
}

CompileIntoRun::~CompileIntoRun()
{
    t_compilingIntoRun = m_outer;
}

void performCycle(CsoundUserData *ud)
{
    // Performance thread, before every control cycle. Never waits for perfMutex.
    CSOUND *csound = ud->csound;
    t_cycleCsound = csound;
    t_cycleData = ud;
    t_performanceThread = true;
    if (!csound)
        return; // a thread given up by stopCsound, running out its last cycle
    notePerformanceThread(ud);
    ud->betweenCycles.serve(); // one atomic load while no call waits
    ud->pauseHold.pass();      // a paused run waits here, between two cycles
    // Csound's opcodes run at full speed only with the upper vector state clear; the thread
    // inherits it from the GUI thread, and a host lookup may have dirtied it since.
    clearUpperVectorState();
    const int flags = ud->flags;
    // Csound's output buffer still holds the previous cycle's samples here.
    const double *spout = csoundGetSpout(csound);
    const long count = ud->numChnls * ud->ksmps;
    const double scale = ud->zerodBFS != 0.0 ? 1.0 / ud->zerodBFS : 1.0;
    if (!(flags & PerfFlag::noBuffer))
        ud->audioOutputBuffer.writeScaled(spout, count, scale);
    ud->csEngine->recordCycle(spout, count, scale);
    if (ud->enableWidgets) {
        // Only tried: a panel going away holds it while it detaches, and the exchange waits
        // for the next cycle (and then finds no panel). Code evaluated into the run, whose
        // init finds and makes channels in the table the exchange reads and grows too, never
        // compiles meanwhile: only while this thread waits between two cycles, before this
        // callback (PerformanceThread::takeTurn) or in the pause's hold above.
        std::unique_lock<std::mutex> panelLock(ud->panelMutex, std::try_to_lock);
        if (panelLock.owns_lock() && ud->wl) {
            // The panel's values first: what the panel wrote is then known to the watch, which
            // so finds in a channel only what someone else wrote there, and a value the user
            // gave a widget before this cycle is never undone by the older one it replaces.
            readWidgetValues(ud);
            writeWidgetValues(ud);
        }
    }
    if (!(flags & PerfFlag::noEvents))
        ud->csEngine->processEventQueue();
}

void writeWidgetValues(CsoundUserData *ud)
{
    checkPerformanceThread(ud, "writeWidgetValues");
    // Performance thread: what the watch finds written in the panel's channels goes to their
    // widgets. Its work is bounded by the cycle's length, whatever the number of widgets.
    WatchHooks hooks{ud, ud->csound, ud->wl->channels(),
                     std::unique_lock<std::mutex>(ud->stringBufferMutex, std::defer_lock)};
    ud->watchedChannels.poll(static_cast<std::uint32_t>(std::max<long>(ud->ksmps, 1)), hooks);
}

void readWidgetValues(CsoundUserData *ud)
{
    checkPerformanceThread(ud, "readWidgetValues");
    // Performance thread: the panel's stores are only tried, and busy values wait a cycle.
    // Nothing is allocated or freed here: names and texts are encoded into buffers that exist
    // before the run, and a sent store goes to the dispatcher to be freed.
    CSOUND *csound = ud->csound;
    PanelChannels &channels = ud->wl->channels();
    char key[channelKeyCapacity];
    QByteArray spill; // only for a name too long for key
    if (channels.valuesMutex.tryLock()) {
        // Only the slots set since the last cycle; each keeps the Csound channel it found
        // for this run, so a steady stream of values costs one store each.
        const std::uint64_t run = ud->channelRun;
        WatchedChannels &watched = ud->watchedChannels;
        channels.newValues.takeAll([csound, run, &watched](double value,
                                                           PendingNumbers::EngineCache &cache,
                                                           const auto &name) {
            // A slot's run is set only with its channel. What is written here the watch
            // knows, so that it never hands it back as the orchestra's.
            if (cache.run == run) {
                *static_cast<MYFLT *>(cache.channel) = value;
                watched.know(cache.watched, value);
            } else {
                setChannelFirstTime(csound, run, value, cache, name(), watched);
            }
        });
        channels.valuesMutex.unlock();
    }
    if (!channels.stringValuesMutex.tryLock())
        return;
    if (!channels.newStringValues.isEmpty()) {
        // The texts are encoded into the string buffer, which the dispatcher may be growing.
        std::unique_lock<std::mutex> bufferLock(ud->stringBufferMutex, std::try_to_lock);
        if (bufferLock.owns_lock()) {
            char *buffer = ud->stringBuffer.data();
            const qsizetype capacity = static_cast<qsizetype>(ud->stringBuffer.size());
            qsizetype needed = 0;
            for (const QString &text : std::as_const(channels.newStringValues))
                needed = std::max(needed, local8BitSpace(text));
            if (needed > capacity) {
                // The texts wait (whole) until the dispatcher has grown the buffer.
                requestStringBuffer(ud, needed);
            } else {
                WatchedChannels &watched = ud->watchedChannels;
                for (auto it = channels.newStringValues.constBegin();
                     it != channels.newStringValues.constEnd(); ++it) {
                    encodeLocal8Bit(it.value(), buffer, capacity);
                    const char *name = channelKey(it.key(), key, spill);
                    csoundSetStringChannel(csound, name, buffer);
                    watched.knowText(watched.numberOf(name, qsizetype(std::strlen(name))), buffer,
                                     qsizetype(std::strlen(buffer)));
                }
                if (!ud->retiredStringValues.retire(channels.newStringValues))
                    channels.newStringValues.clear();
            }
        }
    }
    channels.stringValuesMutex.unlock();
}

void setupChannels(CsoundUserData *ud)
{
    CSOUND *csound = ud->csound;
    WidgetLayout *wl = ud->wl;
    clearChannelLists(ud);
    if (!csound || !wl)
        return;
    int stringSize = minimumStringBuffer;
    csoundSetInputChannelCallback(csound, &inputValueCallback);
    csoundSetOutputChannelCallback(csound, &outputValueCallback);
    controlChannelInfo_t *list = nullptr;
    const int count = csoundListChannels(csound, &list);
    const QList<VornWidget *> widgets = wl->getWidgets();
    WatchedChannels &watched = ud->watchedChannels;
    QSet<QString> declared;
    for (int i = 0; i < count && list; ++i) {
        const QString name = QString::fromLocal8Bit(list[i].name);
        declared.insert(name);
        MYFLT *pointer = nullptr;
        const int type = csoundGetChannelPtr(csound, &pointer, list[i].name, 0);
        const int kind = type & CSOUND_CHANNEL_TYPE_MASK;
        if (kind == CSOUND_AUDIO_CHANNEL)
            continue;
        if (type & CSOUND_INPUT_CHANNEL) {
            if (kind == CSOUND_STRING_CHANNEL) {
                QMutexLocker locker(&wl->channels().stringValuesMutex);
                for (VornWidget *widget : widgets) {
                    if (widget->getChannelName() == name)
                        wl->channels().newStringValues.insert(name, widget->getStringValue());
                }
            } else if (kind == CSOUND_CONTROL_CHANNEL) {
                QMutexLocker locker(&wl->channels().valuesMutex);
                for (VornWidget *widget : widgets) {
                    if (widget->getChannelName() == name)
                        wl->channels().newValues.insert(name, widget->getValue());
                    if (widget->getChannel2Name() == name)
                        wl->channels().newValues.insert(name, widget->getValue2());
                }
            }
        }
        if (!(type & CSOUND_OUTPUT_CHANNEL))
            continue;
        // A channel the orchestra writes: watched, known to hold what its widgets show (the
        // last of them in the panel's order), so that they take at once what it holds else.
        WatchedChannels::Found found;
        if (!findChannel(csound, list[i].name, &found))
            continue;
        const int number = watched.watch(QByteArray(list[i].name));
        watched.setFound(number, found);
        if (kind == CSOUND_STRING_CHANNEL) {
            stringSize = std::max(stringSize, csoundGetChannelDatasize(csound, list[i].name));
            QByteArray shown;
            for (VornWidget *widget : widgets) {
                if (widget->getChannelName() == name)
                    shown = widget->getStringValue().toLocal8Bit();
            }
            watched.knowText(number, shown.constData(), shown.size());
        } else if (kind == CSOUND_CONTROL_CHANNEL) {
            double shown = 0.0;
            for (VornWidget *widget : widgets) {
                if (widget->getChannelName() == name)
                    shown = widget->getValue();
                else if (widget->getChannel2Name() == name)
                    shown = widget->getValue2();
            }
            watched.know(number, shown);
        }
    }
    if (list)
        csoundDeleteChannelList(csound, list);
    // A control widget's channel that the orchestra does not declare is made now with the
    // widget's value, so that a chnget reads that value from its first cycle on (it would
    // read 0 from the channel it makes itself until the first exchange).
    for (VornWidget *widget : widgets) {
        if (!widget->acceptsMidi())
            continue; // not a number control: its channel may be a string
        const std::pair<QString, double> channels[] = {
            {widget->getChannelName(), widget->getValue()},
            {widget->getChannel2Name(), widget->getValue2()}};
        for (const auto &[name, value] : channels) {
            if (name.isEmpty() || name.startsWith(QLatin1Char('_')) || declared.contains(name))
                continue;
            declared.insert(name);
            const QByteArray key = name.toLocal8Bit();
            MYFLT *pointer = nullptr;
            if (csoundGetChannelPtr(csound, &pointer, key.constData(),
                                    CSOUND_CONTROL_CHANNEL | CSOUND_INPUT_CHANNEL)
                    == CSOUND_SUCCESS
                && pointer)
                csoundSetControlChannel(csound, key.constData(), value);
        }
    }
    // Every other channel of the widgets is watched too. Those that exist now were only read
    // so far, or made above: they hold what they hold. The others are made by none but the
    // orchestra (its first write gives each the type it writes, so a display shows a chnset
    // as it shows an outvalue), and the performance thread looks for them until then.
    for (VornWidget *widget : widgets) {
        for (const QString &name : {widget->getChannelName(), widget->getChannel2Name()}) {
            if (name.isEmpty() || name.startsWith(QLatin1Char('_')))
                continue;
            const QByteArray key = name.toLocal8Bit();
            if (watched.numberOf(key.constData(), key.size()) >= 0)
                continue;
            const int number = watched.watch(key);
            WatchedChannels::Found found;
            if (!findChannel(csound, key.constData(), &found))
                continue;
            watched.setFound(number, found);
            if (found.kind == WatchedChannels::Kind::Number) {
                watched.know(number, *static_cast<const MYFLT *>(found.record));
            } else if (found.kind == WatchedChannels::Kind::Text) {
                stringSize =
                    std::max(stringSize, csoundGetChannelDatasize(csound, key.constData()));
                const QByteArray text = copyStringChannel(found.record, found.lock);
                watched.knowText(number, text.constData(), text.size());
            }
        }
    }
    {
        // The performance thread does not exist yet; the lock keeps the rule simple.
        std::lock_guard<std::mutex> bufferLock(ud->stringBufferMutex);
        ud->stringBuffer.assign(static_cast<size_t>(stringSize), '\0');
    }
    for (VornWidget *widget : widgets) {
        const QString name = widget->getChannelName();
        if (!name.startsWith(QLatin1String("_Browse")))
            continue;
        const QByteArray key = name.toLocal8Bit();
        MYFLT *pointer = nullptr;
        csoundGetChannelPtr(csound, &pointer, key.constData(),
                            CSOUND_STRING_CHANNEL | CSOUND_INPUT_CHANNEL | CSOUND_OUTPUT_CHANNEL);
        // Set now as well, so that the chosen file is there before the first cycle even if
        // the panel holds its store then; the first cycle sends it again.
        QByteArray text = widget->getStringValue().toLocal8Bit();
        csoundSetStringChannel(csound, key.constData(), text.data());
        QMutexLocker locker(&wl->channels().stringValuesMutex);
        wl->channels().newStringValues.insert(name, widget->getStringValue());
    }
}

void clearChannelLists(CsoundUserData *ud)
{
    ud->watchedChannels.clear();
    ud->stringBufferWanted = 0;
    // A new instance: channel pointers kept for an earlier one are no longer used. Numbered
    // across engines, so that a slot never takes another engine's instance for its own.
    static std::atomic<std::uint64_t> runs{0};
    ud->channelRun = ++runs;
}

QByteArray copyStringChannel(const void *record, int *lock)
{
    const auto *channel = static_cast<const ChannelString *>(record);
    // Nothing allocates under the channel's spin lock, which the performance thread may wait
    // for: the buffer is sized from the allocation's size first, and the copy is made again
    // should the channel have grown meanwhile.
    QByteArray text;
    for (;;) {
        if (lock)
            csoundSpinLock(lock);
        const int size = channel->data ? channel->size : 0;
        const bool fits = size <= text.size();
        size_t length = 0;
        if (fits && size > 0) {
            length = strnlen(channel->data, static_cast<size_t>(size));
            std::memcpy(text.data(), channel->data, length);
        }
        if (lock)
            csoundSpinUnLock(lock);
        if (fits) {
            text.truncate(static_cast<qsizetype>(length));
            return text;
        }
        text.resize(size);
    }
}

void serve(CsoundUserData *ud)
{
    // Dispatcher thread: frees the panel stores that the performance thread has sent.
    ud->retiredStringValues.release();
    // A text outgrew the string buffer.
    const int wanted = ud->stringBufferWanted.load();
    if (wanted <= 0)
        return;
    std::lock_guard<std::mutex> bufferLock(ud->stringBufferMutex);
    if (wanted > static_cast<int>(ud->stringBuffer.size())) {
        // Doubled past the request, so that a text that keeps growing is not read late
        // every time.
        ud->stringBuffer.assign(static_cast<size_t>(wanted) * 2, '\0');
    }
    // A larger request made meanwhile stays for the next pass.
    int served = wanted;
    ud->stringBufferWanted.compare_exchange_strong(served, 0);
}

void outputValueCallback(CSOUND *csound, const char *channelName, void *value,
                         const void *channelType)
{
    // Performance thread (outvalue), hundreds of times a cycle: no lock, no string for a
    // number. The common case, a number on the thread that runs this instance's cycles, is
    // placeValue's; any other goes to otherChannelValue.
    if (csound == t_cycleCsound && channelType == &CS_VAR_TYPE_K && channelName)
        placeValue<false>(csound, channelName, value);
    else
        otherChannelValue(csound, channelName, value, channelType, false);
}

void inputValueCallback(CSOUND *csound, const char *channelName, void *value,
                        const void *channelType)
{
    // Performance thread (invalue): as outputValueCallback.
    if (csound == t_cycleCsound && channelType == &CS_VAR_TYPE_K && channelName
        && !isMouseChannel(channelName))
        placeValue<true>(csound, channelName, value);
    else
        otherChannelValue(csound, channelName, value, channelType, true);
}

void notePerformanceThread(CsoundUserData *ud)
{
#ifndef NDEBUG
    std::thread::id none;
    ud->performanceThread.compare_exchange_strong(none, std::this_thread::get_id());
#else
    Q_UNUSED(ud);
#endif
}

void forgetPerformanceThread(CsoundUserData *ud)
{
#ifndef NDEBUG
    ud->performanceThread = std::thread::id();
#else
    Q_UNUSED(ud);
#endif
}

bool isPerformanceThread()
{
    return t_performanceThread;
}

#ifndef NDEBUG
void checkPerformanceThread(const CsoundUserData *ud, const char *where)
{
    const std::thread::id recorded = ud->performanceThread.load();
    if (recorded != std::thread::id() && recorded != std::this_thread::get_id())
        qFatal("%s: called off Csound's performance thread", where);
}
#endif

} // namespace ChannelExchange
