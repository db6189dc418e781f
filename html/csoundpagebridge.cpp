#include "html/csoundpagebridge.h"

#include "html/htmllogging.h"

#include "base/filereading.h"
#include "engine/channelexchange.h"
#include "engine/csoundargumentcheck.h"
#include "engine/csoundcompat.h"
#include "engine/performancereaper.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The elements of a table read in one piece between two cycles: a page reading a table
// element by element takes it in blocks of this size (32 KB of copying, a few microseconds
// of the performance thread), never a whole sound file of a table.
constexpr int tableBlockSize = 4096;
// The blocks kept for the calls until the next cycle begins.
constexpr std::size_t maxTableBlocks = 8;
// The channels a bridge keeps found; a page polling more finds the others again.
constexpr qsizetype maxChannels = 256;

constexpr int channelDirections = CSOUND_INPUT_CHANNEL | CSOUND_OUTPUT_CHANNEL;

// A control channel's value, read and written whole while the performance may write or read
// it, as Csound's own csoundGetControlChannel and csoundSetControlChannel do.
static_assert(sizeof(MYFLT) == sizeof(std::int64_t), "a control value is 64 bits");

double loadControlValue(const void *data)
{
    const std::int64_t bits =
        __atomic_load_n(static_cast<const std::int64_t *>(data), __ATOMIC_SEQ_CST);
    MYFLT value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void storeControlValue(void *data, double value)
{
    const MYFLT stored = value;
    std::int64_t bits = 0;
    std::memcpy(&bits, &stored, sizeof bits);
    __atomic_store_n(static_cast<std::int64_t *>(data), bits, __ATOMIC_SEQ_CST);
}

} // namespace

CsoundPageBridge::CsoundPageBridge(QObject *parent)
    : QObject(parent)
{}

bool CsoundPageBridge::compileWithInstance(const std::function<void(CSOUND *)> &use)
{
    forgetTables();   // the code may make or free tables at once
    forgetChannels(); // and export a variable as a channel in place of the channel's value
    // An invalue or outvalue of the code's global init, which Csound runs here beside a
    // performance thread, takes the panel's calls for any thread: the engine's compile says
    // so (a page's own instance has no panel).
    return withInstanceCompiling(use);
}

bool CsoundPageBridge::admitCompile()
{
    const auto now = CallBudget::Clock::now();
    if (m_compileBudget.isFull(now))
        m_compileBudgetSaid = false;
    if (m_compileBudget.take(now))
        return true;
    if (!m_compileBudgetSaid) {
        m_compileBudgetSaid = true;
        report(tr("Code the page compiles (compileOrc, evalCode, compileCsd): Csound keeps "
                  "memory for every compile until its instance goes, so a page's compiles reach "
                  "it at most %1 at once and %2 a second after: the calls beyond answer -1\n")
                   .arg(compileBurst)
                   .arg(compilesPerSecond));
    }
    return false;
}

bool CsoundPageBridge::withInstanceCompiling(const std::function<void(CSOUND *)> &use)
{
    return withInstance(use);
}

double CsoundPageBridge::get0dBFS()
{
    return ask<double>(-1.0, [](CSOUND *csound) { return csoundGet0dBFS(csound); });
}

double CsoundPageBridge::getControlChannel(const QString &name)
{
    const QByteArray key = name.toLocal8Bit();
    if (key.isEmpty()) // Csound answers 0 and looks for no channel
        return ask<double>(-1.0, [](CSOUND *) { return 0.0; });
    double value = -1.0;
    withChannel(
        key, CSOUND_CONTROL_CHANNEL | CSOUND_OUTPUT_CHANNEL, [&value](const ChannelEntry &channel) {
            // A channel of another kind, or a name no channel can have, reads 0.
            value =
                channel.data && (channel.type & CSOUND_CHANNEL_TYPE_MASK) == CSOUND_CONTROL_CHANNEL
                    ? loadControlValue(channel.data)
                    : 0.0;
        });
    return value;
}

qlonglong CsoundPageBridge::getCurrentTimeSamples()
{
    return ask<qlonglong>(-1, [](CSOUND *csound) {
        return static_cast<qlonglong>(csoundGetCurrentTimeSamples(csound));
    });
}

QString CsoundPageBridge::getEnv(const QString &name)
{
    const QByteArray key = name.toLocal8Bit();
    return ask<QString>(QString(), [&key](CSOUND *csound) {
        return QString::fromUtf8(csoundGetEnv(csound, key.constData())); // null: empty
    });
}

int CsoundPageBridge::getKsmps()
{
    return ask<int>(-1, [](CSOUND *csound) { return static_cast<int>(csoundGetKsmps(csound)); });
}

int CsoundPageBridge::getNchnls()
{
    return ask<int>(-1, [](CSOUND *csound) { return csoundGetChannels(csound, 0); });
}

int CsoundPageBridge::getNchnlsInput()
{
    return ask<int>(-1, [](CSOUND *csound) { return csoundGetChannels(csound, 1); });
}

QString CsoundPageBridge::getOutputName()
{
    return QString();
}

double CsoundPageBridge::getScoreOffsetSeconds()
{
    return ask<double>(-1.0, [](CSOUND *csound) { return csoundGetScoreOffsetSeconds(csound); });
}

double CsoundPageBridge::getScoreTime()
{
    return ask<double>(-1.0, [](CSOUND *csound) { return csoundGetScoreTime(csound); });
}

int CsoundPageBridge::getSr()
{
    return ask<int>(-1, [](CSOUND *csound) { return static_cast<int>(csoundGetSr(csound)); });
}

QString CsoundPageBridge::getStringChannel(const QString &name)
{
    QByteArray text;
    withChannel(name.toLocal8Bit(), CSOUND_STRING_CHANNEL, [&text](const ChannelEntry &channel) {
        if (channel.data && (channel.type & CSOUND_CHANNEL_TYPE_MASK) == CSOUND_STRING_CHANNEL)
            text = ChannelExchange::copyStringChannel(channel.data, channel.lock);
    });
    return QString::fromUtf8(text);
}

int CsoundPageBridge::getVersion()
{
    return csoundGetVersion();
}

int CsoundPageBridge::isScorePending()
{
    return ask<int>(-1, [](CSOUND *csound) { return csoundIsScorePending(csound); });
}

void CsoundPageBridge::setControlChannel(const QString &name, double value)
{
    withChannel(name.toLocal8Bit(), CSOUND_CONTROL_CHANNEL | CSOUND_INPUT_CHANNEL,
                [value](const ChannelEntry &channel) {
                    // A channel of another kind takes nothing, as with Csound's own call.
                    if (channel.data
                        && (channel.type & CSOUND_CHANNEL_TYPE_MASK) == CSOUND_CONTROL_CHANNEL)
                        storeControlValue(channel.data, value);
                });
}

void CsoundPageBridge::logText(const QString &text, bool shown)
{
    if (!lcHtml().isDebugEnabled() && !lcHtmlConsole().isDebugEnabled()) {
        m_debugLines.clear(); // a line begun now is copied from where the copies start
        return;
    }
    const QByteArray lines = m_debugLines.take(text);
    if (lines.isEmpty())
        return;
    for (const QByteArray &line : lines.chopped(1).split('\n')) {
        if (line.isEmpty())
            continue;
        if (shown)
            qCDebug(lcHtmlConsole).noquote() << QString::fromUtf8(line);
        else
            qCDebug(lcHtml).noquote() << QString::fromUtf8(line);
    }
}

int CsoundPageBridge::setOption(const QString &name)
{
    // A page's flag reaches Csound only once checked: a flag Csound refuses would jump to an
    // exit point nobody has set, and some flags make Csound read, load or run what they name.
    // Every character takes a byte at least: of a longer flag, the part converted is long
    // enough to be refused.
    const QByteArray option = name.left(CsoundArgumentCheck::maxFlagBytes + 1).toLocal8Bit();
    QString reason;
    int result = -1;
    if (CsoundArgumentCheck::accepts(option, &reason)) {
        withInstance([&](CSOUND *csound) {
            // Numbers each within their bounds may together make a buffer Csound cannot
            // count.
            CsoundArgumentCheck::BufferNumbers numbers =
                CsoundArgumentCheck::numbersInForce(csound);
            reason = CsoundArgumentCheck::bufferRefusal(option, &numbers);
            if (reason.isEmpty())
                result = csoundSetOption(csound, option.constData());
        });
    }
    if (!reason.isEmpty())
        report(tr("setOption: the option \"%1\" is refused: %2\n").arg(shownOption(name), reason));
    return result;
}

void CsoundPageBridge::setScoreOffsetSeconds(double value)
{
    withInstance([value](CSOUND *csound) { csoundSetScoreOffsetSeconds(csound, value); });
}

void CsoundPageBridge::setScorePending(bool value)
{
    withInstance([value](CSOUND *csound) { csoundSetScorePending(csound, value ? 1 : 0); });
}

void CsoundPageBridge::setStringChannel(const QString &name, const QString &value)
{
    const QByteArray key = name.toLocal8Bit();
    QByteArray text = value.toLocal8Bit(); // Csound 6 takes it as char *, and copies it
    // Between two cycles: Csound finds (or makes) the channel in its channel table, and
    // grows the channel's text there under the channel's lock, as the orchestra's chnset does.
    quint64 cycle = 0;
    withTables(
        [&key, &text](CSOUND *csound) {
            csoundSetStringChannel(csound, key.constData(), text.data());
        },
        &cycle);
}

double CsoundPageBridge::tableGet(int table_number, int index)
{
    const TableBlock *block = tableBlock(table_number, index);
    if (block && index >= 0 && index < block->length)
        return block->values[static_cast<std::size_t>(index - block->first)];
    qCDebug(lcHtml) << "tableGet"
                    << ":"
                    << "Could not read table " << table_number;
    return -1.0;
}

int CsoundPageBridge::tableLength(int table_number)
{
    const TableBlock *block = tableBlock(table_number, 0);
    return block ? block->length : -1;
}

void CsoundPageBridge::tableSet(int table_number, int index, double value)
{
    // Through Csound's own accessors, after its own bound, where no ftgen or ftfree of the
    // performance can replace the table meanwhile.
    bool found = false;
    quint64 cycle = 0;
    withTables(
        [&](CSOUND *csound) {
            const int length = csoundTableLength(csound, table_number);
            found = length > 0 && index >= 0 && index < length;
            if (found)
                csoundTableSet(csound, table_number, index, value);
        },
        &cycle);
    forgetTables(); // what was read of the tables before is out of date
    if (!found)
        qCDebug(lcHtml) << "tableSet"
                        << ":"
                        << "Could not write to table " << table_number;
}

const CsoundPageBridge::TableBlock *CsoundPageBridge::tableBlock(int table_number, int index)
{
    // A reading answers the calls until the performance has computed one more output buffer:
    // Csound computes the cycles of a buffer one after the other and then waits for the audio
    // device, so a page reading a table element by element waits for a cycle about once a
    // buffer, not once a call, and reads values as old as the sound being computed at most.
    const quint64 current = performanceCycle();
    const auto holds = [current](const TableBlock &block) {
        return current != 0 && current >= block.cycle && current - block.cycle < block.span;
    };
    m_tableBlocks.erase(std::remove_if(m_tableBlocks.begin(), m_tableBlocks.end(),
                                       [&holds](const TableBlock &block) { return !holds(block); }),
                        m_tableBlocks.end());
    for (const TableBlock &block : m_tableBlocks) {
        if (block.table != table_number)
            continue;
        const int end = block.first + static_cast<int>(block.values.size());
        if (index < 0 || index >= block.length || (index >= block.first && index < end))
            return &block;
    }
    TableBlock block;
    block.table = table_number;
    block.values.resize(tableBlockSize); // sized here: the performance thread only copies
    int count = 0;
    const bool read = withTables(
        [&](CSOUND *csound) {
            MYFLT *data = nullptr;
            const int length = csoundGetTable(csound, &data, table_number);
            if (length > 0 && data) {
                block.length = length;
                block.first = std::clamp(index, 0, length - 1) / tableBlockSize * tableBlockSize;
                count = std::min(tableBlockSize, length - block.first);
                std::copy(data + block.first, data + block.first + count, block.values.begin());
            }
            block.span = cyclesPerBuffer(csound);
        },
        &block.cycle);
    if (!read)
        return nullptr;
    block.values.resize(static_cast<std::size_t>(count));
    if (block.cycle == 0) {
        // Read where no cycle runs: the GUI thread may change the tables itself before the
        // next call (a paused run, no performance).
        forgetTables();
        m_directBlock = std::move(block);
        return &m_directBlock;
    }
    if (m_tableBlocks.size() == maxTableBlocks)
        m_tableBlocks.erase(m_tableBlocks.begin());
    m_tableBlocks.push_back(std::move(block));
    return &m_tableBlocks.back();
}

bool CsoundPageBridge::withChannel(const QByteArray &name, int type,
                                   const std::function<void(const ChannelEntry &)> &use)
{
    const int kind = type & CSOUND_CHANNEL_TYPE_MASK;
    const quint64 current = performanceCycle();
    const auto answers = [kind, type, current](const ChannelEntry &channel) {
        if (channel.missingSpan > 0) // a string read's: a control call makes the channel
            return kind == CSOUND_STRING_CHANNEL && current != 0 && current >= channel.missingSince
                   && current - channel.missingSince < channel.missingSpan;
        // A control call needs its direction marked on a control channel, as Csound's
        // lookup marks it; any other finding answers it, and every finding a string read.
        return kind != CSOUND_CONTROL_CHANNEL
               || (channel.type & CSOUND_CHANNEL_TYPE_MASK) != CSOUND_CONTROL_CHANNEL
               || (channel.data && (channel.type & type & channelDirections));
    };
    bool known = false;
    if (!withInstance([&](CSOUND *) {
            if (instanceNumber() != m_channelInstance)
                return; // kept for an instance that has gone or was reset
            const auto it = m_channels.constFind(name);
            if (it != m_channels.constEnd() && answers(*it)) {
                use(*it);
                known = true;
            }
        }))
        return false;
    if (known)
        return true;

    // Performance thread between two cycles (or where no cycle runs): looks up and, for a
    // control call, makes; allocates nothing beyond Csound's own new channel.
    ChannelEntry found;
    bool keep = false;
    quint64 instance = 0;
    quint64 cycle = 0;
    const bool looked = withTables(
        [&](CSOUND *csound) {
            instance = instanceNumber();
            MYFLT *data = nullptr;
            if (kind == CSOUND_STRING_CHANNEL) {
                // Asked with no type first: that names the kind of an existing channel and
                // creates none. A missing one may come at any cycle: it is kept for the
                // calls until one more output buffer is computed, as a table reading is.
                const int existing = csoundGetChannelPtr(csound, &data, name.constData(), 0);
                if (existing <= 0) {
                    keep = cycle != 0;
                    found.missingSince = cycle;
                    found.missingSpan = cyclesPerBuffer(csound);
                    return;
                }
                keep = true;
                found.type = existing;
                if ((existing & CSOUND_CHANNEL_TYPE_MASK) == CSOUND_STRING_CHANNEL
                    && csoundGetChannelPtr(csound, &data, name.constData(), CSOUND_STRING_CHANNEL)
                           == CSOUND_SUCCESS) {
                    found.data = data;
                    found.lock = csoundGetChannelLock(csound, name.constData());
                }
                return;
            }
            // Found or made, as csoundGetControlChannel and csoundSetControlChannel do; a
            // name Csound cannot make a channel of (one not starting with a letter) never
            // becomes one.
            const int result = csoundGetChannelPtr(csound, &data, name.constData(), type);
            keep = true;
            if (result == CSOUND_SUCCESS) {
                found.data = data;
                found.type = type;
            } else if (result > 0) {
                found.type = result; // a channel of another kind
            }
        },
        &cycle);
    if (!looked)
        return false;
    bool served = false;
    withInstance([&](CSOUND *) {
        if (instanceNumber() != instance)
            return; // replaced meanwhile: what was found went with it
        if (keep)
            rememberChannel(name, found, instance);
        use(found);
        served = true;
    });
    return served;
}

quint64 CsoundPageBridge::cyclesPerBuffer(CSOUND *csound)
{
    const long frames = csoundGetOutputBufferSize(csound)
                        / std::max(1L, static_cast<long>(csoundGetNchnls(csound)));
    return static_cast<quint64>(
        std::max(1L, frames / std::max(1L, static_cast<long>(csoundGetKsmps(csound)))));
}

void CsoundPageBridge::rememberChannel(const QByteArray &name, ChannelEntry entry, quint64 instance)
{
    if (instance != m_channelInstance) {
        m_channels.clear();
        m_channelInstance = instance;
    }
    const auto it = m_channels.find(name);
    if (it != m_channels.end()) {
        if (it->data == entry.data)
            entry.type |= it->type; // the directions marked before still are
        *it = entry;
        return;
    }
    if (m_channels.size() >= maxChannels)
        m_channels.erase(m_channels.begin());
    m_channels.insert(name, entry);
}

void CsoundPageBridge::forgetTables()
{
    m_tableBlocks.clear();
}

void CsoundPageBridge::refuse(Refusal kind)
{
    const unsigned bit = 1u << static_cast<unsigned>(kind);
    if (m_refusalsSaid & bit)
        return;
    m_refusalsSaid |= bit;
    switch (kind) {
    case Refusal::NoInstance:
        report(tr("The page's calls reach no Csound while the document does not run: they "
                  "answer -1, or an empty text\n"));
        break;
    case Refusal::NotPlaying:
        report(tr("No performance of the document plays: readScore sends nothing and perform "
                  "answers -1\n"));
        break;
    case Refusal::CycleTimeout:
        report(tr("Table calls, and the first call of a channel: the performance did not "
                  "reach the end of a control cycle within %1 ms (a stop in progress, or a "
                  "cycle that does not end): they answer -1, or an empty text, until it "
                  "does\n")
                   .arg(tableCallTimeout.count()));
        break;
    case Refusal::CompileTimeout:
        report(tr("Code the page compiles (compileOrc, evalCode, compileCsd): the performance "
                  "did not reach the end of a control cycle within %1 ms, so the code is not "
                  "compiled: such calls answer -1 until it does\n")
                   .arg(PerformanceReaper::stopAllowance.count()));
        break;
    case Refusal::CompileEnded:
        report(tr("Code the page compiles (compileOrc, evalCode, compileCsd): Csound ended "
                  "the performance (exitnow or an error) while the code waited for the end of "
                  "a control cycle, so it is not compiled (-1)\n"));
        break;
    }
}

int CsoundPageBridge::compileCsd(const QString &filename)
{
    bool refused = false;
    return compileCsdFile(filename, &refused);
}

int CsoundPageBridge::compileCsdText(const QString &text)
{
    if (!admitCompile())
        return -1;
    return compileCheckedCsd("compileCsdText", text.toLocal8Bit());
}

int CsoundPageBridge::compileCsdFile(const QString &filename, bool *refused)
{
    // Csound would read whatever the name opens, on this thread: a FIFO or /dev/zero blocks
    // it for good. Only a regular file is read, without waiting, and Csound gets its text.
    *refused = false;
    if (!admitCompile())
        return -1; // before the file is read
    QByteArray csd;
    bool opened = false;
    const QString problem = readPageFile(filename, &csd, &opened);
    // A name that opens no file is as a file Csound cannot compile; one that opens something
    // else than a regular file is refused.
    *refused = opened && !problem.isEmpty();
    if (!problem.isEmpty()) {
        report(tr("compileCsd: the file \"%1\" is not compiled: %2\n").arg(filename, problem));
        return -1;
    }
    return compileCheckedCsd("compileCsd", csd);
}

int CsoundPageBridge::compileCheckedCsd(const char *call, const QByteArray &csd)
{
    // The flags of its <CsOptions> pass the check of setOption, one at a time: Csound's
    // option reader would otherwise read more options from a file, load a library or end the
    // program on a flag it refuses.
    // The buffers are counted from the numbers in force in the instance, which the text's
    // flags then change as Csound reads them.
    CsoundArgumentCheck::BufferNumbers numbers; // Csound's own without an instance
    withInstance(
        [&numbers](CSOUND *csound) { numbers = CsoundArgumentCheck::numbersInForce(csound); });
    const CsoundArgumentCheck::CheckedCsd checked =
        CsoundArgumentCheck::checkedCsdText(csd, numbers);
    for (const CsoundArgumentCheck::Refusal &refusal : checked.refused)
        report(tr("%1: the option \"%2\" of <CsOptions> is left out: %3\n")
                   .arg(QLatin1String(call), shownOption(refusal.flag), refusal.reason));
    if (!checked.problem.isEmpty()) {
        report(tr("%1: %2, so nothing is compiled\n").arg(QLatin1String(call), checked.problem));
        return -1;
    }
    int result = -1;
    compileWithInstance([&](CSOUND *csound) {
        result = csoundCompileCSD(csound, checked.text.constData(), 1, 0); // mode 1: CSD text
    });
    return result;
}

bool CsoundPageBridge::refusedForBuffers(const char *call, CSOUND *csound)
{
    const QString reason =
        CsoundArgumentCheck::bufferRefusal(CsoundArgumentCheck::numbersInForce(csound));
    if (reason.isEmpty())
        return false;
    report(tr("%1: Csound is not started: %2\n").arg(QLatin1String(call), reason));
    return true;
}

QString CsoundPageBridge::shownOption(const QString &flag)
{
    constexpr int shownLength = 80; // of a long flag, the start is shown
    return flag.size() > shownLength ? flag.left(shownLength) + QStringLiteral("...") : flag;
}

QString CsoundPageBridge::readPageFile(const QString &filename, QByteArray *contents, bool *opened)
{
    *opened = false;
    if (filename.isEmpty())
        return tr("no file is named");
    const QByteArray path = QFile::encodeName(filename);
    // Opening without waiting: a FIFO with no writer, a device or a terminal would block.
    const int file = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    *opened = true;
    QString problem;
    struct stat status = {};
    if (::fstat(file, &status) != 0) {
        problem = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(status.st_mode)) {
        problem = tr("it is not a regular file (a device, a FIFO, a folder or a socket)");
    } else if (status.st_size > maxCsdBytes) {
        problem = tr("it is larger than %1 MB").arg(maxCsdBytes >> 20);
    } else if (!readFromStart(file, status.st_size, contents)) {
        // (A file grown shorter since gives what it still holds.)
        problem = QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(file);
    return problem;
}

int CsoundPageBridge::compileOrc(const QString &text)
{
    if (!admitCompile())
        return -1;
    const QByteArray orc = text.toLocal8Bit();
    int result = -1;
    compileWithInstance(
        [&](CSOUND *csound) { result = csoundCompileOrc(csound, orc.constData()); });
    return result;
}

double CsoundPageBridge::evalCode(const QString &text)
{
    if (!admitCompile())
        return -1.0;
    const QByteArray code = text.toLocal8Bit();
    double result = -1.0;
    compileWithInstance([&](CSOUND *csound) { result = csoundEvalCode(csound, code.constData()); });
    return result;
}

void CsoundPageBridge::rewindScore()
{
    withInstance([](CSOUND *csound) { csoundRewindScore(csound); });
}

int CsoundPageBridge::setCheckedGlobalEnv(const QString &name, const QString &value)
{
    static const QRegularExpression validName(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    if (!validName.match(name).hasMatch()) {
        // Csound stores any name here, and then fails to set up every instance made later.
        report(tr("setGlobalEnv: \"%1\" is not a name Csound can take for an environment "
                  "variable\n")
                   .arg(name));
        return -1;
    }
    return csoundSetGlobalEnv(name.toLocal8Bit().constData(), value.toLocal8Bit().constData());
}
