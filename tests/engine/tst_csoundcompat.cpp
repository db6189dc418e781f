#include "engine/csoundcompat.h"

#include "tests/testing.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_CsoundCompat : public QObject
{
    Q_OBJECT
private slots:
    void compilesTextAndReportsChannels();
    void brokenOutputEndsTheProgram();
};

void tst_CsoundCompat::compilesTextAndReportsChannels()
{
    CSOUND *csound = createCsound(nullptr);
    csoundSetOption(csound, "-n");
    csoundSetOption(csound, "-m0");
    const char *csd = "<CsoundSynthesizer>\n<CsInstruments>\n"
                      "sr=44100\nksmps=32\nnchnls=2\nnchnls_i=1\n0dbfs=1\n"
                      "instr 1\nendin\n</CsInstruments>\n<CsScore>\ni1 0 0.01\n</CsScore>\n"
                      "</CsoundSynthesizer>\n";
    QCOMPARE(csoundCompileCSD(csound, csd, 1, 0), 0);
    QCOMPARE(csoundStart(csound), 0);
    QCOMPARE(csoundGetChannels(csound, 0), 2);
    QCOMPARE(csoundGetChannels(csound, 1), 1);
    const MYFLT p[3] = {1, 0, 0.01};
    QCOMPARE(csoundEvent(csound, CS_INSTR_EVENT, p, 3, 0), 0);
    csoundDestroy(csound);
}

// A program whose output goes to a pipe nobody reads any more ends at its next write, also
// once it has made a Csound instance: Csound's own handler of SIGPIPE would report each
// signal on that pipe, raising it again, and the program would spin for ever.
void tst_CsoundCompat::brokenOutputEndsTheProgram()
{
    if (qEnvironmentVariableIsSet("TONELITH_WRITES_ON")) {
        // The program the test starts, as a test runner starts one: SIGPIPE at its default (the
        // QProcess that started it ignores it, and a child inherits that). Then an instance,
        // then a line every 10 ms for a minute.
        std::signal(SIGPIPE, SIG_DFL);
        CSOUND *csound = createCsound(nullptr);
        csoundDestroy(csound);
        for (int line = 0; line < 6000; ++line) {
            std::fprintf(stderr, "line %d\n", line);
            std::fflush(stderr);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::_Exit(0);
    }
    // Its output goes to a pipe of the test's own, which the test closes once it has read a
    // line (a named one: the program opens it as its output file).
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("output"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const int reader =
        ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    auto closeReader = qScopeGuard([reader] { ::close(reader); });
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TONELITH_WRITES_ON"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.setStandardOutputFile(pipe);
    program.setStandardErrorFile(pipe);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("brokenOutputEndsTheProgram")});
    QVERIFY(program.waitForStarted(waitLimitMs));
    QByteArray output;
    const auto readSome = [&] {
        char buffer[4096];
        const ssize_t count = ::read(reader, buffer, sizeof buffer);
        if (count > 0)
            output.append(buffer, count);
        return output.contains("line ");
    };
    QTRY_VERIFY_WITH_TIMEOUT(readSome(), waitLimitMs);
    closeReader.dismiss();
    ::close(reader); // nobody reads its output any more
    QVERIFY(program.waitForFinished(waitLimitMs));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit); // ended by SIGPIPE
}

QTEST_GUILESS_MAIN(tst_CsoundCompat)
#include "tst_csoundcompat.moc"
