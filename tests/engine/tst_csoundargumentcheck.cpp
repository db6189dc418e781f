/*
 * Tests the check that stands between Csound and the flags that pages, run options and CSD texts
 * bring. One group of rows judges single flags and hands the accepted ones to a live Csound
 * instance that those rows share. Others join a command line's words, single out numbers beyond
 * their bounds, add up buffer sizes over a sequence of flags, and rewrite the options sections of
 * a CSD. In the tables an empty refusal or problem means that the input passes; otherwise it is a
 * fragment that the reported reason must contain.
 */
#include "engine/csoundargumentcheck.h"

#include "engine/csoundcompat.h"

#include <QTest>

#include <cstdarg>

using Origin = CsoundArgumentCheck::Origin;

// Lets QTest keep an Origin in a data column and QFETCH read it back. The macro specialises a
// template of the global namespace, so it has to stay outside the unnamed one below and ahead of
// the first addColumn<Origin>.
Q_DECLARE_METATYPE(CsoundArgumentCheck::Origin)

namespace {

// Swallows Csound's messages so that they don't mix with the test log. The signature is the one
// csoundSetMessageCallback expects, which is why <cstdarg> is included.
void silent(CSOUND *, int, const char *, va_list) {}

} // namespace

class tst_CsoundArgumentCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void flags_data();
    void flags();
    void runOptionsJoinValues();
    void boundsRefusal_data();
    void boundsRefusal();
    void bufferBytes_data();
    void bufferBytes();
    void csdText_data();
    void csdText();

private:
    CSOUND *m_csound = nullptr; // takes every flag the check lets through
};

// Runs once, before the first row, so the options set by flags() pile up on one instance and are
// not reset between rows. The callback goes in straight after creation, so that setting options is
// already quiet.
void tst_CsoundArgumentCheck::initTestCase()
{
    m_csound = csoundCreate(nullptr);
    csoundSetMessageCallback(m_csound, &silent);
}

// Runs once after the last test function; the instance has to outlive every row of flags().
void tst_CsoundArgumentCheck::cleanupTestCase()
{
    csoundDestroy(m_csound);
}

// Builds the rows for flags(). A row with an empty refusal does more than expect acceptance: its
// flag is really set on the shared instance. A flag that does something as soon as it is set
// therefore can't simply be added as an accepted row.
void tst_CsoundArgumentCheck::flags_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<Origin>("origin");
    QTest::addColumn<QString>("refusal"); // a part of the reason; empty: the flag is taken
    const Origin page = Origin::Page;
    const Origin user = Origin::RunOptions;
    // clang-format off
    // What pages set: each is also given to a Csound instance, which must take it.
    for (const char *flag : {"-odac", "-odac:hw:0", "-n", "-m0", "-d", "-dm0", "-m0d", "-m-1",
                             "--nodisplays", "-+rtaudio=null", "-b256", "-B1024", "-b-4",
                             "-k100", "-r48000", "-t60", "-t0.5d", "-H1", "-Z", "-Z2",
                             "--sample-accurate", "-iadc", "-iadc:hw:1", "-iadc2", "-M0", "-Ma",
                             "-Q0", "--midi-device=0", "-o/tmp/render.wav", "--output=dac",
                             "--format=wav:float", "-W", "-f", "-3", "--env:SSDIR=/tmp",
                             "--env:INCDIR+=/tmp", "--env:CSNOSTOP=yes", "--strset1=hello",
                             "--omacro:A=1", "--smacro:B=2", "--ksmps=32",
                             "--sample-rate=48000", "--nchnls=2", "--nchnls_i=1", "--0dbfs=1",
                             "--limiter=0.9", "--limiter", "--realtime", "--daemon",
                             "-+msg_color=0", "-+msg_color", "-+id_title=x",
                             "-+ignore_csopts=1", "-+rtmidi=alsaseq", "--sched",
                             "--midi-key-cps=4", "--midi-velocity-amp=5", "--print_version",
                             "--csd-line-nums=1", "--m-warnings=0", "--messagelevel=0", "-j2",
                             "--num-threads=2", "--aft-zero",
                             "--keep-sorted-score", "-v", "--syntax-check-only"})
        QTest::addRow("%s", flag) << QByteArray(flag) << page << QString();
    // Two letters and 4094 more make 4096 bytes, the longest flag taken. The row "longer than any
    // flag" has one byte more, 4097, and is refused.
    QTest::addRow("as long as a flag may be") << QByteArray("-o") + QByteArray(4094, 'a') << page
                                             << QString();
    // Csound would jump to its exit point, or take a word for a file.
    QTest::addRow("empty") << QByteArray() << page << "not an option";
    // A lone dash passes a test for a leading dash but names no option, so it gets the same reason
    // as an empty flag.
    QTest::addRow("a dash") << QByteArray("-") << page << "not an option";
    QTest::addRow("a word") << QByteArray("dac") << page << "take a word as the name of a file";
    QTest::addRow("-o without a value") << QByteArray("-o") << page << "-o needs a value";
    QTest::addRow("-i without a value") << QByteArray("-i") << page << "-i needs a value";
    QTest::addRow("-m without a number") << QByteArray("-m") << page << "-m needs a number";
    QTest::addRow("-m with a word") << QByteArray("-mx") << page << "-m needs a number";
    // Letters can be run together behind one dash. The check steps over d, which takes no value,
    // reaches b with nothing behind it, and names -b in its reason, not the whole -db.
    QTest::addRow("-b after -d, without a number") << QByteArray("-db") << page << "-b needs a number";
    QTest::addRow("-o stdin") << QByteArray("-ostdin") << page << "cannot be stdin";
    QTest::addRow("--output=stdin") << QByteArray("--output=stdin") << user << "cannot be stdin";
    QTest::addRow("-i stdout") << QByteArray("-istdout") << user << "cannot be stdout";
    QTest::addRow("a negative tempo") << QByteArray("-t-1") << page << "-t needs a tempo";
    // Tempos are plain decimals here: -t0.5d above is taken, with d read as the next letter, while
    // a sign, an exponent or a 0x prefix is refused.
    QTest::addRow("a tempo with an exponent") << QByteArray("-t1e5") << page << "-t needs a tempo";
    QTest::addRow("a hexadecimal tempo") << QByteArray("-t0x10") << user << "-t needs a tempo";
    QTest::addRow("an unknown long option") << QByteArray("--no-such-flag") << page
                                           << "knows no option --no-such-flag";
    QTest::addRow("an unknown long option's value") << QByteArray("--no-such=1") << page
                                                   << "knows no option --no-such";
    // Close to --m-warnings, which is taken above; long names have to match as a whole, so a
    // familiar beginning is not enough.
    QTest::addRow("--m-colors") << QByteArray("--m-colors=1") << page << "knows no option";
    QTest::addRow("an unknown letter") << QByteArray("-y") << page << "knows no option -y";
    QTest::addRow("an unknown letter after others") << QByteArray("-dny") << page
                                                   << "knows no option -y";
    // A long option or a -+ variable can't follow other letters; it has to be a flag of its own.
    QTest::addRow("a long option inside") << QByteArray("-d-nosound") << page << "only begin";
    QTest::addRow("a variable inside") << QByteArray("-d+msg_color=1") << page << "only begin";
    QTest::addRow("-+ alone") << QByteArray("-+") << page << "needs the name";
    QTest::addRow("-+ without a name") << QByteArray("-+=1") << page << "needs the name";
    // The reason tells the user what to write in its place, so the suggested spelling is part of
    // what is tested.
    QTest::addRow("-+no-") << QByteArray("-+no-such_thing") << user << "write -+such_thing=0";
    QTest::addRow("an unknown format") << QByteArray("--format=wave") << page
                                      << "no output format \"wave\"";
    QTest::addRow("an empty format") << QByteArray("--format=wav:") << page << "no output format";
    QTest::addRow("--env: without =") << QByteArray("--env:SSDIR") << page << "NAME=VALUE";
    QTest::addRow("--env: with a digit first") << QByteArray("--env:9X=1") << page << "NAME=VALUE";
    QTest::addRow("--env: without a name") << QByteArray("--env:=1") << page << "NAME=VALUE";
    QTest::addRow("--env: with a blank") << QByteArray("--env:A B=1") << page << "NAME=VALUE";
    QTest::addRow("--strset without =") << QByteArray("--strset1") << page << "--strset needs";
    QTest::addRow("--strset without an index") << QByteArray("--strset=x") << page << "--strset needs";
    // The index is a number in range for an int, yet far above the highest one taken, 65535.
    QTest::addRow("--strset of a huge index") << QByteArray("--strset2000000000=x") << page
                                             << "at most 65535";
    QTest::addRow("an empty value") << QByteArray("--iobufsamps=") << page << "needs a value";
    // The byte is a line end with a second flag behind it. The flag is refused whole, not cut down
    // to the -odac in front.
    QTest::addRow("a control character") << QByteArray("-odac\n-@x") << page << "control character";
    QTest::addRow("longer than any flag") << QByteArray("-o") + QByteArray(4095, 'a') << page
                                         << "longer than any option";
    // Csound acts on these while it reads them: nobody sets them.
    for (const Origin origin : {page, user}) {
        // Goes into the row names so that the two passes of the loop give names that can be told
        // apart in the log.
        const char *who = origin == page ? "page" : "run options";
        QTest::addRow("%s: -@", who) << QByteArray("-@options.txt") << origin << "reads more options";
        // The scan must go on past d and m0 to find the @. A check of the first letter alone would
        // let this through.
        QTest::addRow("%s: -@ after others", who) << QByteArray("-dm0@x") << origin << "reads more options";
        QTest::addRow("%s: -U", who) << QByteArray("-Usndinfo") << origin << "runs a utility";
        // The number after -b ends at the first character that is no digit, and U is then read as
        // the next letter. 128 is in bounds, so the refusal can come only from the U.
        QTest::addRow("%s: -U after a number", who) << QByteArray("-b128Usndinfo") << origin << "runs a utility";
        QTest::addRow("%s: --utility", who) << QByteArray("--utility=sndinfo") << origin << "runs a utility";
        QTest::addRow("%s: -z", who) << QByteArray("-z1") << origin << "list of opcodes";
        QTest::addRow("%s: --list-opcodes", who) << QByteArray("--list-opcodes2") << origin << "list of opcodes";
        QTest::addRow("%s: --help", who) << QByteArray("--help") << origin << "usage";
        QTest::addRow("%s: --version", who) << QByteArray("--version") << origin << "version";
        QTest::addRow("%s: --devices", who) << QByteArray("--devices=out") << origin << "audio devices";
        QTest::addRow("%s: --midi-devices", who) << QByteArray("--midi-devices") << origin << "MIDI devices";
        QTest::addRow("%s: --get-system-sr", who) << QByteArray("--get-system-sr") << origin << "opens the audio output";
        QTest::addRow("%s: -O", who) << QByteArray("-Olog.txt") << origin << "log file";
        QTest::addRow("%s: --logfile", who) << QByteArray("--logfile=log.txt") << origin << "log file";
    }
    // What makes a run read a file, load a library, run a program or use the network: the
    // user's run options may, as in a .csd run; a page may not.
    const struct
    {
        // The flag serves both as the data and as part of the row name, so an entry listed twice
        // would give two rows of the same name.
        const char *flag;
        const char *refusal;
    } userOnly[] = {
        {"-i/tmp/in.wav", "only real-time input"},
        {"--input=in.wav", "only real-time input"},
        {"-i|cat", "only real-time input"},
        {"-iadcx", "only real-time input"},
        {"-o|lame - out.mp3", "runs a program"},
        {"--output=|lame - out.mp3", "runs a program"},
        {"-Lscore.txt", "reads score lines"},
        {"--score-in=score.txt", "reads score lines"},
        {"-Fsong.mid", "reads a MIDI file"},
        {"--midifile=song.mid", "reads a MIDI file"},
        {"-xextract.txt", "extract file"},
        {"--extract-score=extract.txt", "extract file"},
        {"--opcode-lib=libnothing.so", "loads the code of a library"},
        {"--port=12345", "listens on the network"},
        {"-+rtmidi=devfile", "files that -M and -Q name"},
        {"-+rtmidi=DevFile", "files that -M and -Q name"},
        // Csound's start runs Cscore on the calling thread, without end.
        {"-C", "through Cscore"},
        {"-dC", "through Cscore"},
        {"--cscore", "through Cscore"},
        // Without an audio device, Csound's compile crashes.
        {"--use-system-sr", "the rate comes from the audio device"},
        // A device name with '|' runs a program: ALSA's file plugin, or a pipe.
        {"-odac:file:'|touch x'", "runs a program"},
        {"--output=dac:file:'|touch x'", "runs a program"},
        {"-iadc:file:'|touch x'", "runs a program"},
        {"--input=adc:file:'|touch x'", "runs a program"},
        {"-Mhw:1|x", "may run a program"},
        {"-Qhw:1|x", "may run a program"},
        {"--midi-device=hw:1|x", "may run a program"},
    };
    // Each entry gives two rows: refused for a page, accepted for run options. The second has an
    // empty refusal, so flags() also sets it on the shared instance. An entry added here must
    // therefore be one that Csound takes without acting on it at once.
    for (const auto &row : userOnly) {
        QTest::addRow("page: %s", row.flag) << QByteArray(row.flag) << page << row.refusal;
        QTest::addRow("run options: %s", row.flag) << QByteArray(row.flag) << user << QString();
    }
    // Numbers Csound cannot use: it divides by a size that wrapped to 0, overflows a buffer,
    // makes a rate below 1, or starts threads without end. Refused whoever sets them.
    const struct
    {
        // The first row of a range spells out the reason with its limits. Later ones match only
        // its beginning, such as "-b takes", which still tells a number out of bounds from one
        // that can't be read ("needs a number").
        const char *flag;
        const char *refusal;
    } unusable[] = {
        {"-b-134217728", "-b takes 1 to 1048576 sample frames, or -1 to -16"},
        {"-b-67108864", "-b takes"},
        {"-b-17", "-b takes"},
        {"-b0", "-b takes"},
        {"-b1048577", "-b takes"},
        {"-b99999999999999999999", "-b takes"},
        {"-db-134217728", "-b takes"},
        {"-B-134217728", "-B takes"},
        {"-B0d", "-B takes"},
        {"--iobufsamps=-134217728", "--iobufsamps= takes"},
        {"--iobufsamps=64x", "--iobufsamps= needs a number"},
        {"--hardwarebufsamps=-134217728", "--hardwarebufsamps= takes"},
        {"--nchnls=100000", "--nchnls= takes 1 to 256 channels"},
        {"--nchnls=0", "--nchnls= takes"},
        {"--nchnls_i=257", "--nchnls_i= takes 0 to 256 channels"},
        {"--nchnls_i=-1", "--nchnls_i= takes"},
        {"--ksmps=0", "--ksmps= takes 1 to 65536 samples"},
        {"--ksmps=-1", "--ksmps= takes"},
        {"--ksmps=65537", "--ksmps= takes"},
        {"-r0", "-r takes a rate of 1 to 768000"},
        {"-r0.5", "-r takes a rate"},
        {"-r768001", "-r takes a rate"},
        {"-r-1", "-r needs a number"},
        {"-rnan", "-r needs a number"},
        {"-rinf", "-r needs a number"},
        {"-r1e300", "-r needs a number"},
        {"-r0x10", "-r needs a number"},
        {"--sample-rate=0", "--sample-rate= takes a rate"},
        {"--sample-rate=-1", "--sample-rate= needs a number"},
        {"-k0.001", "-k takes a rate"},
        {"-k-1", "-k needs a number"},
        {"--control-rate=0", "--control-rate= takes a rate"},
        {"-j0", "-j takes 1 to 256 threads"},
        {"-j1024", "-j takes"},
        {"--num-threads=1024", "--num-threads= takes"},
    };
    // Unlike the table above, both origins expect the same refusal, so none of these numbers
    // reaches the Csound instance.
    for (const auto &row : unusable) {
        QTest::addRow("page: %s", row.flag) << QByteArray(row.flag) << page << row.refusal;
        QTest::addRow("run options: %s", row.flag) << QByteArray(row.flag) << user << row.refusal;
    }
    // The edges of the bounds are taken.
    for (const char *flag : {"-b1", "-b1048576", "-b-1", "-b-16", "-B1048576", "-B-16d",
                             "--iobufsamps=-16", "--hardwarebufsamps=1048576", "--nchnls=1",
                             "--nchnls=256", "--nchnls_i=0", "--nchnls_i=256", "--ksmps=1",
                             "--ksmps=65536", "-r1", "-r768000", "-r44100.5", "-k1",
                             "-k768000", "--sample-rate=768000", "--control-rate=1",
                             "-j1", "-j256", "--num-threads=256"})
        QTest::addRow("edge: %s", flag) << QByteArray(flag) << page << QString();
    // Taken from the run options, but not tried here: they load libraries or open a socket
    // as they are read.
    QTest::addRow("page: --opcode-dir") << QByteArray("--opcode-dir=/nowhere") << page
                                       << "every library in a folder";
    QTest::addRow("page: --udp-console") << QByteArray("--udp-console=127.0.0.1:9") << page
                                        << "network address";
    // clang-format on
}

// Judges one flag and follows one of two paths. With a refusal expected, it checks the verdict and
// the reason and returns before Csound is touched. Otherwise the flag must be accepted with the
// reason left empty, and is then set on the shared instance, so the check is measured against
// Csound itself.
void tst_CsoundArgumentCheck::flags()
{
    QFETCH(QByteArray, flag);
    QFETCH(Origin, origin);
    QFETCH(QString, refusal);
    QString reason;
    const bool accepted = CsoundArgumentCheck::accepts(flag, &reason, origin);
    if (!refusal.isEmpty()) {
        QVERIFY2(!accepted, flag.constData());
        // Compares a fragment, so the wording around it may change. The fragment still proves that
        // the flag was refused for the intended cause and not by some other rule.
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
        return;
    }
    QVERIFY2(accepted, qPrintable(reason));
    QVERIFY(reason.isEmpty());
    // Csound takes it (a flag it refuses would end this program here).
    QCOMPARE(csoundSetOption(m_csound, flag.constData()), 0);
}

// Covers the splitting of a command line into flags, where a value may stand apart from its
// letter. Both lists keep the order of the arguments.
void tst_CsoundArgumentCheck::runOptionsJoinValues()
{
    // A command line's flag and value in two arguments become one; what cannot be set is
    // listed, with its reason.
    const std::vector<QByteArray> arguments = {
        "-o", "dac", "-m", "0", "stray", "-@", "x.txt", "--no", "-b", "--realtime", "-Usndinfo"};
    std::vector<CsoundArgumentCheck::Refusal> refused;
    const std::vector<QByteArray> flags = CsoundArgumentCheck::settableFlags(arguments, &refused);
    // -o takes dac and -m takes 0. -b does not take --realtime, since that begins with a dash: -b
    // is refused for want of a number and --realtime survives as a flag of its own.
    QCOMPARE(flags, (std::vector<QByteArray>{"-odac", "-m0", "--realtime"}));
    QStringList refusedFlags;
    for (const CsoundArgumentCheck::Refusal &refusal : refused) {
        QVERIFY2(!refusal.reason.isEmpty(), qPrintable(refusal.flag));
        refusedFlags << refusal.flag;
    }
    // x.txt is listed by itself, so -@ does not draw in the word after it as -o does.
    QCOMPARE(refusedFlags, (QStringList{"stray", "-@", "x.txt", "--no", "-b", "-Usndinfo"}));
}

// Rows for the narrower question of whether a number in the flag is unusable. Flags that accepts()
// turns down for another cause, such as -@x, must give an empty answer here.
void tst_CsoundArgumentCheck::boundsRefusal_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<QString>("refusal"); // a part of the reason; empty: none
    // clang-format off
    QTest::addRow("a buffer that wraps") << QByteArray("-b-134217728") << "-b takes";
    // d and m0 are passed over first; the 0 that counts is the one after b.
    QTest::addRow("after other letters") << QByteArray("-dm0b0") << "-b takes";
    QTest::addRow("channels") << QByteArray("--nchnls=100000") << "--nchnls= takes";
    // 1e3 would be 1000, well inside 1 to 768000, but a rate must be written as a plain decimal,
    // and the way of writing counts as a bounds refusal too.
    QTest::addRow("a rate written otherwise") << QByteArray("-r1e3") << "-r needs a number";
    // Refused for other reasons, or not at all: no number of theirs is out of bounds.
    QTest::addRow("a number in bounds") << QByteArray("-b256") << QString();
    // A missing number is not a number out of bounds, although accepts() refuses this flag.
    QTest::addRow("a flag without its number") << QByteArray("-b") << QString();
    QTest::addRow("an unknown flag") << QByteArray("--no-such-flag") << QString();
    QTest::addRow("an options file") << QByteArray("-@x") << QString();
    QTest::addRow("Cscore") << QByteArray("-C") << QString();
    // clang-format on
}

// Only the returned text tells the outcome: empty means no objection to the numbers, which is not
// the same as the flag being acceptable.
void tst_CsoundArgumentCheck::boundsRefusal()
{
    QFETCH(QByteArray, flag);
    QFETCH(QString, refusal);
    const QString reason = CsoundArgumentCheck::boundsRefusal(flag);
    if (refusal.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
}

// Builds sequences in which each flag is fine alone and only the product is too large. The size is
// frames × channels × 8 bytes, and a negative buffer counts control periods. So -b-16 with ksmps
// 65536 is 16 × 65536 = 1048576 frames, and with 256 channels 2147483648 bytes, one more than a
// signed 32-bit integer holds.
void tst_CsoundArgumentCheck::bufferBytes_data()
{
    // Flags set in order on an instance whose header (once compiled) says ksmps and nchnls;
    // the first flag that would make a buffer larger than Csound can count is refused.
    QTest::addColumn<QByteArrayList>("flags");
    QTest::addColumn<int>("buffer"); // -b in force before them
    // Starting values for ksmps and channels; a flag in the sequence that sets the same number
    // replaces them for the flags after it.
    QTest::addColumn<int>("ksmps");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QByteArray>("refusedFlag"); // empty: every flag is taken
    QTest::addColumn<QString>("refusal");        // a part of the reason
    const QByteArray none;
    // clang-format off
    QTest::addRow("output: control periods, channels last") << QByteArrayList{"-b-16", "--ksmps=65536", "--nchnls=256"}
        << 0 << 10 << 1 << QByteArray("--nchnls=256") << "the output buffer (-b) would take 2147483648 bytes, 1048576 sample frames of 256 channels";
    // The same three numbers as in the row above in another order. The blame moves to whichever
    // flag completes the product, here --ksmps.
    QTest::addRow("output: ksmps last") << QByteArrayList{"--nchnls=256", "-b-16", "--ksmps=65536"}
        << 0 << 10 << 1 << QByteArray("--ksmps=65536") << "the output buffer (-b)";
    // A positive buffer is already in frames, so ksmps plays no part: 1048576 × 256 × 8 bytes.
    QTest::addRow("output: sample frames") << QByteArrayList{"--nchnls=256", "--iobufsamps=1048576"}
        << 0 << 10 << 1 << QByteArray("--iobufsamps=1048576") << "the output buffer (-b) would take 2147483648 bytes";
    QTest::addRow("output: in a run of letters") << QByteArrayList{"--ksmps=65536", "--nchnls=256", "-dm0b-16"}
        << 0 << 10 << 1 << QByteArray("-dm0b-16") << "the output buffer (-b)";
    // The output has one channel and needs only 8 MiB. The 256 input channels bring the input
    // buffer to 2 GiB, so the reason must name the input.
    QTest::addRow("input: its own channels") << QByteArrayList{"--nchnls=1", "--nchnls_i=256", "--ksmps=65536", "-b-16"}
        << 0 << 10 << 1 << QByteArray("-b-16") << "the input buffer (-b) would take 2147483648 bytes";
    QTest::addRow("input: channels last") << QByteArrayList{"-b-16", "--ksmps=65536", "--nchnls_i=256"}
        << 0 << 10 << 1 << QByteArray("--nchnls_i=256") << "the input buffer (-b)";
    // With 0 input channels the input counts as many as the output, and the output is the one
    // named. 1048576 × 129 × 8 is 1082130432 bytes: it would fit a signed 32-bit integer, but is
    // one channel above the bound of 1 GiB.
    QTest::addRow("input: as many as the output") << QByteArrayList{"--nchnls_i=0", "-B1048576"}
        << 0 << 10 << 129 << QByteArray("-B1048576") << "the output buffer (-B)";
    // Negative values count control periods for the hardware buffer too: 16 × 65536 frames of 256
    // channels.
    QTest::addRow("hardware: output") << QByteArrayList{"--ksmps=65536", "--nchnls=256", "--hardwarebufsamps=-16"}
        << 0 << 10 << 1 << QByteArray("--hardwarebufsamps=-16") << "the output buffer (-B)";
    QTest::addRow("hardware: input") << QByteArrayList{"--nchnls_i=256", "-B1048576"}
        << 0 << 10 << 1 << QByteArray("-B1048576") << "the input buffer (-B)";
    // No flag sets ksmps or channels here, so the refusal shows that the starting numbers are
    // counted.
    QTest::addRow("the header's numbers") << QByteArrayList{"-b-16"}
        << 0 << 65536 << 256 << QByteArray("-b-16") << "the output buffer (-b)";
    // --nchnls=2 replaces the 256 channels before -b-16 is weighed: 1048576 × 2 × 8 bytes is 16
    // MiB.
    QTest::addRow("fewer channels by a flag") << QByteArrayList{"--nchnls=2", "-b-16"}
        << 0 << 65536 << 256 << none << QString();
    // Up to a buffer of 1 GB, and numbers that size no buffer.
    QTest::addRow("at the bound, in periods") << QByteArrayList{"-b-16"} << 0 << 65536 << 128 << none << QString();
    // 1048576 × 128 × 8 is exactly 1 GiB, and that is still taken. Input and output reach it for
    // both -b and -B, so the bound holds for each buffer by itself and not for their sum.
    QTest::addRow("at the bound, in frames") << QByteArrayList{"--nchnls=128", "--nchnls_i=128", "-b1048576", "-B1048576"}
        << 0 << 10 << 1 << none << QString();
    // A buffer too large already (an orchestra header read after its flag): flags that do not
    // change its numbers are taken, and so is one that makes it fit.
    QTest::addRow("beside a buffer too large") << QByteArrayList{"-d", "-odac", "-b-16", "--nchnls=2"}
        << -16 << 65536 << 256 << none << QString();
    // The rates must not be turned into a ksmps. 768000 / 1 would mean 768000 samples a period,
    // and 16 such periods of 128 channels would pass 1 GiB, while the 65536 set by --ksmps lands
    // exactly on it.
    QTest::addRow("rates and threads") << QByteArrayList{"-b-16", "--ksmps=65536", "-r768000", "-k1", "-j256", "--nchnls=128"}
        << 0 << 10 << 1 << none << QString();
    // clang-format on
}

// Plays the flags of a row in order against one set of numbers, as they would be set on one
// instance, and collects those refused.
void tst_CsoundArgumentCheck::bufferBytes()
{
    QFETCH(QByteArrayList, flags);
    QFETCH(int, buffer);
    QFETCH(int, ksmps);
    QFETCH(int, channels);
    QFETCH(QByteArray, refusedFlag);
    QFETCH(QString, refusal);
    // Only the three numbers from the row are filled in; the others, such as those for the
    // hardware buffer, keep the defaults of the struct.
    CsoundArgumentCheck::BufferNumbers numbers;
    numbers.softwareBuffer = buffer;
    numbers.ksmps = ksmps;
    numbers.outputChannels = channels;
    QByteArrayList refused;
    for (const QByteArray &flag : flags) {
        QVERIFY2(CsoundArgumentCheck::accepts(flag), flag.constData()); // each within bounds
        // The numbers go in by pointer: an accepted flag writes its value into them, and the next
        // flag is weighed against the result. Without this carry-over no sequence could go over
        // the bound.
        const QString reason = CsoundArgumentCheck::bufferRefusal(flag, &numbers);
        if (reason.isEmpty())
            continue;
        refused << flag;
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
        // What is in force stays what the flags before it made.
        QVERIFY(CsoundArgumentCheck::bufferRefusal(numbers).isEmpty());
    }
    // Compares the whole list, so a second refusal, or one that falls on an earlier flag, fails
    // the row as well.
    QCOMPARE(refused, refusedFlag.isEmpty() ? QByteArrayList() : QByteArrayList{refusedFlag});
}

// Rows for the rewriting of a CSD. Text outside the options sections has to come through byte for
// byte, while each section is written anew: tags bare on their lines and one accepted flag a line.
// Many rows turn on where a piece of 4,095 bytes ends, since the byte after it counts as the start
// of a line.
void tst_CsoundArgumentCheck::csdText_data()
{
    QTest::addColumn<QByteArray>("csd");
    QTest::addColumn<QByteArray>("checked"); // the text Csound gets
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("problem"); // a part of why nothing may reach Csound; empty: none
    const QByteArray body = "<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n";
    // Csound reads a CSD in pieces of 4,095 bytes: the rest of a longer line is a line.
    const auto padded = [](int bytes, const QByteArray &rest) {
        return QByteArray(bytes, ';') + rest;
    };
    // Blanks may stand before a tag or flag at the start of a line, so this filler moves the text
    // along without changing its meaning. The semicolons of padded() are ordinary text, so a tag
    // behind them in the same piece is not at a line start.
    const auto blanks = [](int bytes, const QByteArray &rest) {
        return QByteArray(bytes, ' ') + rest;
    };
    const QString none;
    // clang-format off
    QTest::addRow("no options") << "<CsoundSynthesizer>\n" + body << "<CsoundSynthesizer>\n" + body
        << QStringList() << none;
    QTest::addRow("options taken, one a line")
        << "<CsOptions>\n -odac  -d\t-m0\n</CsOptions>\n" + body
        << "<CsOptions>\n-odac\n-d\n-m0\n</CsOptions>\n" + body << QStringList() << none;
    QTest::addRow("flags that act left out")
        << QByteArray("<CsOptions>\n-@/dev/zero -o --opcode-lib=/x.so -b-134217728 -d\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n")
        << QStringList{"-@/dev/zero", "-o", "--opcode-lib=/x.so", "-b-134217728"} << none;
    // A value is joined only if it doesn't begin with a dash. So -b and -5 are refused one by one,
    // although -b-5 written together would be within bounds.
    QTest::addRow("a value after a blank") << QByteArray("<CsOptions>\n-o dac -m 0 -b -5\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n-odac\n-m0\n</CsOptions>\n") << QStringList{"-b", "-5"} << none;
    QTest::addRow("comments") << QByteArray("<CsOptions>\n; -@x\n# -@x\n-d ; -@x\n-m0 /* -@x\n-@x */ -W\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n-d\n-m0\n-W\n</CsOptions>\n") << QStringList() << none;
    // A mark opens a comment only at the start of a word. Inside one it belongs to the word, which
    // is then refused whole instead of being cut to a valid flag such as -d.
    QTest::addRow("quotations and comment marks inside a word")
        << QByteArray("<CsOptions>\n\"-@x\" -o;x -d#x -m0/*x\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n</CsOptions>\n") << QStringList{"\"-@x\"", "-o;x", "-d#x", "-m0/*x"} << none;
    QTest::addRow("the csound command first") << QByteArray("<CsOptions>\ncsound -d\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n") << QStringList() << none;
    // What follows a tag on its line is dropped without being listed as refused, and the blanks in
    // front of the tags are not written back.
    QTest::addRow("blanks before the tags, text after them")
        << QByteArray(" \t<CsOptions> -@x\n-d\n\t </CsOptions> -@x\n") + body
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n") + body << QStringList() << none;
    // \r, \n and \r\n each end a line. The rewritten sections use \n alone.
    QTest::addRow("any line end, two sections")
        << QByteArray("<CsOptions>\r-@x\r\n-d\r</CsOptions>\r\n<CsOptions>\n-W\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n<CsOptions>\n-W\n</CsOptions>\n") << QStringList{"-@x"} << none;
    QTest::addRow("a tag in another case is none")
        << QByteArray("<csoptions>\n-@x\n</CSOPTIONS>\n") + body
        << QByteArray("<csoptions>\n-@x\n</CSOPTIONS>\n") + body << QStringList() << none;
    // Only spaces and tabs may precede a tag. After a vertical tab there is no section, so -@x
    // stays in the text as it was.
    QTest::addRow("a tag after other blanks is none")
        << QByteArray("\v<CsOptions>\n-@x\n") + body << QByteArray("\v<CsOptions>\n-@x\n") + body
        << QStringList() << none;
    QTest::addRow("a tag inside a line is no section")
        << QByteArray("prints \"<CsOptions>\"\n-@x\n") << QByteArray("prints \"<CsOptions>\"\n-@x\n")
        << QStringList() << none;
    // Where a line goes on past 4,095 bytes.
    QTest::addRow("the tag at byte 4,094 of a line") << padded(4094, "<CsOptions>\n-@x\n") + body
        << padded(4094, "<CsOptions>\n-@x\n") + body << QStringList() << none;
    // 4095 semicolons fill the first piece, so the tag opens the second and counts. In the row
    // above, with 4094, the < still falls in the first piece and the split tag is no tag.
    QTest::addRow("the tag at byte 4,095 of a line") << padded(4095, "<CsOptions>\n-@x\n-d\n</CsOptions>\n") + body
        << padded(4095, "<CsOptions>\n-d\n</CsOptions>\n") + body << QStringList{"-@x"} << none;
    QTest::addRow("the tag at byte 8,190 of a line") << padded(8190, "<CsOptions>\n-@x\n-d\n</CsOptions>\n") + body
        << padded(8190, "<CsOptions>\n-d\n</CsOptions>\n") + body << QStringList{"-@x"} << none;
    // \r is byte 4,095 and \n begins the next piece, where it makes an empty line; the tag behind
    // it is at a line start either way.
    QTest::addRow("a line end across byte 4,095") << padded(4094, "\r\n<CsOptions>\n-@x\n</CsOptions>\n")
        << padded(4094, "\r\n<CsOptions>\n</CsOptions>\n") << QStringList{"-@x"} << none;
    // 4084 blanks and the 11 bytes of the tag fill one piece. "-@x -d" then starts a new one and
    // is read as options, not dropped as text behind the tag.
    QTest::addRow("the rest of a long start tag's line") << blanks(4084, "<CsOptions>-@x -d\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n") << QStringList{"-@x"} << none;
    // 4070 + 11 + 6 bytes and the line end come to 4088, inside one piece, so the flags are
    // dropped with the rest of the tag's line.
    QTest::addRow("a long start tag's line ending in its piece") << blanks(4070, "<CsOptions>-@x -d\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n</CsOptions>\n") << QStringList() << none;
    // The piece ends right after -d (4093 + 2), so what looks like one word is two, and only the
    // second is refused.
    QTest::addRow("a flag split at byte 4,095")
        << "<CsOptions>\n" + blanks(4093, "-d-@x\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n") << QStringList{"-@x"} << none;
    QTest::addRow("a line of options ending at byte 4,095")
        << "<CsOptions>\n" + blanks(4093, "-d\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n") << QStringList() << none;
    // Where the section ends for Csound.
    QTest::addRow("an end tag in another case")
        << QByteArray("<CsOptions>\n-d\n</csoptions>\n-@x\n</CSOPTIONS>\n--opcode-lib=/x.so\n</CsOptions>\n") + body
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n") + body
        << QStringList{"</csoptions>", "-@x", "</CSOPTIONS>", "--opcode-lib=/x.so"} << none;
    // The blank splits the first of these into two words, and neither form closes the section.
    // Everything up to the exact tag is therefore still judged as options.
    QTest::addRow("an end tag with a blank, or without its bracket")
        << QByteArray("<CsOptions>\n</CsOptions >\n-@x\n</CsOptions\n-@y\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n</CsOptions>\n") << QStringList{"</CsOptions", ">", "-@x", "</CsOptions", "-@y"} << none;
    // An end tag counts only at the start of a line. Behind a flag it is one more refused word,
    // and the section runs on.
    QTest::addRow("an end tag after a flag") << QByteArray("<CsOptions>\n-d </CsOptions>\n-@x\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n") << QStringList{"</CsOptions>", "-@x"} << none;
    QTest::addRow("an end tag after other blanks") << QByteArray("<CsOptions>\n\f</CsOptions>\n-@x\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n</CsOptions>\n") << QStringList{"\f</CsOptions>", "-@x"} << none;
    QTest::addRow("an end tag with text after it") << QByteArray("<CsOptions>\n-d\n</CsOptions>-@x --opcode-lib=/x.so\n") + body
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n") + body << QStringList() << none;
    // -d completes the piece, which puts the end tag at a line start. The section closes there,
    // and the -@x after it is plain text that passes unchanged.
    QTest::addRow("an end tag at byte 4,095 of a line") << "<CsOptions>\n" + blanks(4093, "-d</CsOptions>\n-@x\n")
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n-@x\n") << QStringList() << none;
    // One blank fewer pulls the < into the first piece. The tag breaks into "-d<" and
    // "/CsOptions>", both refused, and the section lasts until the next end tag.
    QTest::addRow("an end tag at byte 4,094 of a line") << "<CsOptions>\n" + blanks(4092, "-d</CsOptions>\n-@x\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n</CsOptions>\n") << QStringList{"-d<", "/CsOptions>", "-@x"} << none;
    // The 12 bytes of the end tag replace 12 semicolons, so the line stays 4095 bytes long. The
    // start tag behind it opens a new piece and with it a second section.
    QTest::addRow("a long end tag's line, a section in its rest")
        << "<CsOptions>\n-d\n" + padded(4095, "").replace(0, 12, "</CsOptions>") + "<CsOptions>\n-@x\n</CsOptions>\n"
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n<CsOptions>\n</CsOptions>\n") << QStringList{"-@x"} << none;
    QTest::addRow("blanks Csound keeps inside a word") << QByteArray("<CsOptions>\n-d\v-@x\n</CsOptions>\n")
        << QByteArray("<CsOptions>\n</CsOptions>\n") << QStringList{"-d\v-@x"} << none;
    // 2 + 4092 bytes and the line end fill a piece exactly, the longest flag that can be written
    // back on a line.
    QTest::addRow("a flag filling a line with its line end") << "<CsOptions>\n-o" + QByteArray(4092, 'a') + "\n</CsOptions>\n"
        << "<CsOptions>\n-o" + QByteArray(4092, 'a') + "\n</CsOptions>\n" << QStringList() << none;
    // One byte more pushes the line end into the next piece. The flag has 4095 bytes, which
    // accepts() would allow by length, but as a line of the CSD it is refused.
    QTest::addRow("a flag filling a line without its line end") << "<CsOptions>\n-o" + QByteArray(4093, 'a') + "\n</CsOptions>\n"
        << QByteArray("<CsOptions>\n</CsOptions>\n") << QStringList{"-o" + QString(4093, 'a')} << none;
    // The letter and its value stand on two lines and are joined first, to 4096 bytes. That is the
    // longest flag accepts() takes, yet it can't be written on one line, so the joined form is
    // refused.
    QTest::addRow("a flag longer than a line") << QByteArray("<CsOptions>\n") + blanks(4093, "-o\n") + QByteArray(4094, 'a') + "\n</CsOptions>\n"
        << QByteArray("<CsOptions>\n</CsOptions>\n") << QStringList{"-o" + QString(4094, 'a')} << none;
    // The length is given because a QByteArray made from a plain literal would stop at the NUL.
    // Only the 28 bytes in front of it are kept.
    QTest::addRow("cut at a NUL, as Csound reads it")
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n\0<CsOptions>\n-@x\n", 38)
        << QByteArray("<CsOptions>\n-d\n</CsOptions>\n") << QStringList() << none;
    // Texts that must not reach Csound.
    QTest::addRow("a section without its end") << QByteArray("<CsOptions>\n-d\n") + body
        << QByteArray() << QStringList() << "has no end";
    // Differences of case are not forgiven at the end, so this counts as open and the whole text
    // is withheld, not just the section.
    QTest::addRow("a section ended in another case only") << QByteArray("<CsOptions>\n-d\n</csoptions>\n") + body
        << QByteArray() << QStringList() << "has no end";
    // The same kind of tag passes as plain text elsewhere, but behind a file section it rejects
    // the whole CSD.
    QTest::addRow("a tag inside a line after a file section")
        << QByteArray("<CsFileB filename=\"a.txt\">\naGVsbG8K\n</CsFileB>\n") + padded(100, "<CsOptions>\n-@x\n</CsOptions>\n")
        << QByteArray() << QStringList() << "after a section of files";
    // 4090 semicolons leave room for five bytes of the tag, and the other six fall in the next
    // piece. Even split like this it is found.
    QTest::addRow("a tag split across pieces after a file section")
        << QByteArray("<CsSampleB filename=\"a.wav\">\n") + padded(4090, "<CsOptions>\n")
        << QByteArray() << QStringList() << "after a section of files";
    // A tag properly at a line start is treated as usual after a file section; only the doubtful
    // positions in the two rows above are rejected.
    QTest::addRow("a section after a file section")
        << QByteArray("<CsFileB filename=\"a.txt\">\naGVsbG8K\n</CsFileB>\n<CsOptions>\n-@x\n-d\n</CsOptions>\n")
        << QByteArray("<CsFileB filename=\"a.txt\">\naGVsbG8K\n</CsFileB>\n<CsOptions>\n-d\n</CsOptions>\n")
        << QStringList{"-@x"} << none;
    // clang-format on
}

// Runs one CSD through checkedCsdText and looks at the three parts of its result. With a problem
// expected, only the reason and the empty text matter, and the other columns are not compared.
// Otherwise the text must match to the byte and the refused words must match in order, each with a
// reason.
void tst_CsoundArgumentCheck::csdText()
{
    QFETCH(QByteArray, csd);
    QFETCH(QByteArray, checked);
    QFETCH(QStringList, refused);
    QFETCH(QString, problem);
    const CsoundArgumentCheck::CheckedCsd result = CsoundArgumentCheck::checkedCsdText(csd);
    // These references point into result, which lives to the end of the function.
    const QByteArray &text = result.text;
    const QString &why = result.problem;
    const std::vector<CsoundArgumentCheck::Refusal> &refusals = result.refused;
    if (!problem.isEmpty()) {
        QVERIFY2(why.contains(problem), qPrintable(why));
        QVERIFY(text.isEmpty()); // the text must not reach Csound
        return;
    }
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(text, checked);
    QStringList refusedFlags;
    for (const CsoundArgumentCheck::Refusal &refusal : refusals) {
        QVERIFY2(!refusal.reason.isEmpty(), qPrintable(refusal.flag));
        refusedFlags << refusal.flag;
    }
    QCOMPARE(refusedFlags, refused);
}

// Nothing here needs a window, so the test runs on a QCoreApplication and works without a display.
QTEST_GUILESS_MAIN(tst_CsoundArgumentCheck)
#include "tst_csoundargumentcheck.moc"
