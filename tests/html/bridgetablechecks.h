#pragma once

// What a page sees of tables the orchestra remakes while it reads and writes them, of
// channels the orchestra makes while it polls others, and when the lines of its score texts
// start, checked the same way through either bridge.

#include "html/csoundpagebridge.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QString>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

/// For 1,000 rounds (or 10 s on a very slow machine) reads and writes table 100, which the
/// orchestra remakes every control cycle, and table 101, which stays, through `bridge`. A
/// table call the performance does not serve within its wait gives up (a read answers -1, a
/// write is dropped): a busy machine may leave the performance thread without a processor that
/// long. A failed check fails the calling test function (check QTest::currentTestFailed()
/// after the call).
inline void readAndWriteRemadeTables(CsoundPageBridge *bridge)
{
    constexpr int rounds = 1000;
    QElapsedTimer clock;
    clock.start();
    int found = 0;
    int keptAsWritten = 0;
    int i = 0;
    auto report = qScopeGuard([&] {
        qInfo() << i << "rounds of" << rounds << "," << keptAsWritten << "read back as written";
    });
    for (; i < rounds && clock.elapsed() < 10000; ++i) {
        const int index = i % 4096;
        bridge->tableSet(100, index, 0.5);
        const double value = bridge->tableGet(100, index);
        // The table, remade or not, holds a sine's value or what was just written; -1 while
        // it is freed.
        QVERIFY2(value >= -1.0 && value <= 1.0, qPrintable(QString::number(value)));
        if (value != -1.0)
            ++found;
        const int length = bridge->tableLength(100);
        QVERIFY(length == 4096 || length == -1);
        // The stable table keeps what the page writes: this round's value, or one written
        // to that place before (or its first 0) when the write gave up.
        bridge->tableSet(101, i % 64, i);
        const double kept = bridge->tableGet(101, i % 64);
        const bool earlier = kept >= 0.0 && kept <= i && std::fmod(i - kept, 64.0) == 0.0;
        QVERIFY2(kept == -1.0 || kept == 0.0 || earlier, qPrintable(QString::number(kept)));
        if (kept == i)
            ++keptAsWritten;
    }
    QVERIFY(found > 0);
    QVERIFY(keptAsWritten > 0);
}

/// Sends, through `readScore` (a bridge's, on a performance of score_cycles.csd), one text of
/// 1,000 notes, which must all start in one control cycle, and then 3,000 texts of two lines,
/// whose lines must start in the same cycle: a text is one score. A failed check fails the
/// calling test function.
inline void checkScoreTextsKeepTheirCycle(CsoundPageBridge *bridge,
                                          const std::function<int(const QString &)> &readScore)
{
    QCOMPARE(readScore(QStringLiteral("i7 0 0.1\n").repeated(1000)), 0);
    QTRY_COMPARE_WITH_TIMEOUT(bridge->getControlChannel(QStringLiteral("count")), 1000.0, 20000);
    QCOMPARE(bridge->getControlChannel(QStringLiteral("spread")), 0.0);
    constexpr int pairs = 3000;
    for (int i = 0; i < pairs; ++i)
        QCOMPARE(readScore(QStringLiteral("i8 0 0 %1 0\ni8 0 0 %1 1").arg(i)), 0);
    QTRY_COMPARE_WITH_TIMEOUT(bridge->getControlChannel(QStringLiteral("pairlines")),
                              double(2 * pairs), 20000);
    // Each line wrote the cycle it started in (a table call of a busy machine's performance
    // that did not end its cycle in time answers -1: asked again).
    int split = 0;
    for (int i = 0; i < pairs; ++i) {
        double first = -1.0;
        double second = -1.0;
        QTRY_VERIFY_WITH_TIMEOUT((first = bridge->tableGet(100, i)) > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT((second = bridge->tableGet(101, i)) > 0, 20000);
        if (second != first)
            ++split;
    }
    QCOMPARE(split, 0);
}

/// Instruments 20 to 23, compiled into a performance: "i20 0 3600 N K" makes, K a control
/// cycle, the control channels c0 ... c<N-1> holding 1 ... N and the string channels s0 ...
/// s<N-1> holding "v0" ... (each by a note of 21, which counts itself in "made"); "i23 0 0 N"
/// then looks every one of them up again and writes the wrong ones' count to "wrong" and 1 to
/// "checked".
const QString channelMakingInstruments = QStringLiteral(
    "instr 20\n kn init 0\n kj = 0\n"
    "next:\n if kn < p4 then\n  event \"i\", 21, 0, 0, kn\n  kn += 1\n  kj += 1\n"
    "  if kj < p5 kgoto next\n endif\nendin\n"
    "instr 21\n Sc sprintf \"c%d\", p4\n chnset p4 + 1, Sc\n Ss sprintf \"s%d\", p4\n"
    " Sv sprintf \"v%d\", p4\n chnset Sv, Ss\n chnset chnget:i(\"made\") + 1, \"made\"\nendin\n"
    "instr 23\n iwrong = 0\n ic = 0\n"
    "next:\n Sc sprintf \"c%d\", ic\n Ss sprintf \"s%d\", ic\n Sv sprintf \"v%d\", ic\n"
    " iv chnget Sc\n Sr chnget Ss\n iwrong += (iv == ic + 1 && strcmp(Sr, Sv) == 0 ? 0 : 1)\n"
    " ic += 1\n if ic < p4 igoto next\n chnset iwrong, \"wrong\"\n chnset 1, \"checked\"\nendin\n");

/// On a performance that has instruments 20 to 23 (channelMakingInstruments), has `readScore`
/// start the making of 20,000 channels of each kind, perCycle of each a control cycle, while
/// the page reads channels it has not read before: some of those made (each read answers
/// what the orchestra wrote, or 0 and an empty text before), and once it has read 2,000 of
/// them names of its own. No channel the orchestra made may be lost, and what the page read
/// reads back what the orchestra wrote. A failed check fails the calling test function.
inline void pollChannelsTheOrchestraMakes(CsoundPageBridge *bridge,
                                          const std::function<int(const QString &)> &readScore,
                                          int perCycle)
{
    constexpr int made = 20000;
    constexpr int pageReadsMade = 2000;
    QCOMPARE(readScore(QStringLiteral("i20 0 3600 %1 %2").arg(made).arg(perCycle)), 0);
    // Every name the page reads is new to it (and mostly to Csound): each is looked up.
    std::vector<int> read;
    for (int round = 0; round < 200000; ++round) {
        if (round % 16 == 0 && bridge->getControlChannel(QStringLiteral("made")) >= made)
            break;
        if (read.size() < std::size_t(pageReadsMade)) {
            // Spread over the names the orchestra makes, before and after it makes each.
            const int n = int(read.size()) * 9973 % made;
            const double value = bridge->getControlChannel(QStringLiteral("c%1").arg(n));
            QVERIFY2(value == 0.0 || value == n + 1.0,
                     qPrintable(QStringLiteral("c%1: %2").arg(n).arg(value)));
            const QString text = bridge->getStringChannel(QStringLiteral("s%1").arg(n));
            QVERIFY2(text.isEmpty() || text == QStringLiteral("v%1").arg(n),
                     qPrintable(QStringLiteral("s%1: %2").arg(n).arg(text)));
            read.push_back(n);
        } else {
            QCOMPARE(bridge->getControlChannel(QStringLiteral("page%1").arg(round)), 0.0);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(bridge->getControlChannel(QStringLiteral("made")), double(made),
                              60000);
    QCOMPARE(readScore(QStringLiteral("i23 0 0 %1").arg(made)), 0);
    QTRY_COMPARE_WITH_TIMEOUT(bridge->getControlChannel(QStringLiteral("checked")), 1.0, 60000);
    QCOMPARE(bridge->getControlChannel(QStringLiteral("wrong")), 0.0);
    for (const int n : read) {
        QCOMPARE(bridge->getControlChannel(QStringLiteral("c%1").arg(n)), n + 1.0);
        QCOMPARE(bridge->getStringChannel(QStringLiteral("s%1").arg(n)),
                 QStringLiteral("v%1").arg(n));
    }
}
