#pragma once

// The ways an orchestra makes Csound end its own performance before its score does: by its
// exit jump, which leaves the instance's API lock held (Csound 6.18), and by a score's end sent
// from inside, which does not. Each is an orchestra line for an instrument to run.

#include <QList>
#include <QString>
#include <QTest>

struct PerformanceEnding
{
    const char *name;
    QString line;
};

inline QList<PerformanceEnding> performanceEndings()
{
    return {
        {"exitnow", QStringLiteral("exitnow")},
        {"exitnow with an error code", QStringLiteral("exitnow 3")},
        {"an e event from the orchestra", QStringLiteral("scoreline_i \"e\"")},
    };
}

/// The rows of a data function over performanceEndings(): a column "ending" holding the line.
inline void addPerformanceEndingRows()
{
    QTest::addColumn<QString>("ending"); // an orchestra line that ends the performance
    for (const PerformanceEnding &ending : performanceEndings())
        QTest::addRow("%s", ending.name) << ending.line;
}
