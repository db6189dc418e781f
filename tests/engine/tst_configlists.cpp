#include "engine/configlists.h"
#include "engine/csoundcompat.h"
#include "tests/testing.h"

#include <QTemporaryDir>
#include <QTest>

class tst_ConfigLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void formatTables();
    void languageTables();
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
    QTemporaryDir m_dir;
};

void tst_ConfigLists::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QStringList tst_ConfigLists::libraryModules(const char *type)
{
    QStringList names;
    CSOUND *csound = csoundCreate(nullptr);
    char *name = nullptr;
    char *moduleType = nullptr;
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
    QCOMPARE(lists.fileTypeNames, QStringList({
        "wav", "aiff", "au", "avr", "caf", "flac", "htk", "ircam", "mat4", "mat5",
        "nis", "paf", "pvf", "raw", "sd2", "sds", "svx", "voc", "w64", "wavex"}));
    QCOMPARE(lists.fileTypeExtensions, QStringList({
        "*.wav", "*.aif;*.aiff", "*.au", "*.avr", "*.caf", "*.flac", "*.htk;*.*",
        "*.ircam;*.*", "*.mat4;*.*", "*.mat5;*.*", "*.nis;*.*", "*.paf;*.*", "*.pvf",
        "*.raw;*.*", "*.sd2;*.*", "*.sds;*.*", "*.svx;*.*", "*.voc;*.*", "*.w64;*.wav",
        "*.wavex;*.wav"}));
    QCOMPARE(lists.fileTypeLongNames, QStringList({
        "WAVE", "AIFF", "au", "avr", "CAF", "FLAC", "htk", "ircam", "mat4", "mat5", "nis",
        "paf", "pvf", "Raw (Headerless)", "Sound Designer II", "sds", "svx", "voc",
        "WAVE (w64)", "WAVE (wavex)"}));
    QCOMPARE(lists.fileFormatFlags, QStringList({
        "24bit", "short", "uchar", "schar", "float", "long"}));
    QCOMPARE(lists.fileFormatNames, QStringList({
        "24 Bit", "16 Bit (short)", "unsigned 8-bit", "signed 8-bit", "32 bit float",
        "long (32-bit)"}));
    // clang-format on
}

void tst_ConfigLists::languageTables()
{
    const ConfigLists lists;
    // clang-format off
    QCOMPARE(lists.languages, QStringList({
        "English", "Spanish", "German", "French", "Portuguese", "Italian", "Turkish",
        "Finnish", "Russian", "Korean", "Persian"}));
    QCOMPARE(lists.languageCodes, QStringList({
        "en", "es", "de", "fr", "pt", "it", "tr", "fi", "ru", "kr", "fa"}));
    // clang-format on
}

void tst_ConfigLists::audioModulesFollowTheLibrary()
{
    const ConfigLists lists;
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
    QCOMPARE(lists.rtMidiNames.count(QStringLiteral("jack")), jackAudio ? 1 : 0);
}

void tst_ConfigLists::refreshModulesRebuilds()
{
    ConfigLists lists;
    const QStringList audio = lists.rtAudioNames;
    const QStringList midi = lists.rtMidiNames;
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
    QCOMPARE(lines, lists.messages.split(QLatin1Char('\n')));
    QVERIFY2(lists.messages.contains(QLatin1String("end of score")), qPrintable(lists.messages));
    QVERIFY(QFileInfo(wav).size() > 0); // the score was performed to its end
}

void tst_ConfigLists::runCsoundInternallyTakesManyFlags()
{
    // More flags than the 32 a fixed vector would hold: the vector grows with them.
    ConfigLists lists;
    QStringList flags;
    for (int i = 0; i < 40; ++i)
        flags << QStringLiteral("-d");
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
    file.close();
    const QStringList lines = lists.runCsoundInternally({QStringLiteral("-n"), csd});
    QVERIFY2(lists.messages.contains(QLatin1String("error"), Qt::CaseInsensitive),
             qPrintable(lists.messages));
    QVERIFY2(lists.messages.contains(QLatin1String("nosuchopcode")), qPrintable(lists.messages));
    QCOMPARE(lines, lists.messages.split(QLatin1Char('\n')));
}

QTEST_GUILESS_MAIN(tst_ConfigLists)
#include "tst_configlists.moc"
