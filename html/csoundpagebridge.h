#pragma once

#include "base/boundedlines.h"
#include "base/callbudget.h"
#include "engine/csoundargumentcheck.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

struct CSOUND_;

/// What an HTML page's "csound" object offers under either bridge: the queries and settings
/// that both make the same way on a Csound instance, and the compile calls. Every public
/// slot can be called by a page through the web channel, by name; none takes or returns a
/// native pointer. Without an instance each call gives its missing-instance answer (-1,
/// -1.0, the empty text, or nothing). GUI thread.
class CsoundPageBridge : public QObject
{
    Q_OBJECT
public:
    explicit CsoundPageBridge(QObject *parent = nullptr);

    /// Csound 6.18 keeps about 200 KB of every compile (its parser's buffers among it) until
    /// the instance goes: a page's compiles (compileOrc, evalCode, compileCsd, compileCsdText,
    /// PlayCsd) reach Csound at most this many at once, then this many a second; the calls
    /// beyond are refused with -1, said once, so that a page calling faster than that grows
    /// the program by the budget, not by its calls. The page's bootstrap script sends at most
    /// as many on their way at once (htmlBootstrapScript).
    static constexpr int compileBurst = 128;
    static constexpr int compilesPerSecond = 8;

public slots:
    double get0dBFS();
    double getControlChannel(const QString &name);
    qlonglong getCurrentTimeSamples();
    QString getEnv(const QString &name);
    int getKsmps();
    int getNchnls();
    int getNchnlsInput();
    QString getOutputName();
    double getScoreOffsetSeconds();
    double getScoreTime();
    int getSr();
    /// The channel's whole text, however long; empty for a name that is no string channel.
    QString getStringChannel(const QString &name);
    /// The library's version; needs no instance.
    int getVersion();
    int isScorePending();
    void setControlChannel(const QString &name, double value);
    /// Csound's answer for a flag it takes; -1 and a console line saying why for a flag
    /// Csound refuses or a page may not set (one that makes Csound read, load or run what it
    /// names), and for one that would make an audio buffer larger than Csound can count with
    /// the numbers in force. Decided without asking Csound to read it, in microseconds.
    int setOption(const QString &name);
    void setScoreOffsetSeconds(double value);
    void setScorePending(bool value);
    void setStringChannel(const QString &name, const QString &value);
    /// An element of the table; -1.0 (and a debug line) for a missing table or an index
    /// outside it. While a performance plays, the calls made until it has computed one more
    /// output buffer (Csound's -b) share one reading of the table (a block of it), taken
    /// between two cycles.
    double tableGet(int table_number, int index);
    /// The table's length, as tableGet reads it; -1 for a missing table.
    int tableLength(int table_number);
    /// Writes an element of the table; a missing table or an index outside it writes nothing.
    void tableSet(int table_number, int index, double value);

    /// Compiles the CSD file named, when it is a regular file of at most maxCsdBytes: read
    /// without waiting, and handed to Csound as text with its <CsOptions> checked (as
    /// compileCsdText). Csound's result; -1 (and a console line) for a name that is no such
    /// file.
    int compileCsd(const QString &filename);
    /// Compiles the CSD text: the flags of its <CsOptions> pass setOption's check one at a
    /// time, a refused one left out with a console line. Csound's result; -1 (and a console
    /// line) for a text whose options the check cannot read as Csound would (a <CsOptions>
    /// section without its end, say).
    int compileCsdText(const QString &text);
    /// Csound's result.
    int compileOrc(const QString &text);
    /// The code's return value.
    double evalCode(const QString &text);
    // Each compile call above compiles into a performance only while its thread waits between
    // two cycles; it answers -1 (with a console line, once) without compiling when the
    // performance ends first, when no control cycle ends within the stop's allowance, and
    // beyond the page's compile budget (compileBurst).
    void rewindScore();

protected:
    /// Why a call was refused, said in the console once until a call reaches Csound again.
    enum class Refusal {
        NoInstance,     ///< no Csound instance to call (the document does not run)
        NotPlaying,     ///< a score or a perform while no performance plays
        CycleTimeout,   ///< a performance that did not reach the end of a cycle in time
        CompileTimeout, ///< code waited longer than the stop's allowance for a cycle's end
        CompileEnded,   ///< the performance ended by Csound's exit jump while code waited
    };

    /// Shows a line (ending in a newline) in the page's console and writes it to the debug log.
    virtual void report(const QString &line) = 0;
    /// Copies text that the page's Csound printed, or a line of the bridge's own, to the debug
    /// lines, one whole line each (Csound prints a line in pieces), without the empty ones:
    /// to lcHtmlConsole when a console shows the text (the log file takes it from there), else
    /// to lcHtml. Makes nothing while neither category is on. GUI thread.
    void logText(const QString &text, bool shown);
    /// Reports why calls of this kind are refused, unless it was said since a call last
    /// reached Csound (reached).
    void refuse(Refusal kind);
    /// A call reached Csound: the next refusal of any kind is said again.
    void reached() { m_refusalsSaid = 0; }
    /// Forgets the tables read so far (another instance, or code that may remake them).
    void forgetTables();
    /// Forgets the channels found so far (another engine, a reset, code that may export a
    /// variable as a channel).
    void forgetChannels() { m_channels.clear(); }
    /// csoundSetGlobalEnv for a name of letters, digits and underscores not starting with a
    /// digit, its result; -1 (and a console line) for any other name, which every later
    /// Csound instance of the program would fail to take.
    int setCheckedGlobalEnv(const QString &name, const QString &value);
    /// How long a table call, or the first call of a channel, waits for a performance to
    /// reach the end of its cycle.
    static constexpr std::chrono::milliseconds tableCallTimeout{250};

    /// Calls use with the instance, which cannot go meanwhile; false without one.
    virtual bool withInstance(const std::function<void(CSOUND_ *)> &use) = 0;
    /// The same for reading or writing a table: where the performance cannot free the
    /// table meanwhile. False, without a call, when that place cannot be had (no instance,
    /// a performance that does not reach the end of a cycle in time). *cycle becomes the
    /// performanceCycle before which use ran on a performance thread, or 0 when it ran where
    /// no cycle could run.
    virtual bool withTables(const std::function<void(CSOUND_ *)> &use, quint64 *cycle) = 0;
    /// The control cycles the instance's performances have begun while one plays (the
    /// number changes whenever a cycle may have run since it was read); 0 while none can run.
    virtual quint64 performanceCycle() = 0;
    /// Inside use of withInstance or withTables: a number of the instance use was given,
    /// which changes whenever that instance is replaced or reset (its channels go with it).
    virtual quint64 instanceNumber() = 0;
    /// The same for code compiled into the instance: its init-time channel callbacks run on
    /// this thread beside a performance. Forgets the tables and channels found so far.
    bool compileWithInstance(const std::function<void(CSOUND_ *)> &use);
    /// withInstance for compiling code into the instance (compileWithInstance): a performance
    /// lets the compile have Csound's lock between two of its cycles, and leaves its exchange
    /// with a panel alone meanwhile.
    virtual bool withInstanceCompiling(const std::function<void(CSOUND_ *)> &use);
    /// The largest CSD file compileCsd reads.
    static constexpr qint64 maxCsdBytes = qint64(64) << 20;
    /// compileCsd; *refused becomes true when the name opens what is no regular file of at
    /// most maxCsdBytes (a name that opens nothing is a file that does not compile).
    int compileCsdFile(const QString &filename, bool *refused);
    /// The start of a flag, as a console line shows it.
    static QString shownOption(const QString &flag);
    /// Whether the instance's audio buffers, as they stand, are too large to start it: then
    /// true, and the console says why, naming call. Inside use of withInstance.
    bool refusedForBuffers(const char *call, CSOUND_ *csound);
    /// What use answers with the instance, fallback without one.
    template <typename T> T ask(T fallback, const std::function<T(CSOUND_ *)> &use)
    {
        T result = fallback;
        withInstance([&result, &use](CSOUND_ *csound) { result = use(csound); });
        return result;
    }

private:
    BoundedLines m_debugLines; // logText's line not ended yet
    // A compile of the page's, counted: true when the budget holds it; else said, once until
    // the budget is whole again (a flood of calls would say it at every compile let through).
    bool admitCompile();
    CallBudget m_compileBudget{compileBurst, compilesPerSecond};
    bool m_compileBudgetSaid = false; // until the budget is whole again
    // Checks the <CsOptions> of csd and compiles it as text; call names the page's call.
    int compileCheckedCsd(const char *call, const QByteArray &csd);
    // Reads the regular file filename (at most maxCsdBytes) into contents, without waiting
    // on a FIFO or a device; empty, or why it was not read. *opened: whether the name opened.
    QString readPageFile(const QString &filename, QByteArray *contents, bool *opened);

    // What a channel name is in the instance, as found where no cycle runs beside the
    // lookup: Csound's channel table, which a performance grows as its orchestra makes
    // channels, is read nowhere else. A channel's value and record stay where they are until
    // the instance is reset or destroyed.
    struct ChannelEntry
    {
        void *data = nullptr; // the value (a string channel's record); null: none to use
        int *lock = nullptr;  // a string channel's spin lock
        int type = 0;         // Csound's kind and directions found for it; 0: none can be made
        // No channel of the name yet, as found before performanceCycle missingSince: a
        // string read takes that answer, as table readings are taken, until the
        // performance has computed one more output buffer (missingSpan cycles).
        quint64 missingSince = 0;
        quint64 missingSpan = 0;
    };
    // Calls use with what the channel name is to a call of type (Csound's channel kind and
    // the call's direction), where the instance cannot go meanwhile: found before and kept,
    // or found first between two cycles (made, as Csound's own calls make it, unless type
    // is a string channel's). False, without a call, when the instance or the end of a cycle
    // cannot be had.
    bool withChannel(const QByteArray &name, int type,
                     const std::function<void(const ChannelEntry &)> &use);
    // The control cycles of one output buffer of the instance, at least 1.
    static quint64 cyclesPerBuffer(CSOUND_ *csound);
    // Keeps what was found for name, for the instance numbered instance.
    void rememberChannel(const QByteArray &name, ChannelEntry entry, quint64 instance);

    // A block of a table as read between two cycles: values[i] is element first + i.
    struct TableBlock
    {
        int table = 0;
        int length = -1; // the table's, -1 when it does not exist
        int first = 0;
        std::vector<double> values;
        quint64 cycle = 0; // read before this performanceCycle; 0: where no cycle runs
        quint64 span = 1;  // the cycles of one output buffer
    };
    // The block of table_number that holds index (0 for a table without elements), from a
    // reading that still holds, or a fresh one; null when the tables cannot be had.
    const TableBlock *tableBlock(int table_number, int index);

    // Blocks read on a playing performance, each good while it has begun fewer cycles since
    // than one output buffer takes.
    std::vector<TableBlock> m_tableBlocks;
    TableBlock m_directBlock;                   // read where no cycle runs: good for one call
    unsigned m_refusalsSaid = 0;                // one bit for each Refusal said
    QHash<QByteArray, ChannelEntry> m_channels; // at most maxChannels, of m_channelInstance
    quint64 m_channelInstance = 0;
};
