#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class ConfigLists;
struct CSOUND_;

/// How one performance is run: files, real time or render, buffers, modules and devices,
/// output format, overrides, limiter, extra flags and environment directories; with the
/// builders of the Csound flag list and argument vector. A plain copyable record (the copy
/// shares the ConfigLists pointer). Builders: any one thread at a time, on a record that no
/// other thread changes meanwhile.
class CsoundOptions
{
public:
    /// A Csound argument vector that owns its strings. argv() holds argc() entries and a null
    /// after them; it stays valid while this object lives (moving keeps it valid).
    class ArgumentVector
    {
    public:
        explicit ArgumentVector(std::vector<QByteArray> arguments = {});
        ArgumentVector(ArgumentVector &&) = default;
        ArgumentVector &operator=(ArgumentVector &&) = default;
        ArgumentVector(const ArgumentVector &) = delete;
        ArgumentVector &operator=(const ArgumentVector &) = delete;

        /// Number of arguments (without the closing null).
        int argc() const { return static_cast<int>(m_arguments.size()); }
        /// The vector for csoundCompile(): argc() entries, then nullptr.
        const char **argv() { return m_pointers.data(); }
        /// The arguments themselves, in order (entry 0 is "csound").
        const std::vector<QByteArray> &arguments() const { return m_arguments; }

    private:
        std::vector<QByteArray> m_arguments;
        std::vector<const char *> m_pointers; // into m_arguments' buffers, then nullptr
    };

    /// Sets every default. configLists must outlive this record and all its copies.
    explicit CsoundOptions(ConfigLists *configLists);

    /// The ordered Csound flags (no file names). A number Csound cannot use (outside the
    /// bounds of CsoundArgumentCheck, in a field or the further flags), or one that makes an
    /// audio buffer larger than it can count with the numbers the flags before it set, is
    /// left out, and leftOut (when given) gets a line for the console saying so. Writes debug
    /// lines, changes nothing.
    QStringList generateCmdLineFlagsList(QStringList *leftOut = nullptr) const;
    /// The flags joined with single blanks: for display only, never for a shell command.
    QString generateCmdLineFlags() const;
    /// The whole argument vector: "csound", each flag simplified, runFileName1, and
    /// runFileName2 when not empty. Sized from the flag count: any number of flags fits.
    /// leftOut as for generateCmdLineFlagsList. With bufferFlags, the flags that set an audio
    /// buffer's size go there instead, in order, for the caller to count with the numbers
    /// the document's own options and orchestra header set and to give Csound between the
    /// compile and the start (setDeferredBufferFlags).
    ArgumentVector generateCmdLine(QStringList *leftOut = nullptr,
                                   std::vector<QByteArray> *bufferFlags = nullptr) const;
    /// Gives csound, compiled and not started, the flags generateCmdLine deferred: each that
    /// makes an audio buffer larger than Csound can count with the numbers in force (the
    /// document's <CsOptions> and header, the other flags) is left out instead, and leftOut
    /// gets its console line. The thread that compiled csound.
    static void setDeferredBufferFlags(CSOUND_ *csound, const std::vector<QByteArray> &bufferFlags,
                                       QStringList *leftOut);
    /// The flag arguments of generateCmdLine(), without "csound" and the file names.
    std::vector<QByteArray> generateFlagArguments(QStringList *leftOut = nullptr) const;
    /// The console line saying that the run options' flag is left out, and why.
    static QString leftOutLine(const QString &flag, const QString &reason);
    /// Sets jackNameSize, the longest JACK client name in characters.
    void setJackNameSize(int size);

    QString fileName;     // document being run; the JACK client name is made from it
    QString runFileName1; // file handed to Csound
    QString runFileName2; // companion file handed after the first; left out when empty
    bool rt;              // real time (true) or render to a file (false)
    bool enableFLTK;
    int bufferSize;
    bool bufferSizeActive;
    int HwBufferSize;
    bool HwBufferSizeActive;
    bool dither;
    bool sampleAccurateFlag;
    bool realtimeFlag;
    bool newParser;
    bool multicore;
    int numThreads;
    QString additionalFlags; // further flags separated by white space; no quoting
    bool additionalFlagsActive;
    bool fileUseOptions;
    bool fileOverrideOptions;
    bool fileAskFilename;
    bool filePlayFinished;
    int fileFileType;     // index into ConfigLists::fileTypeNames (0 "wav")
    int fileSampleFormat; // index into ConfigLists::fileFormatFlags (0 "24bit"), one the
                          // type takes (ConfigLists::fileTypeFormats)
    bool fileInputFilenameActive;
    QString fileInputFilename;
    bool fileOutputFilenameActive;
    QString fileOutputFilename;
    int sampleFormat; // recordings: 0 16-bit, 1 24-bit, 2 32-bit float
    bool rtUseOptions;
    bool rtOverrideOptions;
    QString rtAudioModule; // "none": no module
    QString rtInputDevice;
    QString rtOutputDevice; // "dac" when empty
    QString rtJackName;     // "*" stands for the document's file name
    QString rtMidiModule;   // "none": no module
    QString rtMidiInputDevice;
    QString rtMidiOutputDevice;
    bool useSystemSamplerate;
    bool syntaxCheckOnly;
    bool checkSyntaxBeforeRun;
    int overrideSamplerate; // 0: no flag
    bool overrideNumChannels;
    int numChannels;
    int numInputChannels;
    bool useLimiter; // default: library version >= 6160
    double limitValue;
    bool useCsoundMidi; // MIDI through Csound's own module instead of the host's ports
    bool simultaneousRun;
    QString csdocdir;
    QString opcode7dir64;
    bool opcode7dir64Active;
    QString sadir;
    bool sadirActive;
    QString ssdir;
    bool ssdirActive;
    QString sfdir;
    bool sfdirActive;
    QString incdir;
    bool incdirActive;
    QString rawWave;
    bool rawWaveActive;
    int jackNameSize;
    ConfigLists *configLists; // not owned
};
