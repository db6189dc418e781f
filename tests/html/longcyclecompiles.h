#pragma once

// Code compiled into a performance while one long control cycle is under way
// (tests/fixtures/html/long_cycle.csd), a cycle that then ends by Csound's exit jump or by
// itself. The compile waits for the end of that cycle and runs only between two cycles; after
// the exit jump it does not run at all (Csound's compile takes the instance's exit-jump
// point: run beside the cycle, the jump would land in it), and the run ends with its stop.

#include "html/csoundpagebridge.h"
#include "tests/testing.h"

#include <QString>
#include <QTest>

#include <csound.h>

#include <chrono>
#include <thread>

/// The rows: each way of compiling, for a cycle that ends by exitnow and for one that ends by
/// itself. A document's run (documentRun) adds the window's Evaluate; there compileCsd is
/// asked only of a cycle that ends by the jump (nothing is compiled): Csound 6.18's own
/// csoundCompileCsdText, on an instance compiled from a CSD file as a document's run is,
/// reads the file's name after freeing it (in csoundParseOrc), which the sanitizers report.
inline void addLongCycleCompileRows(bool documentRun)
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("jumps"); // the long cycle ends by Csound's exit jump
    QStringList calls = {QStringLiteral("compileOrc"), QStringLiteral("evalCode"),
                         QStringLiteral("compileCsd")};
    if (documentRun)
        calls.prepend(QStringLiteral("Evaluate"));
    for (const QString &call : calls) {
        QTest::addRow("%s, the cycle ends by exitnow", qPrintable(call)) << call << true;
        if (!documentRun || call != QLatin1String("compileCsd"))
            QTest::addRow("%s, the cycle ends by itself", qPrintable(call)) << call << false;
    }
}

/// The fixture's document, its long cycle ending as asked.
inline QString longCycleDocument(bool jumps)
{
    return fixtureText(QStringLiteral("html/long_cycle.csd"))
        .replace(QStringLiteral("  ; ending"), jumps ? QStringLiteral("  exitnow") : QString());
}

/// The fixture's orchestra and score, as a page hands them to its own instance (compileOrc,
/// readScore): a compileCsd after a compileCsdText of the same instance would meet Csound
/// 6.18's reading of a freed file name (above).
inline QString longCycleOrchestra(bool jumps)
{
    const QString document = longCycleDocument(jumps);
    const qsizetype from = document.indexOf(QStringLiteral("<CsInstruments>")) + 15;
    return document.mid(from, document.indexOf(QStringLiteral("</CsInstruments>")) - from);
}
inline QString longCycleScore()
{
    const QString document = longCycleDocument(false);
    const qsizetype from = document.indexOf(QStringLiteral("<CsScore>")) + 9;
    return document.mid(from, document.indexOf(QStringLiteral("</CsScore>")) - from);
}

/// The code every call compiles: it sets "compiled" to 42, and copies into "seenInCycle"
/// whether the long cycle was under way as it ran.
inline QString longCycleCode()
{
    return QStringLiteral("chnset 42, \"compiled\"\niSeen chnget \"inCycle\"\n"
                          "chnset iSeen, \"seenInCycle\"\n");
}

/// The same code as a CSD file's text, for compileCsd.
inline QString longCycleCodeCsd()
{
    return QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n") + longCycleCode()
           + QStringLiteral("</CsInstruments>\n</CsoundSynthesizer>\n");
}

/// A page's compile named call of the code (compileCsd: from the file codeFile, its CSD):
/// Csound's answer, or the page's error (-1). evalCode returns 7.
inline double compileLongCycleCode(CsoundPageBridge &bridge, const QString &call,
                                   const QString &codeFile)
{
    if (call == QLatin1String("compileOrc"))
        return bridge.compileOrc(longCycleCode());
    if (call == QLatin1String("evalCode"))
        return bridge.evalCode(longCycleCode() + QStringLiteral("return 7\n"));
    return bridge.compileCsd(codeFile);
}

/// Ends the long cycle of csound from another thread, after delay: a compile asked meanwhile
/// waits for it (on a machine so busy that it asks later, it finds the cycle over: the
/// answers are the same). Joined when it goes.
class LongCycleRelease
{
public:
    LongCycleRelease(CSOUND *csound, std::chrono::milliseconds delay)
        : m_thread([csound, delay] {
            std::this_thread::sleep_for(delay);
            csoundSetControlChannel(csound, "go", 1.0); // declared by the orchestra
        })
    {}
    ~LongCycleRelease() { m_thread.join(); }
    LongCycleRelease(const LongCycleRelease &) = delete;
    LongCycleRelease &operator=(const LongCycleRelease &) = delete;

private:
    std::thread m_thread;
};
