/*
 * Checks how clampedInt turns a double or a QVariant into an int: fractions are cut off, values
 * beyond int's range stop at its nearer end, and what is no number becomes 0. Each _data slot
 * fills a table, and QTest calls the slot of the bare name once per row. Columns are found by name
 * and type, so a QFETCH must agree with its addColumn.
 */
#include "base/clampedint.h"

#include <QTest>

#include <cmath>
#include <limits>

class tst_ClampedInt : public QObject
{
    Q_OBJECT

private slots:
    void fromDouble_data();
    void fromDouble();
    void fromVariant_data();
    void fromVariant();
};

void tst_ClampedInt::fromDouble_data()
{
    constexpr int maxInt = std::numeric_limits<int>::max();
    constexpr int minInt = std::numeric_limits<int>::min();
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    // clang-format off
    QTest::addRow("NaN")               << double(NAN)                       << 0;
    // A plain cast of an infinity, a NaN or a double beyond int's range is undefined in C++, so
    // the range has to be tested before the cast.
    QTest::addRow("plus infinity")     << std::numeric_limits<double>::infinity()  << maxInt;
    QTest::addRow("minus infinity")    << -std::numeric_limits<double>::infinity() << minInt;
    QTest::addRow("huge")              << 1e300                             << maxInt;
    QTest::addRow("hugely negative")   << -1e300                            << minInt;
    QTest::addRow("just above max")    << double(maxInt) + 0.5              << maxInt;
    QTest::addRow("max")               << double(maxInt)                    << maxInt;
    QTest::addRow("min")               << double(minInt)                    << minInt;
    // Rounding to nearest would give 3 and -3 for this pair, rounding down 2 and -3; only cutting
    // toward zero gives both results.
    QTest::addRow("truncates up")      << 2.9                               << 2;
    QTest::addRow("truncates down")    << -2.9                              << -2;
    QTest::addRow("zero")              << 0.0                               << 0;
    // clang-format on
}

void tst_ClampedInt::fromDouble()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(clampedInt(value), expected);
}

void tst_ClampedInt::fromVariant_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");
    // clang-format off
    QTest::addRow("int")            << QVariant(42)                        << 42;
    QTest::addRow("huge double")    << QVariant(1e20)                      << std::numeric_limits<int>::max();
    QTest::addRow("NaN double")     << QVariant(double(NAN))               << 0;
    QTest::addRow("numeric text")   << QVariant(QStringLiteral("12"))      << 12;
    // Parsed as an integer this text would fail and give 0; it has to be read as a real number,
    // then cut.
    QTest::addRow("real text")      << QVariant(QStringLiteral("3.7"))     << 3;
    QTest::addRow("other text")     << QVariant(QStringLiteral("abc"))     << 0;
    QTest::addRow("bool")           << QVariant(true)                      << 1;
    QTest::addRow("invalid")        << QVariant()                          << 0;
    // clang-format on
}

void tst_ClampedInt::fromVariant()
{
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    QCOMPARE(clampedInt(value), expected);
}

QTEST_MAIN(tst_ClampedInt)
#include "tst_clampedint.moc"
