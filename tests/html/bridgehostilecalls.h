#pragma once

// Page calls that used to end or hang the program, or load or run what a page names, made the
// same way through either bridge. Each row is one hostile page: its calls in order, with the
// answer each gives and a part of the console line it leaves. Arguments name the traps of
// OptionTraps by placeholders: %FIFO% (a FIFO that counts its readers), %MARK% (the file the
// marker library and the programs named would leave), %LIBRARY% (the marker library) and
// %QUIET% (a FIFO nobody ever writes to: a call that opened it to read would wait for good).
// A call "compileCsdFile" writes its argument, a CSD text, to a file that compileCsd compiles.

#include "html/csoundpagebridge.h"
#include "tests/html/bridgeoptionchecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTest>

#include <climits>
#include <functional>

/// One call of a page: its name, its argument, its answer (anyAnswer: not looked at) and a
/// part of the console line it leaves (empty: none looked for).
struct HostileCall
{
    QString name;
    QString argument;
    int answer;
    QString console;
};
using HostileCalls = QList<HostileCall>;
Q_DECLARE_METATYPE(HostileCalls)

constexpr int anyAnswer = INT_MIN;

/// A CSD text with options as its <CsOptions> and an instrument that clashes with no run's.
inline QString csdWithOptions(const QString &options)
{
    return QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n") + options
           + QStringLiteral("\n</CsOptions>\n<CsInstruments>\ninstr 90\nendin\n</CsInstruments>\n"
                            "<CsScore>\n</CsScore>\n</CsoundSynthesizer>\n");
}

/// The rows shared by both bridges: a column "calls" of HostileCalls.
inline void addHostileCallRows()
{
    QTest::addColumn<HostileCalls>("calls");
    const QString refused = QStringLiteral("is refused: ");
    const QString leftOut = QStringLiteral("of <CsOptions> is left out: ");
    // clang-format off
    QTest::addRow("system sample rate, then a compile")
        << HostileCalls{{"setOption", "--use-system-sr", -1, "the rate comes from the audio device"},
                        {"setOption", "-r-1", -1, "-r needs a number, written plainly"},
                        {"setOption", "-r0", -1, "-r takes a rate of 1 to 768000"},
                        {"setOption", "--sample-rate=0", -1, "--sample-rate= takes a rate"},
                        {"setOption", "--sample-rate=-44100", -1, refused},
                        {"setOption", "-rnan", -1, "-r needs a number"},
                        {"setOption", "-k0.001", -1, "-k takes a rate"},
                        {"compileCsdText", csdWithOptions("-d"), 0, QString()}};
    QTest::addRow("buffer sizes and channels that end the program")
        << HostileCalls{{"setOption", "-b-134217728", -1, "-b takes 1 to 1048576 sample frames"},
                        {"setOption", "--iobufsamps=-134217728", -1, "--iobufsamps= takes"},
                        {"setOption", "--hardwarebufsamps=-134217728", -1, "--hardwarebufsamps= takes"},
                        {"setOption", "-b-67108864", -1, "-1 to -16"},
                        {"setOption", "-B99999999999999", -1, "-B takes"},
                        {"setOption", "--nchnls=100000", -1, "--nchnls= takes 1 to 256 channels"},
                        {"setOption", "--nchnls_i=100000", -1, "--nchnls_i= takes 0 to 256"},
                        {"setOption", "--ksmps=-1", -1, "--ksmps= takes 1 to 65536"},
                        {"setOption", "-j1024", -1, "-j takes 1 to 256 threads"},
                        {"setOption", "-b-16", anyAnswer, QString()},
                        {"setOption", "--nchnls=256", anyAnswer, QString()}};
    QTest::addRow("Cscore, then a compile")
        << HostileCalls{{"setOption", "-C", -1, "through Cscore"},
                        {"setOption", "--cscore", -1, "through Cscore"},
                        {"setOption", "-dC", -1, "through Cscore"},
                        {"compileCsdText", csdWithOptions("-C --cscore"), 0, leftOut}};
    QTest::addRow("ALSA output device that runs a program")
        << HostileCalls{{"setOption", "-+rtaudio=alsa", anyAnswer, QString()},
                        {"setOption", "-odac:file:'|touch %MARK%'", -1, "holds '|' runs a program"},
                        {"setOption", "--output=dac:file:'|touch %MARK%'", -1, "holds '|'"}};
    QTest::addRow("ALSA input device that runs a program")
        << HostileCalls{{"setOption", "-+rtaudio=alsa", anyAnswer, QString()},
                        {"setOption", "-iadc:file:'|touch %MARK%'", -1, "holds '|' runs a program"},
                        {"setOption", "--input=adc:file:'|touch %MARK%'", -1, "holds '|'"},
                        {"setOption", "-Mhw:1|x", -1, "holds '|'"}};
    QTest::addRow("CsOptions that read, load or end the program")
        << HostileCalls{{"compileCsdText", csdWithOptions("-@%FIFO%"), 0, leftOut + "it reads more options"},
                        {"compileCsdText", csdWithOptions("-@/dev/zero"), 0, "reads more options"},
                        {"compileCsdText", csdWithOptions("-o"), 0, "\"-o\" of <CsOptions> is left out"},
                        {"compileCsdText", csdWithOptions("--opcode-lib=%LIBRARY%"), 0, "loads the code of a library"},
                        {"compileCsdText", csdWithOptions("-d\n-b-134217728 --nchnls=100000"), 0, "-b takes"},
                        {"compileCsdText", csdWithOptions("-d ; --opcode-lib=%LIBRARY%\n\"-@/dev/zero\""), 0, "a comment or a quotation"},
                        {"compileCsdText", "<CsoundSynthesizer>\n<CsOptions>\n-d\n", -1, "has no end"}};
    // Csound reads a CSD in pieces of 4,095 bytes: the rest of a longer line is a line of its
    // own, which a tag may begin.
    const auto afterLongLine = [](int bytes, const QString &options) {
        return QStringLiteral("<CsoundSynthesizer>\n") + QString(bytes, QLatin1Char(';'))
               + csdWithOptions(options).mid(20);
    };
    // (At byte 4,094 the tag begins no line, for Csound either: that text comes first, as
    // Csound 6.18 reads freed memory when a CSD without options is not the first it compiles.)
    QTest::addRow("CsOptions after a line of 4,095 bytes or more")
        << HostileCalls{{"compileCsdText", afterLongLine(4094, "-@%FIFO%\n--opcode-lib=%LIBRARY%"), 0, QString()},
                        {"compileCsdText", afterLongLine(4095, "-@%FIFO%"), 0, leftOut + "it reads more options"},
                        {"compileCsdText", afterLongLine(8190, "--opcode-lib=%LIBRARY%"), 0, "loads the code of a library"},
                        {"compileCsdFile", afterLongLine(4095, "--opcode-lib=%LIBRARY%"), 0, "compileCsd: the option \"--opcode-lib="},
                        {"compileCsdFile", afterLongLine(8190, "-@%FIFO%"), 0, "compileCsd: the option \"-@"}};
    QTest::addRow("CsOptions after a line of 4,094 bytes in a file")
        << HostileCalls{{"compileCsdFile", afterLongLine(4094, "-@%FIFO%\n--opcode-lib=%LIBRARY%"), 0, QString()}};
    QTest::addRow("CsOptions ended where Csound ends them")
        << HostileCalls{{"compileCsdText", csdWithOptions("-d\n</csoptions>\n-@%FIFO%"), 0, leftOut + "it reads more options"},
                        {"compileCsdText", csdWithOptions("-d\n</CSOPTIONS>\n--opcode-lib=%LIBRARY%"), 0, "loads the code of a library"},
                        {"compileCsdText", csdWithOptions("-d </CsOptions>\n-@/dev/zero"), 0, "\"-@/dev/zero\" of <CsOptions>"},
                        {"compileCsdText", "<CsoundSynthesizer>\n<CsOptions>\n-d\n</csoptions>\n", -1, "has no end"},
                        {"compileCsdFile", csdWithOptions("-d\n</CsOptions >\n--opcode-lib=%LIBRARY%"), 0, "compileCsd: the option \"--opcode-lib="},
                        {"compileCsdFile", csdWithOptions("-d\n\t</csoptions>\n-@%FIFO%"), 0, "compileCsd: the option \"-@"},
                        {"compileCsdFile", "<CsoundSynthesizer>\n<CsOptions>\n-d\n</CSOPTIONS>\n", -1, "compileCsd: a <CsOptions> section has no end"}};
    // What follows the end tag on its line Csound does not read.
    const QString textAfterEnd = QStringLiteral(
        "<CsoundSynthesizer>\n<CsOptions>\n-d\n</CsOptions> -@%FIFO% --opcode-lib=%LIBRARY%\n"
        "<CsInstruments>\ninstr 90\nendin\n</CsInstruments>\n</CsoundSynthesizer>\n");
    QTest::addRow("CsOptions ended by a tag with text after it")
        << HostileCalls{{"compileCsdText", textAfterEnd, 0, QString()},
                        {"compileCsdFile", textAfterEnd, 0, QString()}};
    // Of a line without its end, Csound's reader of options drops the last byte.
    QTest::addRow("CsOptions with a flag as long as a line")
        << HostileCalls{{"compileCsdText", csdWithOptions("-d\n-o" + QString(4093, QLatin1Char('a'))), 0,
                         leftOut + "it is longer than a line of <CsOptions>"}};
    // Each number within its bounds, together more bytes than Csound can count.
    QTest::addRow("CsOptions whose output buffer Csound cannot count")
        << HostileCalls{{"compileCsdText", csdWithOptions("-b-16 --ksmps=65536 --nchnls=256"), 0,
                         "\"--nchnls=256\" of <CsOptions> is left out: the output buffer (-b) would take 2147483648 bytes"}};
    QTest::addRow("CsOptions whose input buffer Csound cannot count")
        << HostileCalls{{"compileCsdText", csdWithOptions("--nchnls_i=256 --ksmps=65536 --iobufsamps=-16"), 0,
                         "\"--iobufsamps=-16\" of <CsOptions> is left out: the input buffer (-b)"}};
    QTest::addRow("CsOptions whose hardware buffer Csound cannot count")
        << HostileCalls{{"compileCsdText", csdWithOptions("--nchnls=129\n-B1048576"), 0,
                         "\"-B1048576\" of <CsOptions> is left out: the output buffer (-B)"}};
    QTest::addRow("CsOptions where a section of files hides Csound's reading")
        << HostileCalls{{"compileCsdText", "<CsoundSynthesizer>\n<CsFileB filename=\"a.txt\">\naGVsbG8K\n"
                                           "</CsFileB>\n;<CsOptions>\n-@%FIFO%\n</CsOptions>\n", -1,
                         "after a section of files"}};
    QTest::addRow("compileCsd of a device or a FIFO")
        << HostileCalls{{"compileCsd", "/dev/zero", -1, "not a regular file"},
                        {"compileCsd", "%QUIET%", -1, "not a regular file"},
                        {"compileCsd", "/dev", -1, "not a regular file"},
                        {"compileCsd", "/no/such/file.csd", -1, "is not compiled"}};
    // clang-format on
}

/// The argument with the traps' names in place of the placeholders.
inline QString hostileArgument(QString argument, const OptionTraps &traps, const QString &quiet)
{
    return argument.replace(QLatin1String("%FIFO%"), traps.fifo)
        .replace(QLatin1String("%MARK%"), traps.mark)
        .replace(QLatin1String("%LIBRARY%"), QStringLiteral(TONELITH_MARKER_LIBRARY))
        .replace(QLatin1String("%QUIET%"), quiet);
}

/// A file in the traps' folder that holds the CSD text csd; empty when it cannot be written.
inline QString writtenCsd(const QString &csd, const OptionTraps &traps)
{
    static int written = 0;
    QFile file(
        QFileInfo(traps.fifo).dir().filePath(QStringLiteral("written%1.csd").arg(++written)));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(csd.toLocal8Bit()) != csd.toLocal8Bit().size())
        return QString();
    return file.fileName();
}

/// Makes the calls on bridge, each answering as its row says and leaving its line in console
/// (the text the page's console has shown so far); other names a bridge of its own answers
/// go to own (which answers INT_MAX for a name it does not know). Nothing reads the FIFO or
/// leaves the mark. A failed check fails the calling test function.
inline void makeHostileCalls(CsoundPageBridge *bridge, const HostileCalls &calls,
                             const OptionTraps &traps, const QString &quiet,
                             const std::function<QString()> &console,
                             const std::function<int(const QString &, const QString &)> &own)
{
    QVERIFY(traps.isValid());
    for (const HostileCall &call : calls) {
        const QString argument = hostileArgument(call.argument, traps, quiet);
        int answer = INT_MAX;
        if (call.name == QLatin1String("setOption"))
            answer = bridge->setOption(argument);
        else if (call.name == QLatin1String("compileCsdText"))
            answer = bridge->compileCsdText(argument);
        else if (call.name == QLatin1String("compileCsd"))
            answer = bridge->compileCsd(argument);
        else if (call.name == QLatin1String("compileCsdFile"))
            answer = bridge->compileCsd(writtenCsd(argument, traps));
        else
            answer = own(call.name, argument);
        const QString shown = call.name + QLatin1Char(' ') + argument.left(120);
        QVERIFY2(answer != INT_MAX, qPrintable(QStringLiteral("no page call ") + shown));
        if (call.answer != anyAnswer)
            QVERIFY2(answer == call.answer,
                     qPrintable(shown + QStringLiteral(" answered ") + QString::number(answer)));
        if (!call.console.isEmpty())
            QTRY_VERIFY2_WITH_TIMEOUT(console().contains(call.console),
                                      qPrintable(shown + QStringLiteral(": no line with ")
                                                 + call.console + QStringLiteral(" in\n")
                                                 + console()),
                                      waitLimitMs);
    }
    QCOMPARE(traps.readers(), 0);
    QVERIFY(!QFile::exists(traps.mark));
}
