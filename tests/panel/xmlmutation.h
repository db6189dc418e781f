#pragma once

// Texts for the tests that read XML two ways: a seed changed at random places (one to three
// pieces put in, or characters taken out; half the time right after a '>', where text and
// elements go). Most turn malformed, many stay well-formed.

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

inline QString mutated(const QString &seed, const QStringList &pieces, QRandomGenerator &random)
{
    QString text = seed;
    for (int change = 1 + random.bounded(3); change > 0; --change) {
        qsizetype at = random.bounded(int(text.size()) + 1);
        if (random.bounded(2) == 0)
            at = text.indexOf(QLatin1Char('>'), at) + 1;
        if (random.bounded(4) == 0)
            text.remove(at, 1 + random.bounded(3));
        else
            text.insert(at, pieces.at(random.bounded(int(pieces.size()))));
    }
    return text;
}
