#include "tools/dotgenerator.h"

#include <QtTest>

class tst_DotGenerator : public QObject
{
    Q_OBJECT
private slots:
    void clustersNodesAndEdges();
    void labelsAreQuoted();
};

void tst_DotGenerator::clustersNodesAndEdges()
{
    const QString orchestra = QStringLiteral("sr = 44100\n"
                                             "instr 1\n"
                                             "kEnv linseg 0, 1, 1 ; rise\n"
                                             "aSig oscili kEnv, 440\n"
                                             "aL, aR pan2 aSig, 0.5\n"
                                             "outs aL, aR\n"
                                             "endin\n"
                                             "instr 2\n"
                                             "out aSig\n"
                                             "endin\n");
    DotGenerator generator(QStringLiteral("/tmp/g.orc"), orchestra, nullptr);
    const QString dot = generator.getDotText();
    QVERIFY(dot.startsWith(QStringLiteral("digraph csd {\n")));
    QVERIFY(dot.endsWith(QStringLiteral("}\n")));
    QCOMPARE(dot.count(QStringLiteral("subgraph cluster_")), 2);
    QVERIFY(dot.contains(QStringLiteral("label=\"instr 1\"")));
    QVERIFY(dot.contains(QStringLiteral("n0 [label=\"kEnv linseg 0, 1, 1\"]")));
    QVERIFY(!dot.contains(QStringLiteral("sr = 44100"))); // outside every instrument
    QVERIFY(dot.contains(QStringLiteral("n0 -> n1 [label=\"kEnv\"]")));
    QVERIFY(dot.contains(QStringLiteral("n1 -> n2 [label=\"aSig\"]")));
    QVERIFY(dot.contains(QStringLiteral("n2 -> n3 [label=\"aL\"]")));
    QVERIFY(dot.contains(QStringLiteral("n2 -> n3 [label=\"aR\"]")));
    // The name last written anywhere before feeds a later instrument too.
    QVERIFY(dot.contains(QStringLiteral("n1 -> n4 [label=\"aSig\"]")));
    QCOMPARE(dot.count(QStringLiteral("->")), 5);
}

void tst_DotGenerator::labelsAreQuoted()
{
    DotGenerator generator(QString(), QStringLiteral("instr \"x\"\nprints \"a\\\\b\"\nendin\n"),
                           nullptr);
    const QString dot = generator.getDotText();
    QVERIFY2(dot.contains(QStringLiteral("label=\"instr \\\"x\\\"\"")), qPrintable(dot));
    QVERIFY2(dot.contains(QStringLiteral("[label=\"prints \\\"a\\\\\\\\b\\\"\"]")),
             qPrintable(dot));
}

QTEST_MAIN(tst_DotGenerator)
#include "tst_dotgenerator.moc"
