#pragma once

// What a page sees of tables the orchestra remakes while it reads and writes them, and when
// the lines of its score texts start, checked the same way through either bridge.

#include "html/csoundpagebridge.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QString>
#include <QTest>

#include <cmath>
#include <functional>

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
