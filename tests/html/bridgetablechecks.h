#pragma once

// What a page sees of tables the orchestra remakes while it reads and writes them, checked
// the same way through either bridge.

#include "html/csoundpagebridge.h"

#include <QElapsedTimer>
#include <QString>
#include <QTest>

/// For 1.5 s reads and writes table 100, which the orchestra remakes every control cycle, and
/// table 101, which stays, through `bridge`. A failed check fails the calling test function
/// (check QTest::currentTestFailed() after the call).
inline void readAndWriteRemadeTables(CsoundPageBridge *bridge)
{
    QElapsedTimer clock;
    clock.start();
    int found = 0;
    for (int i = 0; clock.elapsed() < 1500; ++i) {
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
        // The stable table keeps what the page writes.
        bridge->tableSet(101, i % 64, i);
        QCOMPARE(bridge->tableGet(101, i % 64), double(i));
    }
    QVERIFY(found > 0);
}
