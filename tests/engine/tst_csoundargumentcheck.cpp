#include "engine/csoundargumentcheck.h"

#include "engine/csoundcompat.h"

#include <QTest>

#include <cstdarg>

using Origin = CsoundArgumentCheck::Origin;

Q_DECLARE_METATYPE(CsoundArgumentCheck::Origin)

namespace {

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

private:
    CSOUND *m_csound = nullptr; // takes every flag the check lets through
};

void tst_CsoundArgumentCheck::initTestCase()
{
    m_csound = csoundCreate(nullptr);
    csoundSetMessageCallback(m_csound, &silent);
}

void tst_CsoundArgumentCheck::cleanupTestCase()
{
    csoundDestroy(m_csound);
}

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
                             "--num-threads=2", "--use-system-sr", "--aft-zero",
                             "--keep-sorted-score", "-v", "--syntax-check-only"})
        QTest::addRow("%s", flag) << QByteArray(flag) << page << QString();
    QTest::addRow("as long as a flag may be") << QByteArray("-o") + QByteArray(4094, 'a') << page
                                             << QString();
    // Csound would jump to its exit point, or take a word for a file.
    QTest::addRow("empty") << QByteArray() << page << "not an option";
    QTest::addRow("a dash") << QByteArray("-") << page << "not an option";
    QTest::addRow("a word") << QByteArray("dac") << page << "take a word as the name of a file";
    QTest::addRow("-o without a value") << QByteArray("-o") << page << "-o needs a value";
    QTest::addRow("-i without a value") << QByteArray("-i") << page << "-i needs a value";
    QTest::addRow("-m without a number") << QByteArray("-m") << page << "-m needs a number";
    QTest::addRow("-m with a word") << QByteArray("-mx") << page << "-m needs a number";
    QTest::addRow("-b after -d, without a number") << QByteArray("-db") << page << "-b needs a number";
    QTest::addRow("-o stdin") << QByteArray("-ostdin") << page << "cannot be stdin";
    QTest::addRow("--output=stdin") << QByteArray("--output=stdin") << user << "cannot be stdin";
    QTest::addRow("-i stdout") << QByteArray("-istdout") << user << "cannot be stdout";
    QTest::addRow("a negative tempo") << QByteArray("-t-1") << page << "-t needs a tempo";
    QTest::addRow("a tempo with an exponent") << QByteArray("-t1e5") << page << "-t needs a tempo";
    QTest::addRow("a hexadecimal tempo") << QByteArray("-t0x10") << user << "-t needs a tempo";
    QTest::addRow("an unknown long option") << QByteArray("--no-such-flag") << page
                                           << "knows no option --no-such-flag";
    QTest::addRow("an unknown long option's value") << QByteArray("--no-such=1") << page
                                                   << "knows no option --no-such";
    QTest::addRow("--m-colors") << QByteArray("--m-colors=1") << page << "knows no option";
    QTest::addRow("an unknown letter") << QByteArray("-y") << page << "knows no option -y";
    QTest::addRow("an unknown letter after others") << QByteArray("-dny") << page
                                                   << "knows no option -y";
    QTest::addRow("a long option inside") << QByteArray("-d-nosound") << page << "only begin";
    QTest::addRow("a variable inside") << QByteArray("-d+msg_color=1") << page << "only begin";
    QTest::addRow("-+ alone") << QByteArray("-+") << page << "needs the name";
    QTest::addRow("-+ without a name") << QByteArray("-+=1") << page << "needs the name";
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
    QTest::addRow("--strset of a huge index") << QByteArray("--strset2000000000=x") << page
                                             << "at most 65535";
    QTest::addRow("an empty value") << QByteArray("--iobufsamps=") << page << "needs a value";
    QTest::addRow("a control character") << QByteArray("-odac\n-@x") << page << "control character";
    QTest::addRow("longer than any flag") << QByteArray("-o") + QByteArray(4095, 'a') << page
                                         << "longer than any option";
    // Csound acts on these while it reads them: nobody sets them.
    for (const Origin origin : {page, user}) {
        const char *who = origin == page ? "page" : "run options";
        QTest::addRow("%s: -@", who) << QByteArray("-@options.txt") << origin << "reads more options";
        QTest::addRow("%s: -@ after others", who) << QByteArray("-dm0@x") << origin << "reads more options";
        QTest::addRow("%s: -U", who) << QByteArray("-Usndinfo") << origin << "runs a utility";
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
    };
    for (const auto &row : userOnly) {
        QTest::addRow("page: %s", row.flag) << QByteArray(row.flag) << page << row.refusal;
        QTest::addRow("run options: %s", row.flag) << QByteArray(row.flag) << user << QString();
    }
    // Taken from the run options, but not tried here: they load libraries or open a socket
    // as they are read.
    QTest::addRow("page: --opcode-dir") << QByteArray("--opcode-dir=/nowhere") << page
                                       << "every library in a folder";
    QTest::addRow("page: --udp-console") << QByteArray("--udp-console=127.0.0.1:9") << page
                                        << "network address";
    // clang-format on
}

void tst_CsoundArgumentCheck::flags()
{
    QFETCH(QByteArray, flag);
    QFETCH(Origin, origin);
    QFETCH(QString, refusal);
    QString reason;
    const bool accepted = CsoundArgumentCheck::accepts(flag, &reason, origin);
    if (!refusal.isEmpty()) {
        QVERIFY2(!accepted, flag.constData());
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
        return;
    }
    QVERIFY2(accepted, qPrintable(reason));
    QVERIFY(reason.isEmpty());
    // Csound takes it (a flag it refuses would end this program here).
    QCOMPARE(csoundSetOption(m_csound, flag.constData()), 0);
}

void tst_CsoundArgumentCheck::runOptionsJoinValues()
{
    // A command line's flag and value in two arguments become one; what cannot be set is
    // listed, with its reason.
    const std::vector<QByteArray> arguments = {
        "-o", "dac", "-m", "0", "stray", "-@", "x.txt", "--no", "-b", "--realtime", "-Usndinfo"};
    std::vector<CsoundArgumentCheck::Refusal> refused;
    const std::vector<QByteArray> flags = CsoundArgumentCheck::settableFlags(arguments, &refused);
    QCOMPARE(flags, (std::vector<QByteArray>{"-odac", "-m0", "--realtime"}));
    QStringList refusedFlags;
    for (const CsoundArgumentCheck::Refusal &refusal : refused) {
        QVERIFY2(!refusal.reason.isEmpty(), qPrintable(refusal.flag));
        refusedFlags << refusal.flag;
    }
    QCOMPARE(refusedFlags, (QStringList{"stray", "-@", "x.txt", "--no", "-b", "-Usndinfo"}));
}

QTEST_GUILESS_MAIN(tst_CsoundArgumentCheck)
#include "tst_csoundargumentcheck.moc"
