/*
 * Checks that Curve keeps its own copy of the points it is given, along with the caption, the
 * scaling values and a pointer to the Csound record. Each test builds curves from literals and
 * reads them back through the getters, so neither Csound nor a window is needed. The caption alone
 * decides the type, and resizing, copying and assignment each have their own rule for what
 * survives. The last table covers parseCaption, a free function that splits a caption into parts.
 */
#include "widgets/curve.h"

#include <QTest>

#include <vector>

class tst_Curve : public QObject
{
    Q_OBJECT
private slots:
    void typeFromCaption_data();
    void typeFromCaption();
    void keepsWhatItIsGiven();
    void smallerSizeKeepsTheArray();
    void largerSizeStartsFromZeros();
    void captionTrimmedOnlyBySetter();
    void emptyCurve();
    void sameCaption();
    void copyHasNoSource();
    void parseCaption_data();
    void parseCaption();
};

void tst_Curve::typeFromCaption_data()
{
    // "ftable" in the caption gives 1, "fft" gives 3 and anything else 2. The match is
    // case-sensitive, so "FTABLE 1:" ends up as 2.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("type");
    // clang-format off
    QTest::addRow("function table")  << "ftable 1:"                 << 1;
    QTest::addRow("spectrum")        << "fft display of asig"       << 3;
    // Both words occur here, so fft has to win over ftable.
    QTest::addRow("both: spectrum")  << "ftable 2: fft"             << 3;
    QTest::addRow("signal")          << "instr 1, signal asig"      << 2;
    QTest::addRow("case counts")     << "FTABLE 1:"                 << 2;
    QTest::addRow("empty")           << ""                          << 2;
    // clang-format on
}

void tst_Curve::typeFromCaption()
{
    QFETCH(QString, caption);
    QFETCH(int, type);
    Curve curve(nullptr, 0, caption, 0, 0, 0, 0, 0, false, nullptr);
    QCOMPARE(int(curve.get_type()), type);
}

void tst_Curve::keepsWhatItIsGiven()
{
    std::vector<double> points{0.5, -1, 0.25};
    auto *source = reinterpret_cast<windat_ *>(&points); // only kept, never read
    Curve curve(points.data(), points.size(), QStringLiteral("ftable 7:"), 2, 1.0, -1.0, 1.0, 0.5,
                true, source);
    points[0] = 9; // a copy: Csound may change its record afterwards
    QCOMPARE(curve.get_size(), size_t(3));
    QCOMPARE(curve.get_data(0), 0.5);
    QCOMPARE(curve.get_data(2), 0.25);
    QCOMPARE(curve.get_polarity(), 2);
    QCOMPARE(curve.get_max(), 1.0);
    QCOMPARE(curve.get_min(), -1.0);
    QCOMPARE(curve.get_absmax(), 1.0);
    QCOMPARE(curve.get_y_scale(), 0.5);
    QVERIFY(curve.is_divider_dotted());
    QCOMPARE(curve.getOriginal(), source);
    curve.setOriginal(nullptr); // Csound killed the display
    QCOMPARE(curve.getOriginal(), nullptr);
}

void tst_Curve::smallerSizeKeepsTheArray()
{
    std::vector<double> points{1, 2, 3, 4};
    Curve curve(points.data(), points.size(), QStringLiteral("signal"), 0, 0, 0, 0, 0, false,
                nullptr);
    // Shrinking from 4 to 2 lowers the count but leaves the points in place.
    curve.set_size(2);
    QCOMPARE(curve.get_size(), size_t(2));
    QCOMPARE(curve.get_data(1), 2.0); // the old points are still there
    // set_data now copies only the smaller count (AddressSanitizer: no read past it).
    std::vector<double> two{7, 8};
    curve.set_data(two.data());
    QCOMPARE(curve.get_data(0), 7.0);
    QCOMPARE(curve.get_data(1), 8.0);
}

void tst_Curve::largerSizeStartsFromZeros()
{
    std::vector<double> points{1, 2};
    Curve curve(points.data(), points.size(), QStringLiteral("signal"), 0, 0, 0, 0, 0, false,
                nullptr);
    // Growing from 2 to 3 drops the old 1 and 2 too, so a caller has to pass the data again after
    // enlarging a curve.
    curve.set_size(3);
    QCOMPARE(curve.get_size(), size_t(3));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(curve.get_data(i), 0.0);
}

void tst_Curve::captionTrimmedOnlyBySetter()
{
    Curve curve(nullptr, 0, QStringLiteral("  ftable 1:  "), 0, 0, 0, 0, 0, false, nullptr);
    QCOMPARE(curve.get_caption(), QStringLiteral("  ftable 1:  "));
    // The setter strips the tab, blanks and newline at the ends; the constructor above kept its
    // blanks.
    curve.set_caption(QStringLiteral("\t ftable 2: \n"));
    QCOMPARE(curve.get_caption(), QStringLiteral("ftable 2:"));
}

void tst_Curve::emptyCurve()
{
    // No points: no array is made, and growing it later works.
    Curve curve(nullptr, 0, QStringLiteral("signal"), 0, 0, 0, 0, 0, false, nullptr);
    QCOMPARE(curve.get_size(), size_t(0));
    Curve copy(curve);
    QCOMPARE(copy.get_size(), size_t(0));
    curve.set_size(2);
    QCOMPARE(curve.get_data(1), 0.0);
}

void tst_Curve::sameCaption()
{
    Curve a(nullptr, 0, QStringLiteral("ftable 1:"), 0, 0, 0, 0, 0, false, nullptr);
    Curve b(nullptr, 0, QStringLiteral("ftable 1:"), 0, 0, 0, 0, 0, false, nullptr);
    Curve c(nullptr, 0, QStringLiteral("Ftable 1:"), 0, 0, 0, 0, 0, false, nullptr);
    QVERIFY(a.has_same_caption(&b));
    // One capital letter is enough to make captions differ, and a null curve matches nothing.
    QVERIFY(!a.has_same_caption(&c));
    QVERIFY(!a.has_same_caption(nullptr));
}

void tst_Curve::copyHasNoSource()
{
    std::vector<double> points{1, 2, 3};
    auto *source = reinterpret_cast<windat_ *>(&points);
    Curve curve(points.data(), points.size(), QStringLiteral("fft of a"), 1, 3, 1, 3, 2, true,
                source);
    Curve copy(curve);
    QCOMPARE(copy.get_size(), size_t(3));
    QCOMPARE(copy.get_data(2), 3.0);
    QCOMPARE(copy.get_caption(), curve.get_caption());
    QCOMPARE(copy.get_y_scale(), 2.0);
    QCOMPARE(int(copy.get_type()), 3);
    QCOMPARE(copy.getOriginal(), nullptr); // a copy mirrors no Csound record
    Curve assigned(nullptr, 0, QStringLiteral("signal"), 0, 0, 0, 0, 0, false, nullptr);
    // The target starts with no points and type 2, so the 1.0 and the 3 below can only have come
    // from curve.
    assigned = curve;
    QCOMPARE(assigned.get_data(0), 1.0);
    QCOMPARE(int(assigned.get_type()), 3);
}

void tst_Curve::parseCaption_data()
{
    // In the spectrum row "instr 1" from its 7th character is "1", "fft of asig" from its 8th is
    // "asig", and "window 1024" from its 6th is "w 1024". The points piece adds no entry. A
    // caption without fft comes back whole as the only entry.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("parts");
    // clang-format off
    QTest::addRow("not a spectrum") << "ftable 1:" << QStringList{"ftable 1:"};
    // Pieces from their 7th, 8th and 6th characters (the third one two shorter than trimmed).
    QTest::addRow("spectrum")
        << "instr 1, fft of asig, window 1024, points 512"
        << QStringList{"fft", "1", "asig", "w 1024"};
    // clang-format on
}

void tst_Curve::parseCaption()
{
    QFETCH(QString, caption);
    QFETCH(QStringList, parts);
    // The leading :: is needed because the plain name would find this test method, which takes no
    // arguments.
    QCOMPARE(::parseCaption(caption), parts);
}

QTEST_GUILESS_MAIN(tst_Curve)
#include "tst_curve.moc"
