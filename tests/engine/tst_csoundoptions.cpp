/*
 * Checks how CsoundOptions turns its fields into Csound flags, in three forms: a string list, one
 * joined string, and the argument vector that csoundCompile takes. Most tests start from default
 * options, change a few fields and compare the result with a literal list, so the order of the
 * flags is checked as well as their presence. The table-driven tests get their rows from the
 * matching _data function. The module and format tables are built once and shared by pointer, so
 * they must outlive the options that read them. Two tests go on into the Csound library itself,
 * one rendering a file and one reading back the buffer size in force.
 */
#include "engine/configlists.h"
#include "engine/csoundargumentcheck.h"
#include "engine/csoundcompat.h"
#include "engine/csoundoptions.h"
#include "tests/testing.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using Change = std::function<void(CsoundOptions &)>;
// A QTest data column must hold a type known to QMetaType. This lets a row carry a std::function,
// and it has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Change)

namespace {

// The library's tables with the modules the rows below name, so that every row runs whatever
// modules the installed Csound was built with ("jack" and "alsa" before the closing "null").
ConfigLists withModules(ConfigLists lists)
{
    // Inserting at size() - 1 keeps the closing entry last: {"null"} becomes {"jack", "null"},
    // then {"jack", "alsa", "null"}. The list must not be empty, or the position would be -1.
    // Names already present are not added twice.
    for (const char *module : {"jack", "alsa"}) {
        if (!lists.rtAudioNames.contains(QLatin1String(module)))
            lists.rtAudioNames.insert(lists.rtAudioNames.size() - 1, QLatin1String(module));
    }
    // The MIDI row that names "virtual" gets no help here: it relies on ConfigLists listing that
    // module itself.
    if (!lists.rtMidiNames.contains(QStringLiteral("portmidi")))
        lists.rtMidiNames.prepend(QStringLiteral("portmidi"));
    return lists;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase first, and calls a
// slot ending in _data before the test of the same name. A new test must therefore be declared
// here under private slots, or it is never run.
class tst_CsoundOptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaults();
    void flagList_data();
    void flagList();
    void joinedFlags();
    void invalidChannelCountsAreLogged();
    void argumentVector_data();
    void argumentVector();
    void argumentVectorSimplifiesEntries();
    void argumentVectorHoldsManyFlags();
    void argumentVectorSurvivesMoves();
    void argumentVectorCompilesAndRenders();
    void copyKeepsFieldsAndSharesTables();
    void withoutTables();
    void unusableNumbersLeftOut_data();
    void unusableNumbersLeftOut();
    void bufferFlagsCountedWithTheDocument_data();
    void bufferFlagsCountedWithTheDocument();

private:
    // Created in initTestCase, after the version check. The options under test keep the raw
    // pointer, so it must stay valid until the last test ends.
    std::unique_ptr<ConfigLists> m_lists;
    // Holds the rendered sound file and the generated document; the directory is removed with its
    // content when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Runs once before the other tests. If a check fails here, Qt Test skips the rest, so no test sees
// a null m_lists or an unusable directory.
void tst_CsoundOptions::initTestCase()
{
    // The expectations below are those of Csound 6.17 or later (limiter and version flags).
    QVERIFY2(csoundGetVersion() >= 6170, "these tests need Csound 6.17 or later");
    m_lists = std::make_unique<ConfigLists>();
    QVERIFY(m_dir.isValid());
}

// The other tests set only the fields they are about and take the rest from these defaults, so a
// changed default shows up here first and then in many expected lists.
void tst_CsoundOptions::defaults()
{
    const CsoundOptions o(m_lists.get());
    QVERIFY(o.fileName.isEmpty() && o.runFileName1.isEmpty() && o.runFileName2.isEmpty());
    QVERIFY(o.rt && o.enableFLTK);
    // Both sizes have values from the start but give no flag until their Active switch is on,
    // which is why the default list holds neither -b nor -B.
    QCOMPARE(o.bufferSize, 1024);
    QCOMPARE(o.HwBufferSize, 2048);
    QVERIFY(!o.bufferSizeActive && !o.HwBufferSizeActive && !o.dither && !o.sampleAccurateFlag);
    QVERIFY(!o.realtimeFlag && !o.newParser && !o.multicore);
    QCOMPARE(o.numThreads, 1);
    QVERIFY(o.additionalFlags.isEmpty() && !o.additionalFlagsActive);
    QVERIFY(!o.fileUseOptions && !o.fileOverrideOptions && !o.fileAskFilename);
    QVERIFY(!o.filePlayFinished);
    // Zero is an index, not an unset mark: it selects the first entry of each table, seen below as
    // "wav" and "24bit".
    QCOMPARE(o.fileFileType, 0);
    QCOMPARE(o.fileSampleFormat, 0);
    QVERIFY(!o.fileInputFilenameActive && o.fileInputFilename.isEmpty());
    QVERIFY(!o.fileOutputFilenameActive && o.fileOutputFilename.isEmpty());
    QCOMPARE(o.sampleFormat, 0);
    QVERIFY(o.rtUseOptions && !o.rtOverrideOptions);
    QVERIFY(o.rtAudioModule.isEmpty() && o.rtMidiModule.isEmpty());
    QCOMPARE(o.rtInputDevice, QStringLiteral("adc"));
    QCOMPARE(o.rtOutputDevice, QStringLiteral("dac"));
    QCOMPARE(o.rtJackName, QStringLiteral("*"));
    QCOMPARE(o.rtMidiInputDevice, QStringLiteral("0"));
    QCOMPARE(o.rtMidiOutputDevice, QStringLiteral("0"));
    QVERIFY(!o.useSystemSamplerate && !o.syntaxCheckOnly && !o.checkSyntaxBeforeRun);
    QCOMPARE(o.overrideSamplerate, 0);
    QVERIFY(!o.overrideNumChannels);
    QCOMPARE(o.numChannels, 2);
    QCOMPARE(o.numInputChannels, 2);
    // The default depends on the library at run time. Since initTestCase demands 6170, it is true
    // whenever this line runs, and the rows can count on --limiter=1.
    QCOMPARE(o.useLimiter, csoundGetVersion() >= 6160);
    QCOMPARE(o.limitValue, 1.0);
    QVERIFY(!o.useCsoundMidi && o.simultaneousRun);
    QVERIFY(o.csdocdir.isEmpty());
    QVERIFY(!o.opcode7dir64Active && !o.sadirActive && !o.ssdirActive && !o.sfdirActive);
    QVERIFY(!o.incdirActive && !o.rawWaveActive);
    QCOMPARE(o.jackNameSize, 16);
    // Compares addresses: the options refer to the caller's tables and make no copy.
    QCOMPARE(o.configLists, m_lists.get());
}

// Each row stores a function instead of a finished object, so the test can apply it to fresh
// options that point to its own tables.
void tst_CsoundOptions::flagList_data()
{
    // The column names must match those in QFETCH, and the values streamed into a row must follow
    // the order and exact types of the columns. That is why the lambdas are wrapped in Change(...)
    // and the concatenated lists are put in parentheses.
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("expected");

    // rtTail closes each expected real-time list, with further flags before it. fileGroup is a
    // complete list instead: -i and -o go between its two entries, so rows with file names spell
    // the list out.
    const QStringList rtTail = {"--limiter=1", "--print_version", "--env:CSNOSTOP=yes"};
    const QStringList fileGroup = {"--format=wav:24bit", "--env:CSNOSTOP=yes"};

    // clang-format off
    QTest::addRow("defaults, real time") << Change([](CsoundOptions &) {}) << rtTail;
    QTest::addRow("defaults, render")
        << Change([](CsoundOptions &o) { o.rt = false; }) << fileGroup;
    // The real-time group needs both rt and rtUseOptions; with either one off, the list is the
    // same as for a render.
    QTest::addRow("real time without rtUseOptions takes the file group")
        << Change([](CsoundOptions &o) { o.rtUseOptions = false; }) << fileGroup;
    QTest::addRow("null module with its devices")
        << Change([](CsoundOptions &o) { o.rtAudioModule = "null"; })
        << (QStringList{"-+rtaudio=null", "-iadc", "-odac"} + rtTail);
    // The two devices differ when empty: the input flag disappears, while the output falls back to
    // -odac.
    QTest::addRow("empty devices: no -i, -odac")
        << Change([](CsoundOptions &o) {
               o.rtAudioModule = "null"; o.rtInputDevice.clear(); o.rtOutputDevice.clear(); })
        << (QStringList{"-+rtaudio=null", "-odac"} + rtTail);
    // An unlisted module drops its device flags too, so neither -iadc nor -odac appears without a
    // recognised -+rtaudio.
    QTest::addRow("module not in the list")
        << Change([](CsoundOptions &o) { o.rtAudioModule = "no-such-module"; }) << rtTail;
    QTest::addRow("module listed only in another case")
        << Change([](CsoundOptions &o) { o.rtAudioModule = "NULL"; }) << rtTail;
    QTest::addRow("module none")
        << Change([](CsoundOptions &o) { o.rtAudioModule = "none"; }) << rtTail;
    // The default client name "*" is replaced by the file name without its directory. "My Long
    // Song Name.csd" becomes "My_Long_Song_Name.csd", and its first 16 characters, the default
    // jackNameSize, are "My_Long_Song_Nam".
    QTest::addRow("jack: file name in the client name, blanks to _, cut to 16")
        << Change([](CsoundOptions &o) {
               o.rtAudioModule = "jack"; o.fileName = "/d/My Long Song Name.csd"; })
        << (QStringList{"-+rtaudio=jack", "-iadc", "-odac", "-+jack_client=My_Long_Song_Nam"}
            + rtTail);
    QTest::addRow("jack: short file name")
        << Change([](CsoundOptions &o) {
               o.rtAudioModule = "jack"; o.fileName = "/any/where/My Song.csd"; })
        << (QStringList{"-+rtaudio=jack", "-iadc", "-odac", "-+jack_client=My_Song.csd"}
            + rtTail);
    // Only the star is replaced, so "t-*" with "a b.csd" gives "t-" followed by "a_b.csd".
    QTest::addRow("jack: file name without a directory, pattern around the star")
        << Change([](CsoundOptions &o) {
               o.rtAudioModule = "jack"; o.rtJackName = "t-*"; o.fileName = "a b.csd"; })
        << (QStringList{"-+rtaudio=jack", "-iadc", "-odac", "-+jack_client=t-a_b.csd"} + rtTail);
    // Blanks are turned into underscores in the inserted file name, not in text the user typed as
    // the client name.
    QTest::addRow("jack: a name without star keeps its blank")
        << Change([](CsoundOptions &o) {
               o.rtAudioModule = "jack"; o.rtJackName = "my client"; o.fileName = "/x/y.csd"; })
        << (QStringList{"-+rtaudio=jack", "-iadc", "-odac", "-+jack_client=my client"} + rtTail);
    QTest::addRow("jack: empty name gives no client entry")
        << Change([](CsoundOptions &o) { o.rtAudioModule = "jack"; o.rtJackName.clear(); })
        << (QStringList{"-+rtaudio=jack", "-iadc", "-odac"} + rtTail);
    // With a size of 4, "Song.csd" is cut to "Song", so the extension counts towards the length.
    QTest::addRow("jack: setJackNameSize")
        << Change([](CsoundOptions &o) {
               o.rtAudioModule = "jack"; o.fileName = "/d/Song.csd"; o.setJackNameSize(4); })
        << (QStringList{"-+rtaudio=jack", "-iadc", "-odac", "-+jack_client=Song"} + rtTail);
    QTest::addRow("client name only for jack")
        << Change([](CsoundOptions &o) { o.rtAudioModule = "alsa"; o.fileName = "/d/x.csd"; })
        << (QStringList{"-+rtaudio=alsa", "-iadc", "-odac"} + rtTail);
    // Both devices default to "0", which gives -M0 and -Q0 without the row setting them.
    QTest::addRow("Csound MIDI module with devices")
        << Change([](CsoundOptions &o) { o.useCsoundMidi = true; o.rtMidiModule = "portmidi"; })
        << (QStringList{"-+rtmidi=portmidi", "-M0", "-Q0"} + rtTail);
    QTest::addRow("Csound MIDI module without devices")
        << Change([](CsoundOptions &o) {
               o.useCsoundMidi = true; o.rtMidiModule = "virtual";
               o.rtMidiInputDevice.clear(); o.rtMidiOutputDevice.clear(); })
        << (QStringList{"-+rtmidi=virtual"} + rtTail);
    QTest::addRow("MIDI module ignored without useCsoundMidi")
        << Change([](CsoundOptions &o) { o.rtMidiModule = "portmidi"; }) << rtTail;
    QTest::addRow("MIDI module none")
        << Change([](CsoundOptions &o) { o.useCsoundMidi = true; o.rtMidiModule = "none"; })
        << rtTail;
    QTest::addRow("MIDI module not in the list")
        << Change([](CsoundOptions &o) { o.useCsoundMidi = true; o.rtMidiModule = "nope"; })
        << rtTail;
    // Just one of the two flags may appear: with both fields set, the 48000 is dropped.
    QTest::addRow("system sample rate wins over the override")
        << Change([](CsoundOptions &o) { o.useSystemSamplerate = true; o.overrideSamplerate = 48000; })
        << (QStringList{"--use-system-sr"} + rtTail);
    QTest::addRow("sample rate override")
        << Change([](CsoundOptions &o) { o.overrideSamplerate = 48000; })
        << (QStringList{"--sample-rate=48000"} + rtTail);
    QTest::addRow("channels 4 in, 6 out")
        << Change([](CsoundOptions &o) {
               o.overrideNumChannels = true; o.numChannels = 6; o.numInputChannels = 4; })
        << (QStringList{"--nchnls=6", "--nchnls_i=4"} + rtTail);
    // The lower bounds differ: an output count of 0 is refused, while an input count of 0 is valid
    // and is passed on. The next row shows that a negative input count is refused as well.
    QTest::addRow("channels 0/0: only the input count")
        << Change([](CsoundOptions &o) {
               o.overrideNumChannels = true; o.numChannels = 0; o.numInputChannels = 0; })
        << (QStringList{"--nchnls_i=0"} + rtTail);
    QTest::addRow("negative input count gives no entry")
        << Change([](CsoundOptions &o) {
               o.overrideNumChannels = true; o.numChannels = 1; o.numInputChannels = -1; })
        << (QStringList{"--nchnls=1"} + rtTail);
    QTest::addRow("channel counts need their switch")
        << Change([](CsoundOptions &o) { o.numChannels = 8; }) << rtTail;
    QTest::addRow("limiter 0.95")
        << Change([](CsoundOptions &o) { o.limitValue = 0.95; })
        << QStringList{"--limiter=0.95", "--print_version", "--env:CSNOSTOP=yes"};
    // The value is written with six significant digits and no trailing zeros: 0.123456789 becomes
    // 0.123457, and the default 1.0 becomes plain 1.
    QTest::addRow("limiter to six digits")
        << Change([](CsoundOptions &o) { o.limitValue = 0.123456789; })
        << QStringList{"--limiter=0.123457", "--print_version", "--env:CSNOSTOP=yes"};
    QTest::addRow("no limiter")
        << Change([](CsoundOptions &o) { o.useLimiter = false; })
        << QStringList{"--print_version", "--env:CSNOSTOP=yes"};
    // Pins the relative order of the flags. The additional flags come after the two buffer sizes
    // and before the switches, and -+ignore_csopts=1 opens the real-time group, ahead of the audio
    // module.
    QTest::addRow("every general flag, in order, before the real-time group")
        << Change([](CsoundOptions &o) {
               o.bufferSizeActive = true; o.bufferSize = 256;
               o.HwBufferSizeActive = true; o.HwBufferSize = 512;
               o.additionalFlagsActive = true; o.additionalFlags = "-d -m0";
               o.dither = true; o.multicore = true; o.numThreads = 4;
               o.realtimeFlag = true; o.sampleAccurateFlag = true; o.syntaxCheckOnly = true;
               o.rtOverrideOptions = true; o.rtAudioModule = "null"; })
        << (QStringList{"-b256", "-B512", "-d", "-m0", "-Z", "-j4", "--realtime",
                        "--sample-accurate", "--syntax-check-only", "-+ignore_csopts=1",
                        "-+rtaudio=null", "-iadc", "-odac"} + rtTail);
    // Leading, trailing and repeated white space must not produce empty entries, since each entry
    // becomes an argument of its own.
    QTest::addRow("additional flags split at any white space")
        << Change([](CsoundOptions &o) {
               o.additionalFlagsActive = true; o.additionalFlags = "  -d   -m0  "; })
        << (QStringList{"-d", "-m0"} + rtTail);
    QTest::addRow("additional flags with tabs and line ends")
        << Change([](CsoundOptions &o) {
               o.additionalFlagsActive = true; o.additionalFlags = "\t-d\n-m0\r\n"; })
        << (QStringList{"-d", "-m0"} + rtTail);
    QTest::addRow("additional flags need their switch")
        << Change([](CsoundOptions &o) { o.additionalFlags = "-d"; }) << rtTail;
    QTest::addRow("blank additional flags")
        << Change([](CsoundOptions &o) { o.additionalFlagsActive = true; o.additionalFlags = "   "; })
        << rtTail;
    // The fields are positions in the tables: 18 is "w64" and 4 is "float". Reordering a table
    // would change what a stored number means, and rows like this one would fail.
    QTest::addRow("render: type and format from their tables")
        << Change([](CsoundOptions &o) { o.rt = false; o.fileFileType = 18; o.fileSampleFormat = 4; })
        << QStringList{"--format=w64:float", "--env:CSNOSTOP=yes"};
    QTest::addRow("render: last entries of both tables")
        << Change([](CsoundOptions &o) { o.rt = false; o.fileFileType = 19; o.fileSampleFormat = 5; })
        << QStringList{"--format=wavex:long", "--env:CSNOSTOP=yes"};
    QTest::addRow("render: OGG Vorbis")
        << Change([](CsoundOptions &o) { o.rt = false; o.fileFileType = 20; o.fileSampleFormat = 6; })
        << QStringList{"--format=ogg:vorbis", "--env:CSNOSTOP=yes"};
    // Csound empties the file before it refuses a pair: none reaches it.
    QTest::addRow("render: a format the type does not take gives the type's first")
        << Change([](CsoundOptions &o) { o.rt = false; o.fileFileType = 5; o.fileSampleFormat = 4; })
        << QStringList{"--format=flac:24bit", "--env:CSNOSTOP=yes"};
    // The replacement depends on the file type: it is the first format that type accepts, here
    // 24bit for wav.
    QTest::addRow("render: vorbis in WAVE gives 24 bits")
        << Change([](CsoundOptions &o) { o.rt = false; o.fileFileType = 0; o.fileSampleFormat = 6; })
        << QStringList{"--format=wav:24bit", "--env:CSNOSTOP=yes"};
    // The row above still finds entries at 20 and 6, so 21 and 7 lie just past the ends. Each
    // index falls back to 0 and the result is the default wav:24bit.
    QTest::addRow("render: indices past the tables fall back to the first entries")
        << Change([](CsoundOptions &o) { o.rt = false; o.fileFileType = 21; o.fileSampleFormat = 7; })
        << fileGroup;
    QTest::addRow("render: negative indices fall back to the first entries")
        << Change([](CsoundOptions &o) { o.rt = false; o.fileFileType = -1; o.fileSampleFormat = -7; })
        << fileGroup;
    QTest::addRow("render: input and output files")
        << Change([](CsoundOptions &o) {
               o.rt = false; o.fileInputFilenameActive = true; o.fileInputFilename = "in.wav";
               o.fileOutputFilenameActive = true; o.fileOutputFilename = "out.wav"; })
        << QStringList{"--format=wav:24bit", "-iin.wav", "-oout.wav", "--env:CSNOSTOP=yes"};
    // fileOutputFilenameActive stays off here, so fileAskFilename alone is enough to bring the
    // name into the list.
    QTest::addRow("render: asking for the file name also adds -o")
        << Change([](CsoundOptions &o) {
               o.rt = false; o.fileAskFilename = true; o.fileOutputFilename = "asked.wav"; })
        << QStringList{"--format=wav:24bit", "-oasked.wav", "--env:CSNOSTOP=yes"};
    QTest::addRow("render ignores the real-time group")
        << Change([](CsoundOptions &o) {
               o.rt = false; o.rtAudioModule = "null"; o.rtOverrideOptions = true;
               o.useSystemSamplerate = true; o.overrideNumChannels = true; })
        << fileGroup;
    // Setting these fields must leave the default list unchanged. fileName belongs here only
    // because no jack module is chosen; with jack it supplies the client name.
    QTest::addRow("fields the builders do not read")
        << Change([](CsoundOptions &o) {
               o.enableFLTK = false; o.newParser = true; o.fileUseOptions = true;
               o.fileOverrideOptions = true; o.filePlayFinished = true; o.sampleFormat = 2;
               o.checkSyntaxBeforeRun = true; o.simultaneousRun = false;
               o.sadir = "/sa"; o.sadirActive = true; o.fileName = "/d/x.csd";
               o.runFileName1 = "/d/x.csd"; })
        << rtTail;
    // clang-format on
}

// Runs one row: the change is applied to default options and the complete list is compared, so an
// extra, missing or misplaced flag fails it.
void tst_CsoundOptions::flagList()
{
    QFETCH(Change, change);
    QFETCH(QStringList, expected);
    // A copy per row, so the added modules do not reach the shared tables. It is declared before
    // the options, which keep its address, and so is destroyed after them.
    ConfigLists lists = withModules(*m_lists);
    CsoundOptions options(&lists);
    change(options);
    QCOMPARE(options.generateCmdLineFlagsList(), expected);
}

// The string is the flag list joined by single blanks. Using the same object for both modes also
// shows that the flags are built anew from the fields at each call.
void tst_CsoundOptions::joinedFlags()
{
    CsoundOptions options(m_lists.get());
    QCOMPARE(options.generateCmdLineFlags(),
             QStringLiteral("--limiter=1 --print_version --env:CSNOSTOP=yes"));
    options.rt = false;
    options.fileOutputFilenameActive = true;
    options.fileOutputFilename = "out.wav";
    QCOMPARE(options.generateCmdLineFlags(),
             QStringLiteral("--format=wav:24bit -oout.wav --env:CSNOSTOP=yes"));
}

// Here both counts are refused, so the list falls back to the plain real-time tail; the refusals
// are reported through the debug log.
void tst_CsoundOptions::invalidChannelCountsAreLogged()
{
    CsoundOptions options(m_lists.get());
    options.overrideNumChannels = true;
    options.numChannels = 0;
    options.numInputChannels = -2;
    // The expected messages must be registered before the call. Qt Test also fails the test if one
    // of them never arrives, so these lines are checks, not just a way to keep the output quiet.
    QTest::ignoreMessage(QtDebugMsg, "Setting nchnls, but numChannels is invalid: 0");
    QTest::ignoreMessage(QtDebugMsg, "Setting nchnls_i, but numInputChannels is invalid: -2");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^>>>>> Csound options: "));
    QCOMPARE(options.generateCmdLineFlagsList(),
             QStringList({"--limiter=1", "--print_version", "--env:CSNOSTOP=yes"}));
}

void tst_CsoundOptions::argumentVector_data()
{
    QTest::addColumn<QString>("runFileName1");
    QTest::addColumn<QString>("runFileName2");

    // clang-format off
    QTest::addRow("one file") << "/d/song.csd" << "";
    QTest::addRow("orchestra and score") << "/d/song.orc" << "/d/song.sco";
    // An empty first name still takes up an argument, while an empty second name is omitted.
    QTest::addRow("empty first name still given") << "" << "";
    // The double blank shows that file names are not simplified as flags are, and the accents that
    // names go through the local 8-bit encoding.
    QTest::addRow("name with blanks and accents") << "/d/mÿ  söng.csd" << "";
    // clang-format on
}

// Checks the layout: "csound", the flags in list order, the first file, the second if there is
// one, then a null pointer. With the three default flags, argc is 5 for one file and 6 for two.
void tst_CsoundOptions::argumentVector()
{
    QFETCH(QString, runFileName1);
    QFETCH(QString, runFileName2);
    CsoundOptions options(m_lists.get());
    options.runFileName1 = runFileName1;
    options.runFileName2 = runFileName2;
    const QStringList flags = options.generateCmdLineFlagsList();

    CsoundOptions::ArgumentVector args = options.generateCmdLine();
    const int expectedCount = flags.size() + (runFileName2.isEmpty() ? 2 : 3);
    QCOMPARE(args.argc(), expectedCount);
    const char **argv = args.argv();
    QCOMPARE(QByteArray(argv[0]), QByteArray("csound"));
    for (int i = 0; i < flags.size(); ++i)
        QCOMPARE(QByteArray(argv[i + 1]), flags.at(i).toLocal8Bit());
    QCOMPARE(QByteArray(argv[flags.size() + 1]), runFileName1.toLocal8Bit()); // unsimplified
    if (!runFileName2.isEmpty())
        QCOMPARE(QByteArray(argv[flags.size() + 2]), runFileName2.toLocal8Bit());
    // The closing null pointer sits at index argc and is not counted, neither by argc() nor in
    // arguments().
    QCOMPARE(argv[args.argc()], nullptr);
    QCOMPARE(int(args.arguments().size()), args.argc());
}

// The list keeps an entry as typed, but the vector trims it and reduces inner runs of blanks to
// one: "my   client " becomes "my client". The two forms can therefore differ in such an entry.
void tst_CsoundOptions::argumentVectorSimplifiesEntries()
{
    ConfigLists lists = withModules(*m_lists);
    CsoundOptions options(&lists);
    options.rtAudioModule = QStringLiteral("jack");
    options.rtJackName = QStringLiteral("my   client ");
    options.runFileName1 = QStringLiteral("x.csd");
    QVERIFY(
        options.generateCmdLineFlagsList().contains(QStringLiteral("-+jack_client=my   client ")));
    CsoundOptions::ArgumentVector args = options.generateCmdLine();
    // Index 4 follows from the order: "csound", -+rtaudio=jack, -iadc, -odac, then the client
    // name.
    QCOMPARE(QByteArray(args.argv()[4]), QByteArray("-+jack_client=my client"));
}

void tst_CsoundOptions::argumentVectorHoldsManyFlags()
{
    // Far more flags than the 32 arguments of a fixed vector; under AddressSanitizer any
    // write past the vector would stop this test.
    CsoundOptions options(m_lists.get());
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << QStringLiteral("-m%1").arg(i);
    options.additionalFlagsActive = true;
    options.additionalFlags = many.join(QLatin1Char(' '));
    options.runFileName1 = QStringLiteral("a.orc");
    options.runFileName2 = QStringLiteral("a.sco");

    CsoundOptions::ArgumentVector args = options.generateCmdLine();
    QCOMPARE(args.argc(), 1 + 40 + 3 + 2); // csound, the flags, the real-time tail, two files
    const char **argv = args.argv();
    // With no buffer size active, nothing stands between "csound" and the additional flags, so
    // flag i is found at index i + 1.
    for (int i = 0; i < 40; ++i)
        QCOMPARE(QByteArray(argv[1 + i]), many.at(i).toLatin1());
    QCOMPARE(QByteArray(argv[args.argc() - 2]), QByteArray("a.orc"));
    QCOMPARE(QByteArray(argv[args.argc() - 1]), QByteArray("a.sco"));
    QCOMPARE(argv[args.argc()], nullptr);
}

// The pointers in argv refer to strings held by the same object, so a move must leave them valid
// in the new owner. Both move construction and move assignment are tried.
void tst_CsoundOptions::argumentVectorSurvivesMoves()
{
    CsoundOptions options(m_lists.get());
    options.runFileName1 = QStringLiteral("moved.csd");
    CsoundOptions::ArgumentVector first = options.generateCmdLine();
    // Kept only to compare addresses: a copied pointer array would have another one.
    const char **before = first.argv();
    CsoundOptions::ArgumentVector second(std::move(first));
    QCOMPARE(second.argv(), before); // the pointer vector moved with its strings
    QCOMPARE(QByteArray(second.argv()[second.argc() - 1]), QByteArray("moved.csd"));
    CsoundOptions::ArgumentVector third;
    third = std::move(second);
    QCOMPARE(QByteArray(third.argv()[0]), QByteArray("csound"));
    QCOMPARE(third.argv()[third.argc()], nullptr);
}

void tst_CsoundOptions::argumentVectorCompilesAndRenders()
{
    // The vector is what csoundCompile takes: render the beep fixture to a file through it.
    CsoundOptions options(m_lists.get());
    options.rt = false;
    options.fileOutputFilenameActive = true;
    options.fileOutputFilename = m_dir.filePath(QStringLiteral("render.wav"));
    // Differs on purpose from the default 24bit, so the header check below can tell whether the
    // flag took effect.
    options.fileSampleFormat = 1; // short
    options.runFileName1 = fixture(QStringLiteral("beep.csd"));
    CsoundOptions::ArgumentVector args = options.generateCmdLine();

    CSOUND *csound = csoundCreate(nullptr);
    QVERIFY(csound);
    const int compiled = csoundCompile(csound, args.argc(), args.argv());
    if (compiled == CSOUND_SUCCESS) {
        // csoundPerformKsmps returns 0 while the performance goes on and a nonzero value at its
        // end or on an error, so the loop needs no body.
        while (csoundPerformKsmps(csound) == 0) {
        }
    }
    // Destroyed before the checks, because a failing QCOMPARE returns from the function at once.
    // It also closes the sound file, so that its header and data are complete when read below.
    csoundDestroy(csound);
    QCOMPARE(compiled, int(CSOUND_SUCCESS));
    QFile wav(options.fileOutputFilename);
    QVERIFY(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(36);
    QVERIFY(header.startsWith("RIFF"));
    // In a plain WAVE header the bits per sample are a little-endian 16-bit number at offset 34,
    // so the low byte alone holds 16. Reading 36 bytes above just covers that field.
    QCOMPARE(int(header.at(34)), 16); // bits per sample: "short" reached Csound
    // 0.5 s at 44100 Hz, 2 channels, 2 bytes each
    QVERIFY(wav.size() >= 44100 * 2 * 2 / 2);
}

void tst_CsoundOptions::copyKeepsFieldsAndSharesTables()
{
    CsoundOptions options(m_lists.get());
    options.rtAudioModule = QStringLiteral("null");
    options.limitValue = 0.5;
    options.runFileName1 = QStringLiteral("a.csd");
    const CsoundOptions copy(options);
    QCOMPARE(copy.configLists, m_lists.get());
    QCOMPARE(copy.generateCmdLineFlagsList(), options.generateCmdLineFlagsList());
    // Starts without tables, so the pointer checked below can only have come from the assignment.
    CsoundOptions assigned(nullptr);
    assigned = options;
    QCOMPARE(assigned.configLists, m_lists.get());
    QCOMPARE(assigned.runFileName1, QStringLiteral("a.csd"));
    options.limitValue = 0.25; // the copies are independent
    QCOMPARE(copy.limitValue, 0.5);
    QCOMPARE(assigned.limitValue, 0.5);
}

// A null table pointer is allowed. In real time the module and its devices are dropped; in a
// render the whole --format entry goes, and --env:CSNOSTOP=yes remains in both.
void tst_CsoundOptions::withoutTables()
{
    // Without tables no module is listed and no format entry can be read.
    CsoundOptions options(nullptr);
    options.rtAudioModule = QStringLiteral("null");
    QCOMPARE(options.generateCmdLineFlagsList(),
             QStringList({"--limiter=1", "--print_version", "--env:CSNOSTOP=yes"}));
    options.rt = false;
    QCOMPARE(options.generateCmdLineFlagsList(), QStringList({"--env:CSNOSTOP=yes"}));
}

// Flags are counted in order, and the one that takes a product past the bound is left out. So the
// first output row loses --nchnls=256, and the next one, with the channels first, loses its -b.
void tst_CsoundOptions::unusableNumbersLeftOut_data()
{
    // A field or a further flag whose number Csound cannot use (it would divide by a buffer
    // size that wrapped to 0, overflow a buffer, or start threads without end).
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // Written as the console line quotes it. A flag with a separate value is given as both parts
    // with a blank between, and the test then looks for each part.
    QTest::addColumn<QString>("leftOut"); // the flag the console line names; empty: none
    // clang-format off
    QTest::addRow("software buffer") << "bufferSize" << "-134217728" << "-b-134217728";
    QTest::addRow("hardware buffer") << "HwBufferSize" << "0" << "-B0";
    QTest::addRow("threads") << "numThreads" << "100000" << "-j100000";
    QTest::addRow("sample rate") << "overrideSamplerate" << "2000000" << "--sample-rate=2000000";
    QTest::addRow("output channels") << "numChannels" << "100000" << "--nchnls=100000";
    QTest::addRow("input channels") << "numInputChannels" << "100000" << "--nchnls_i=100000";
    QTest::addRow("further flag") << "additionalFlags" << "-d -b-67108864 -m0" << "-b-67108864";
    QTest::addRow("further flag and its value") << "additionalFlags" << "-d -b 99999999 -m0" << "-b 99999999";
    QTest::addRow("further flag with a rate") << "additionalFlags" << "-r0" << "-r0";
    QTest::addRow("in bounds") << "bufferSize" << "-16" << QString();
    QTest::addRow("further flags in bounds") << "additionalFlags" << "-b 256 --nchnls=256" << QString();
    // Numbers each within their bounds that together make a buffer of more bytes than
    // Csound can count, on the output side and on the input side (-iadc).
    QTest::addRow("output buffer in control periods") << "additionalFlags" << "-b-16 --ksmps=65536 --nchnls=256" << "--nchnls=256";
    QTest::addRow("output buffer in sample frames") << "additionalFlags" << "--nchnls=256 -b 1048576" << "-b 1048576";
    QTest::addRow("input buffer") << "additionalFlags" << "--nchnls_i=256 --ksmps=65536 -b-16" << "-b-16";
    QTest::addRow("hardware buffer") << "additionalFlags" << "--ksmps=65536 --nchnls=256 -B-16" << "-B-16";
    // A negative size counts control periods: 16 * 65536 is 1048576 sample frames, and 128
    // channels make 134217728 samples, which is still accepted. With 256 channels the same flags
    // are refused.
    QTest::addRow("a product at the bound") << "additionalFlags" << "-b-16 --ksmps=65536 --nchnls=128" << QString();
    // clang-format on
}

void tst_CsoundOptions::unusableNumbersLeftOut()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, leftOut);
    CsoundOptions options(m_lists.get());
    options.rtAudioModule = QStringLiteral("null");
    // The switches are turned on for all rows, so whichever field a row sets reaches the flags.
    // The fields left alone add their valid defaults, which must not be reported.
    options.bufferSizeActive = options.HwBufferSizeActive = options.multicore = true;
    options.overrideNumChannels = true;
    options.additionalFlagsActive = true;
    // For the additionalFlags rows this conversion usually fails and gives 0, which does no harm:
    // that branch uses the text.
    const int number = value.toInt();
    if (field == QLatin1String("bufferSize"))
        options.bufferSize = number;
    else if (field == QLatin1String("HwBufferSize"))
        options.HwBufferSize = number;
    else if (field == QLatin1String("numThreads"))
        options.numThreads = number;
    else if (field == QLatin1String("overrideSamplerate"))
        options.overrideSamplerate = number;
    else if (field == QLatin1String("numChannels"))
        options.numChannels = number;
    else if (field == QLatin1String("numInputChannels"))
        options.numInputChannels = number;
    else
        options.additionalFlags = value;

    QStringList lines;
    const QStringList flags = options.generateCmdLineFlagsList(&lines);
    // For rows in bounds, silence is the whole expectation; the flags themselves are not compared.
    if (leftOut.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        return;
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(QStringLiteral("\"%1\" is left out: ").arg(leftOut)),
             qPrintable(lines.first()));
    // contains() compares whole entries, so -b1024 from the default size is not mistaken for the
    // bare "-b" of a two-part flag.
    for (const QString &part : leftOut.split(QLatin1Char(' ')))
        QVERIFY2(!flags.contains(part), qPrintable(part));
    // The other flags stay, in order, and the argument vector is built from the same list.
    QVERIFY(flags.contains(QStringLiteral("-+rtaudio=null")));
    QVERIFY(flags.contains(QStringLiteral("--env:CSNOSTOP=yes")));
    QStringList vectorLines;
    const CsoundOptions::ArgumentVector arguments = options.generateCmdLine(&vectorLines);
    QCOMPARE(vectorLines, lines);
    // The two extra arguments are "csound" and the first file name, which is empty here but still
    // present.
    QCOMPARE(arguments.argc(), flags.size() + 2);
}

void tst_CsoundOptions::bufferFlagsCountedWithTheDocument_data()
{
    // The run options' buffer sizes, each within its bound, with the numbers a document's
    // own <CsOptions> and orchestra header set: together past what Csound can count, or not.
    QTest::addColumn<QString>("flags");     // the further flags of the run options
    QTest::addColumn<QString>("csOptions"); // the document's
    QTest::addColumn<QString>("header");    // the document's
    QTest::addColumn<QString>("leftOut");   // the flag left out; empty: none
    // Read back from Csound after the flags are applied. A negative number counts control periods,
    // and 0 also stands where only -B is given, as that does not set this value.
    QTest::addColumn<int>("bufferFrames");  // -b in force at the start (0: Csound's own)
    // clang-format off
    QTest::addRow("the header's ksmps and channels") << "-b-16" << "" << "sr = 65536\nksmps = 65536\nnchnls = 256" << "-b-16" << 0;
    QTest::addRow("the header's input channels") << "-b-16" << "" << "sr = 65536\nksmps = 65536\nnchnls = 1\nnchnls_i = 256" << "-b-16" << 0;
    QTest::addRow("<CsOptions> ksmps and channels") << "-b-16" << "--ksmps=65536 --nchnls=256" << "sr = 65536" << "-b-16" << 0;
    // 1048576 frames times 129 channels is 135266304 samples, just over the 134217728 that 128
    // channels would give.
    QTest::addRow("sample frames and the header's channels") << "--iobufsamps=1048576" << "" << "nchnls = 129" << "--iobufsamps=1048576" << 0;
    QTest::addRow("hardware buffer") << "-B-16" << "" << "sr = 65536\nksmps = 65536\nnchnls = 256" << "-B-16" << 0;
    // Each flag is judged by itself: 4 * 65536 * 256 is 67108864 samples and is accepted, while 16
    // periods make 268435456 and are refused. The refused flag leaves the earlier -4 in force.
    QTest::addRow("the first of two passes") << "-b-4 -b-16" << "" << "sr = 65536\nksmps = 65536\nnchnls = 256" << "-b-16" << -4;
    QTest::addRow("within the bound") << "-b-16" << "" << "ksmps = 32\nnchnls = 2" << "" << -16;
    // The run options are applied after the document's own, so -2 replaces the -16 from
    // <CsOptions>.
    QTest::addRow("over the document's own size") << "-b-2" << "-b-16" << "ksmps = 32\nnchnls = 2" << "" << -2;
    // clang-format on
}

// Follows the deferred path: building the vector holds the buffer flags back, the document is
// compiled, and only then are the flags weighed against the ksmps and channel counts now known.
void tst_CsoundOptions::bufferFlagsCountedWithTheDocument()
{
    QFETCH(QString, flags);
    QFETCH(QString, csOptions);
    QFETCH(QString, header);
    QFETCH(QString, leftOut);
    QFETCH(int, bufferFrames);
    const QString csd = m_dir.filePath(QStringLiteral("buffers.csd"));
    QVERIFY(writeFile(csd, csdWithSections(csOptions, header + QStringLiteral("\ninstr 1\nendin"),
                                           QStringLiteral("i1 0 1"))));
    CsoundOptions options(m_lists.get());
    options.rtAudioModule = QStringLiteral("null");
    options.additionalFlagsActive = true;
    options.additionalFlags = flags;
    options.runFileName1 = csd;
    QStringList lines;
    std::vector<QByteArray> bufferFlags;
    // Passing the second pointer asks for the buffer flags separately. No line may be written yet,
    // since each number is acceptable until the document is known.
    CsoundOptions::ArgumentVector arguments = options.generateCmdLine(&lines, &bufferFlags);
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n')))); // each within bounds
    // Holds because the rows consist of buffer flags alone, each with its value attached, so that
    // splitting at blanks counts them.
    QCOMPARE(int(bufferFlags.size()), int(flags.split(QLatin1Char(' ')).size()));
    for (const QByteArray &argument : arguments.arguments())
        QVERIFY(!CsoundArgumentCheck::setsBufferSize(argument));

    // Compiled, not started: the buffers are made at the start, so nothing large is allocated.
    CSOUND *csound = createCsound(nullptr);
    csoundSetMessageLevel(csound, 0);
    QCOMPARE(compileArguments(csound, arguments.argc(), arguments.argv()), 0);
    // Must come after compiling, which sets ksmps and the channel counts, and before the
    // performance starts, when the buffers are made. The lines were empty until here, so whatever
    // they hold afterwards comes from this call.
    CsoundOptions::setDeferredBufferFlags(csound, bufferFlags, &lines);
    CSOUND_PARAMS parameters = {};
    csoundGetParams(csound, &parameters);
    // The parameters were copied into the local structure, so they can still be checked once the
    // instance is gone.
    csoundDestroy(csound);
    QCOMPARE(parameters.buffer_frames, bufferFrames);
    if (leftOut.isEmpty()) {
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
        return;
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(
                 QStringLiteral("The run options' flag \"%1\" is left out: ").arg(leftOut)),
             qPrintable(lines.first()));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file has to be
// included after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_CsoundOptions)
#include "tst_csoundoptions.moc"
