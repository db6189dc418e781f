/*
 * Holds the tables and module lists of ConfigLists to fixed expected values and to what Csound
 * itself does. The table tests build a fresh object and compare its lists, whose positions serve
 * as type and format numbers throughout. The render tests write a small mono document into a
 * temporary folder, render it with the csound program or inside this process, and judge the result
 * by the files and messages left behind. Their rows are generated from the same tables, so a type
 * or format added there is tried without a new row here.
 */
#include "engine/configlists.h"
#include "engine/csoundcompat.h"
#include "tests/soundfiletype.h"
#include "tests/testing.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// A document of one channel that renders a twentieth of a second: some types take no more
/// than one channel.
bool writeMonoCsd(const QString &path)
{
    // Neither a failed open nor a failed write (-1) gives true. The text is flushed and the file
    // closed when the local QFile goes out of scope, so a caller can hand the path to Csound at
    // once.
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
           && file.write("<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\nksmps = 64\n"
                         "nchnls = 1\n0dbfs = 1\ninstr 1\nout oscili(0.2, 440)\nendin\n"
                         "</CsInstruments>\n<CsScore>\ni 1 0 0.05\n</CsScore>\n"
                         "</CsoundSynthesizer>\n")
                  > 0;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared; a
// slot ending in _data fills the rows for the slot of the same name without that ending.
class tst_ConfigLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void formatTables();
    void languageTables();
    void writableFormat_data();
    void writableFormat();
    void defaultOutputNames_data();
    void defaultOutputNames();
    void defaultNamesAsCsoundGives_data();
    void defaultNamesAsCsoundGives();
    void everyPairAsCsoundWrites_data();
    void everyPairAsCsoundWrites();
    void audioModulesFollowTheLibrary();
    void midiModulesFollowTheLibrary();
    void refreshModulesRebuilds();
    void deviceListsOfUnknownModules();
    void runCsoundInternallyCollectsMessages();
    void runCsoundInternallyTakesManyFlags();
    void runCsoundInternallyReportsCompileErrors();

private:
    // The library's modules of one type, asked independently of ConfigLists.
    static QStringList libraryModules(const char *type);
    // Shared by the tests that write files and removed with the test object. File names in it must
    // not clash between tests, since what one test leaves is still there for the next.
    QTemporaryDir m_dir;
};

void tst_ConfigLists::initTestCase()
{
    // A failure in initTestCase keeps Qt Test from running the other test functions, so they may
    // take the folder for granted.
    QVERIFY(m_dir.isValid());
}

QStringList tst_ConfigLists::libraryModules(const char *type)
{
    // Names are copied into QStrings before the instance is destroyed, so the list outlives it.
    // They keep the library's order, which the module tests below compare too.
    QStringList names;
    CSOUND *csound = csoundCreate(nullptr);
    char *name = nullptr;
    char *moduleType = nullptr;
    // Modules are numbered from 0 without a count to ask for: the first index that does not return
    // CSOUND_SUCCESS ends the walk.
    for (int i = 0; csoundGetModule(csound, i, &name, &moduleType) == CSOUND_SUCCESS; ++i) {
        if (qstrcmp(moduleType, type) == 0)
            names << QString::fromLatin1(name);
    }
    csoundDestroy(csound);
    return names;
}

void tst_ConfigLists::formatTables()
{
    const ConfigLists lists;
    // clang-format off
    // Each type keeps its place (the settings store it): NIST Sphere at 10, OGG Vorbis last.
    QCOMPARE(lists.fileTypeNames, QStringList({
        "wav", "aiff", "au", "avr", "caf", "flac", "htk", "ircam", "mat4", "mat5",
        "nist", "paf", "pvf", "raw", "sd2", "sds", "svx", "voc", "w64", "wavex", "ogg"}));
    // Runs parallel to fileTypeNames: position 1 is "aiff" there and "*.aif;*.aiff" here. An entry
    // inserted in one list alone would shift every later type against its patterns.
    QCOMPARE(lists.fileTypeExtensions, QStringList({
        "*.wav", "*.aif;*.aiff", "*.au", "*.avr", "*.caf", "*.flac", "*.htk;*.*",
        "*.ircam;*.*", "*.mat4;*.*", "*.mat5;*.*", "*.sph;*.nist;*.*", "*.paf;*.*", "*.pvf",
        "*.raw;*.*", "*.sd2;*.*", "*.sds;*.*", "*.svx;*.*", "*.voc;*.*", "*.w64;*.wav",
        "*.wav;*.wavex", "*.ogg;*.oga"}));
    QCOMPARE(lists.fileTypeLongNames, QStringList({
        "WAVE", "AIFF", "au", "avr", "CAF", "FLAC", "htk", "ircam", "mat4", "mat5",
        "NIST Sphere", "paf", "pvf", "Raw (Headerless)", "Sound Designer II", "sds", "svx",
        "voc", "WAVE (w64)", "WAVE (wavex)", "OGG Vorbis"}));
    QCOMPARE(lists.fileFormatFlags, QStringList({
        "24bit", "short", "uchar", "schar", "float", "long", "vorbis"}));
    QCOMPARE(lists.fileFormatNames, QStringList({
        "24 Bit", "16 Bit (short)", "unsigned 8-bit", "signed 8-bit", "32 bit float",
        "long (32-bit)", "Vorbis"}));
    // One list of formats per type. The position is the type, the numbers inside are positions in
    // fileFormatFlags, so FLAC's 0, 1, 3 below mean 24bit, short and schar.
    QCOMPARE(lists.fileTypeFormats.size(), lists.fileTypeNames.size());
    QCOMPARE(lists.fileTypeFormats.value(5), QList<int>({0, 1, 3})); // FLAC: no floats
    QCOMPARE(lists.fileTypeFormats.value(20), QList<int>({6}));      // OGG: Vorbis only
    // clang-format on
}

void tst_ConfigLists::languageTables()
{
    const ConfigLists lists;
    // clang-format off
    QCOMPARE(lists.languages, QStringList({
        "English", "Spanish", "German", "French", "Portuguese", "Italian", "Turkish",
        "Finnish", "Russian", "Korean", "Persian"}));
    // Paired with the names by position: "de" at 2 belongs to German at 2.
    QCOMPARE(lists.languageCodes, QStringList({
        "en", "es", "de", "fr", "pt", "it", "tr", "fi", "ru", "kr", "fa"}));
    // clang-format on
}

void tst_ConfigLists::writableFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("format");
    // The format expected back: the requested one if the type offers it, otherwise a replacement
    // the type can hold.
    QTest::addColumn<int>("written");
    // clang-format off
    QTest::addRow("WAVE, floats")              << 0  << 4 << 4;
    QTest::addRow("FLAC, floats: 24 bits")     << 5  << 4 << 0;
    QTest::addRow("FLAC, 16 bits")             << 5  << 1 << 1;
    QTest::addRow("NIST (once nis), floats")   << 10 << 4 << 0;
    // The replacement depends on the type: 24 bits (0) becomes short (1) here, while floats on
    // FLAC become 24 bits.
    QTest::addRow("HTK, 24 bits: 16 bits")     << 6  << 0 << 1;
    QTest::addRow("OGG, 16 bits: Vorbis")      << 20 << 1 << 6;
    QTest::addRow("WAVE, Vorbis: 24 bits")     << 0  << 6 << 0;
    // The last type is 20, so 21 has no list to check against and the format comes back unchanged.
    QTest::addRow("a type past the table")     << 21 << 4 << 4;
    // Formats end at 6. With a known type, a number outside the table is replaced like any format
    // the type does not offer.
    QTest::addRow("a format past the table")   << 1  << 9 << 0;
    // clang-format on
}

void tst_ConfigLists::writableFormat()
{
    QFETCH(int, type);
    QFETCH(int, format);
    QFETCH(int, written);
    const ConfigLists lists;
    QCOMPARE(lists.writableFormat(type, format), written);
}

void tst_ConfigLists::defaultOutputNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    // clang-format off
    QTest::addRow("WAVE")     << 0  << "test.wav";
    QTest::addRow("AIFF")     << 1  << "test.aif";
    QTest::addRow("FLAC")     << 5  << "test.flac";
    QTest::addRow("CAF")      << 4  << "test.caf";
    // No suffix at all, although the file patterns for this type begin with "*.htk".
    QTest::addRow("HTK")      << 6  << "test";
    QTest::addRow("NIST")     << 10 << "test.sph";
    QTest::addRow("w64")      << 18 << "test.wav";
    QTest::addRow("wavex")    << 19 << "test.wav";
    QTest::addRow("OGG")      << 20 << "test.ogg";
    QTest::addRow("past the table") << 21 << "test.wav";
    // Numbers outside the table on either side fall back to the WAVE name.
    QTest::addRow("before the table") << -1 << "test.wav";
    // clang-format on
}

void tst_ConfigLists::defaultOutputNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    const ConfigLists lists;
    QCOMPARE(lists.defaultOutputName(type), name);
}

void tst_ConfigLists::defaultNamesAsCsoundGives_data()
{
    QTest::addColumn<int>("type");
    const ConfigLists lists;
    for (int type = 0; type < lists.fileTypeNames.size(); ++type)
        QTest::addRow("%s", qPrintable(lists.fileTypeNames[type])) << type;
}

void tst_ConfigLists::defaultNamesAsCsoundGives()
{
    // Every type the preferences offer for a render: the csound program, given the type and
    // no output name, writes the file the program's render without a name writes.
    QFETCH(int, type);
    const QString csound = QStandardPaths::findExecutable(QStringLiteral("csound"));
    if (csound.isEmpty())
        QSKIP("the csound program is not installed");
    const ConfigLists lists;
    // Each row gets a new folder, with the X's replaced by a unique ending, so the listing below
    // can hold nothing from another row.
    QTemporaryDir folder(m_dir.filePath(QStringLiteral("named-XXXXXX")));
    QVERIFY(folder.isValid());
    QVERIFY(writeMonoCsd(folder.filePath(QStringLiteral("mono.csd"))));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("SFDIR")); // relative names land in the folder
    process.setProcessEnvironment(environment);
    // The first format offered stands for the type: for OGG that is 6, giving
    // "--format=ogg:vorbis". The list must not be empty, as first() requires an element.
    const int format = lists.fileTypeFormats[type].first();
    process.start(csound, {QStringLiteral("-d"),
                           QStringLiteral("--format=%1:%2")
                               .arg(lists.fileTypeNames[type], lists.fileFormatFlags[format]),
                           QStringLiteral("mono.csd")});
    // False if the program did not start or ran past the limit. The exit code is not looked at;
    // the files in the folder decide.
    QVERIFY(process.waitForFinished(waitLimitMs));
    QStringList written = QDir(folder.path()).entryList(QDir::Files);
    written.removeOne(QStringLiteral("mono.csd"));
    // Comparing the whole list catches a missing file, a wrong name and an additional file alike.
    QCOMPARE(written, QStringList{lists.defaultOutputName(type)});
}

void tst_ConfigLists::everyPairAsCsoundWrites_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("offered");
    const ConfigLists lists;
    for (int type = 0; type < lists.fileTypeNames.size(); ++type) {
        // Pairs that are not offered get rows too: 21 types by 7 formats make 147 rows.
        for (int format = 0; format < lists.fileFormatFlags.size(); ++format)
            QTest::addRow("%s:%s", qPrintable(lists.fileTypeNames[type]),
                          qPrintable(lists.fileFormatFlags[format]))
                << type << format << lists.fileTypeFormats[type].contains(format);
    }
}

void tst_ConfigLists::everyPairAsCsoundWrites()
{
    // Every pair the tables offer writes a file of its type; Csound refuses every other, and
    // so none may be offered. A mono orchestra: some types take one channel only.
    QFETCH(int, type);
    QFETCH(int, format);
    QFETCH(bool, offered);
    const QString csd = m_dir.filePath(QStringLiteral("mono.csd"));
    // Written by the first row that needs it and reused by the rest.
    if (!QFileInfo::exists(csd))
        QVERIFY(writeMonoCsd(csd));
    ConfigLists lists;
    const QString name = lists.fileTypeNames[type];
    const QString output = m_dir.filePath(QStringLiteral("pair") + lists.fileTypeSuffix(type));
    // Types with the same suffix share this path, as WAVE and wavex may. A file left by an earlier
    // row must not be mistaken for this row's output.
    QFile::remove(output);
    lists.runCsoundInternally(
        {QStringLiteral("-d"),
         QStringLiteral("--format=%1:%2").arg(name, lists.fileFormatFlags[format]),
         QStringLiteral("-o") + output, csd});
    // Csound ends a refused render too, with "1 errors in performance".
    static const QRegularExpression clean(QStringLiteral("(^|\\s)0 errors in performance"));
    // The pattern wants the start of the text or white space before the 0, so "10 errors in
    // performance" does not count as a clean render.
    const bool written = lists.messages.contains(clean);
    // Checked both ways: an offered pair that Csound refuses fails, and so does a pair it writes
    // that the tables leave out. A failure shows the end of the messages.
    QVERIFY2(written == offered, qPrintable(lists.messages.right(400)));
    if (offered)
        QVERIFY2(isSoundFileOfType(output, name), qPrintable(output));
}

void tst_ConfigLists::audioModulesFollowTheLibrary()
{
    const ConfigLists lists;
    // The order counts as well: the library's modules as it lists them, then "null".
    QCOMPARE(lists.rtAudioNames, libraryModules("audio") << QStringLiteral("null"));
    QCOMPARE(lists.rtAudioNames.last(), QStringLiteral("null"));
}

void tst_ConfigLists::midiModulesFollowTheLibrary()
{
    const ConfigLists lists;
    QStringList expected = libraryModules("midi");
    const bool jackAudio = libraryModules("audio").contains(QStringLiteral("jack"));
    if (jackAudio)
        expected << QStringLiteral("jack"); // after every MIDI module
    expected << QStringLiteral("virtual") << QStringLiteral("none");
    QCOMPARE(lists.rtMidiNames, expected);
    // The comparison above would accept a second "jack" if the library listed a MIDI module of
    // that name; this count would not.
    QCOMPARE(lists.rtMidiNames.count(QStringLiteral("jack")), jackAudio ? 1 : 0);
}

void tst_ConfigLists::refreshModulesRebuilds()
{
    ConfigLists lists;
    const QStringList audio = lists.rtAudioNames;
    const QStringList midi = lists.rtMidiNames;
    // One list is given an extra entry and the other emptied, so neither appending to the old
    // contents nor refilling only empty lists would pass.
    lists.rtAudioNames << QStringLiteral("stale");
    lists.rtMidiNames.clear();
    lists.refreshModules();
    QCOMPARE(lists.rtAudioNames, audio); // rebuilt, not appended to
    QCOMPARE(lists.rtMidiNames, midi);
}

void tst_ConfigLists::deviceListsOfUnknownModules()
{
    // The name goes to the library unchanged; a module it does not know offers no device.
    ConfigLists lists;
    QVERIFY(lists.getMidiInputDevices(QStringLiteral("no-such-module")).isEmpty());
    QVERIFY(lists.getMidiOutputDevices(QStringLiteral("no-such-module")).isEmpty());
    QVERIFY(lists.getAudioInputDevices(QStringLiteral("no-such-module")).isEmpty());
    QVERIFY(lists.getAudioOutputDevices(QStringLiteral("no-such-module")).isEmpty());
}

void tst_ConfigLists::runCsoundInternallyCollectsMessages()
{
    ConfigLists lists;
    const QString wav = m_dir.filePath(QStringLiteral("internal.wav"));
    const QStringList lines = lists.runCsoundInternally(
        {QStringLiteral("-o") + wav, fixture(QStringLiteral("beep.csd"))});
    QVERIFY(!lines.isEmpty());
    // The returned lines are the stored messages cut at each newline, so a final newline shows up
    // as an empty last line.
    QCOMPARE(lines, lists.messages.split(QLatin1Char('\n')));
    QVERIFY2(lists.messages.contains(QLatin1String("end of score")), qPrintable(lists.messages));
    // The size is 0 for a missing file too, so this also covers a render that wrote none.
    QVERIFY(QFileInfo(wav).size() > 0); // the score was performed to its end
}

void tst_ConfigLists::runCsoundInternallyTakesManyFlags()
{
    // More flags than the 32 a fixed vector would hold: the vector grows with them.
    ConfigLists lists;
    QStringList flags;
    for (int i = 0; i < 40; ++i)
        flags << QStringLiteral("-d");
    // The document comes last, as argument 42. If the tail of the list were dropped, there would
    // be no score to reach the end of.
    flags << QStringLiteral("-n") << fixture(QStringLiteral("beep.csd"));
    lists.runCsoundInternally(flags);
    QVERIFY2(lists.messages.contains(QLatin1String("end of score")), qPrintable(lists.messages));
}

void tst_ConfigLists::runCsoundInternallyReportsCompileErrors()
{
    ConfigLists lists;
    const QString csd = m_dir.filePath(QStringLiteral("broken.csd"));
    QFile file(csd);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\n"
               "aSig nosuchopcode 1\nendin\n</CsInstruments>\n"
               "<CsScore>\ni1 0 1\n</CsScore>\n</CsoundSynthesizer>\n");
    // Closing flushes the buffered text to disk. The QFile is still in scope during the run below,
    // so without this Csound could read an empty file.
    file.close();
    const QStringList lines = lists.runCsoundInternally({QStringLiteral("-n"), csd});
    QVERIFY2(lists.messages.contains(QLatin1String("error"), Qt::CaseInsensitive),
             qPrintable(lists.messages));
    // The messages must name the unknown opcode, not just report that something failed.
    QVERIFY2(lists.messages.contains(QLatin1String("nosuchopcode")), qPrintable(lists.messages));
    QCOMPARE(lines, lists.messages.split(QLatin1Char('\n')));
}

// Creates a QCoreApplication, so these tests need no display. The moc file is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(tst_ConfigLists)
#include "tst_configlists.moc"
