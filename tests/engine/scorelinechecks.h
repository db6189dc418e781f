#pragma once

// Score texts holding lines Csound's line events cannot take (a string that ends in a
// backslash, as their reader reads it, and a NUL), sent to a performance the same way
// through either page bridge and a panel button's event line: the refused lines never reach
// Csound, the console says why, the others play, and so does a later note.

#include "tests/testing.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

/// What a sender that gives no answer (a button's event line) returns.
constexpr int scoreLineNoAnswer = -2;

/// The fixture of tests/fixtures/html the checks play: instrument 1 prints the string it is
/// given, instrument 9 keeps the performance going for an hour.
inline const QString scoreLineFixture = QStringLiteral("readscore_escaped_backslash.csd");

/// Instruments compiled into that performance: 30 says the string it is given ("text [...]"),
/// 31 the number ("note N").
inline const QString scoreLineInstruments =
    QStringLiteral("instr 30\n Stext strget p4\n printf_i \"text [%s]\\n\", 1, Stext\nendin\n"
                   "instr 31\n prints \"note %d\\n\", p4\nendin\n");

/// The table of score texts: what is sent, the answer of a page's readScore, the refused line
/// as the console shows it (empty when none is), and the lines the instruments must print
/// and must not.
inline void addScoreLineRows()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<QStringList>("unheard");
    const QString nul(QChar(0));
    const QString nulShown(QChar(0x2400));
    // clang-format off
    // For Csound's reader the string of i1 ends in an escaped quote and runs on past the line
    // and past its buffer.
    QTest::addRow("readscore_escaped_backslash") << "i1 0 1 \"a\\\\\"" << -1
        << "i1 0 1 \"a\\\\\"" << QStringList{} << QStringList{};
    // Csound takes a text only up to a NUL: sent whole, only the first two notes would play.
    QTest::addRow("readscore_nul_drops_rest")
        << "i31 0 0.01 1\ni31 0 0.01 2 " + nul + "\ni31 0 0.01 3\ni31 0 0.01 4\ni31 0 0.01 5\n"
           "i31 0 0.01 6\n" << -1
        << "i31 0 0.01 2 " + nulShown
        << QStringList{"note 1", "note 3", "note 4", "note 5", "note 6"}
        << QStringList{"note 2"};
    QTest::addRow("four backslashes before the last quote")
        << "i31 0 0.01 1\ni30 0 0.01 \"a\\\\\\\\\"\ni31 0 0.01 2" << -1
        << "i30 0 0.01 \"a\\\\\\\\\"" << QStringList{"note 1", "note 2"} << QStringList{};
    QTest::addRow("NUL in a string") << "i30 0 0.01 \"a" + nul + "b\"\ni31 0 0.01 3" << -1
        << "i30 0 0.01 \"a" + nulShown + "b\"" << QStringList{"note 3"} << QStringList{};
    QTest::addRow("backslash pair, escaped quote") << "i30 0 0.01 \"a\\\\\" b\"" << 0
        << QString() << QStringList{"text [a\\\" b]"} << QStringList{};
    QTest::addRow("backslashes before letters") << "i30 0 0.01 \"C:\\dir\\\\x\"" << 0
        << QString() << QStringList{"text [C:\\dir\\\\x]"} << QStringList{};
    // clang-format on
}

/// Sends the row's text through send (which answers as a page's readScore does, or
/// scoreLineNoAnswer) to a performance of scoreLineFixture that has scoreLineInstruments,
/// then a note of its own; console gives the console's text so far. A failed check fails
/// the calling test function.
inline void checkScoreLineRow(const std::function<int(const QString &)> &send,
                              const std::function<QString()> &console)
{
    QFETCH(QString, text);
    QFETCH(int, answer);
    QFETCH(QString, refused);
    QFETCH(QStringList, heard);
    QFETCH(QStringList, unheard);
    const int answered = send(text);
    if (answered != scoreLineNoAnswer)
        QCOMPARE(answered, answer);
    if (!refused.isEmpty())
        QTRY_VERIFY2_WITH_TIMEOUT(console().contains(QStringLiteral("cannot take the score line \"")
                                                     + refused + QLatin1Char('"')),
                                  qPrintable(console()), waitLimitMs);
    // A later note plays after every line of the text that was sent.
    const int last = send(QStringLiteral("i31 0 0.01 99"));
    if (last != scoreLineNoAnswer)
        QCOMPARE(last, 0);
    QTRY_VERIFY2_WITH_TIMEOUT(console().contains(QLatin1String("note 99\n")), qPrintable(console()),
                              waitLimitMs);
    const QString said = console();
    if (refused.isEmpty())
        QVERIFY2(!said.contains(QLatin1String("cannot take")), qPrintable(said));
    QVERIFY(!said.contains(QChar(0)));
    for (const QString &line : std::as_const(heard))
        QVERIFY2(said.contains(line + QLatin1Char('\n')), qPrintable(line + '\n' + said));
    for (const QString &line : std::as_const(unheard))
        QVERIFY2(!said.contains(line + QLatin1Char('\n')), qPrintable(line + '\n' + said));
}
