/*
 * Checks the graph text that DotGenerator makes from a Csound orchestra. Some tests compare the
 * text or fragments of it, some read the clusters back with clustersOf(), and some hand it to
 * graphviz through runDot(). initTestCase() loads the opcode catalogue once, and the generators
 * use it through a plain pointer. It also looks for the dot program; without it, the steps that
 * need dot are skipped. In the expected texts Node1_2 is the third statement of the second
 * instrument, ArgNode1_2_0 the box of that statement's first input, and i0 and o0 are a record's
 * first input and output ports.
 */
#include "tools/dotgenerator.h"

#include "language/opentryparser.h"
#include "tests/testing.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// Compared character by character, uneven blanks included, so a change of spacing in the generator
// has to be made here too. The constant 440 and the expression p4*0.5 get boxes of their own,
// while asig, written by Node0_0, becomes an edge from port o0 to the reader's port i0. The sr
// line before the instrument draws nothing.
const char *const kDemoDot =
    "digraph csd {\n"
    "    fontsize=18\n"
    "    label=\"demo.csd\"\n"
    "subgraph cluster_0 {\n"
    "    color=black\n"
    " fontsize=18\n"
    "label=\"instr 1\"\n"
    "   Node0_0[label =\"{{<i0> xamp |<i1> xcps }|oscili|{<o0> ares} }\" shape=Mrecord "
    "fontsize=11 fontname=\"Arial\" repulsiveforce=2 rank=sink]\n"
    "      ArgNode0_0_0 [label=\"p4*0.5\" shape=box fontname=\"Arial\"  fontsize=10]\n"
    "    ArgNode0_0_0->   Node0_0:i0 [fontsize=10]\n"
    "    ArgNode0_0_1 [label=\"440\" shape=box fontname=\"Arial\"  fontsize=10]\n"
    "    ArgNode0_0_1->Node0_0:i1\n"
    "   Node0_1[label =\"{{<i0> asig1 }|out}\" shape=Mrecord fontsize=11 fontname=\"Arial\" "
    "repulsiveforce=2 rank=sink]\n"
    "      Node0_0:o0->Node0_1:i0 [label=\"asig\" fontsize=8]\n"
    "} /* close instrument subgraph */\n"
    "} /* close main graph */\n";

/// Runs graphviz's dot on one text (one process per text: graphviz 2.43 loses edges or
/// aborts on several graphs in one run). Its exit status, -1 when it cannot run.
int runDot(const QString &text, const QStringList &arguments, QByteArray *output = nullptr,
           QByteArray *errors = nullptr)
{
    // The text goes in through standard input, so no temporary file is needed. On the early
    // returns output and errors are left untouched.
    QProcess dot;
    dot.start(QStringLiteral("dot"), arguments);
    if (!dot.waitForStarted(waitLimitMs))
        return -1;
    dot.write(text.toUtf8());
    // dot reads up to the end of its input. Without closing the channel it would keep waiting, and
    // the call below would run into its time limit.
    dot.closeWriteChannel();
    if (!dot.waitForFinished(60000))
        return -1;
    if (output)
        *output = dot.readAllStandardOutput();
    if (errors)
        *errors = dot.readAllStandardError();
    // After a crash exitCode() means nothing, so a crash is reported as -1 like a dot that could
    // not be started.
    return dot.exitStatus() == QProcess::NormalExit ? dot.exitCode() : -1;
}

int count(const QString &text, const QRegularExpression &pattern)
{
    // Counts matches that do not overlap; the loop header itself moves past each one.
    int n = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

/// One cluster of a graph text: its label and the opcode of each of its nodes, in order.
struct Cluster
{
    // Taken from the graph text as it stands, so quotes and backslashes in it are still escaped.
    QString label;
    QStringList opcodes;
    // The comparison of whole lists in clustersFollowTheHeaders() relies on this. The order of the
    // opcodes counts.
    bool operator==(const Cluster &other) const
    {
        return label == other.label && opcodes == other.opcodes;
    }
};

// Reads a graph text back into its instruments. The empty list stands both for a graph without
// instruments and for numbering that does not fit, so a caller expecting clusters fails in either
// case.
QList<Cluster> clustersOf(const QString &dot)
{
    // Expects exactly two lines, colour and font size, between the opening brace and the label, so
    // the generator has to keep that layout. Sub-clusters such as cluster_l0 do not match, since a
    // digit must follow the underscore. The label pattern takes a backslash together with the next
    // character, so an escaped quote does not end it.
    static const QRegularExpression cluster(QStringLiteral(
        "subgraph cluster_(\\d+) \\{\n[^\n]*\n[^\n]*\nlabel=\"((?:[^\"\\\\]|\\\\.)*)\""));
    // Skips the optional group of input ports and captures what follows: {{<i0> asig1 }|out} gives
    // out, and {=} gives the equals sign. ArgNode boxes are passed over, because there is no word
    // boundary before Node in their names.
    static const QRegularExpression node(
        QStringLiteral("\\bNode(\\d+)_\\d+\\[label =\"\\{(?:\\{[^}]*\\}\\|)?([^|}\"]*)"));
    QList<Cluster> clusters;
    for (auto it = cluster.globalMatch(dot); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The clusters found so far give the number the next one must have: the first is 0, the
        // second 1.
        if (match.captured(1).toInt() != clusters.size())
            return {}; // clusters numbered out of order
        clusters.append({match.captured(2), {}});
    }
    for (auto it = node.globalMatch(dot); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int index = match.captured(1).toInt();
        // A node numbered for a cluster that was not found makes the whole reading void.
        if (index >= clusters.size())
            return {};
        // The number in the node's name decides where it belongs, not its place between the
        // braces. clustersFollowTheHeaders() therefore checks the generator's numbering.
        clusters[index].opcodes.append(match.captured(2));
    }
    return clusters;
}

// One line per cluster, for failure messages that show the read and the expected lists one under
// the other.
QString describe(const QList<Cluster> &clusters)
{
    QStringList lines;
    for (const Cluster &cluster : clusters)
        lines << cluster.label + QStringLiteral(": ") + cluster.opcodes.join(QLatin1Char(' '));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Lets QList<Cluster> be a test data column. The macro has to stand at global scope, after Cluster
// is defined and before the column is used.
Q_DECLARE_METATYPE(QList<Cluster>)

class tst_DotGenerator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void demoGraph();
    void orchestraReading_data();
    void orchestraReading();
    void secondCallFindsNothing();
    void withoutCatalogue();
    void cancelFlag_data();
    void cancelFlag();
    void createNode_data();
    void createNode();
    void quotedTextsStayValid();
    void manualExamplesStayValid_data();
    void manualExamplesStayValid();
    void hostileOrchestrasStayValid_data();
    void hostileOrchestrasStayValid();
    void clustersFollowTheHeaders_data();
    void clustersFollowTheHeaders();
    void stringsAsWritten_data();
    void stringsAsWritten();
    void largeOrchestrasInRows_data();
    void largeOrchestrasInRows();

private:
    // Shared by the tests and handed out as a raw pointer, so it has to outlive the generators
    // made from it. A test that needs a changed catalogue loads its own copy.
    std::unique_ptr<OpEntryParser> m_opcodes;
    bool m_haveDot = false;
};

void tst_DotGenerator::initTestCase()
{
    m_opcodes = std::make_unique<OpEntryParser>(QStringLiteral(":/opcodes.xml"));
    // A catalogue that failed to load would make later tests fail in puzzling ways. A failure here
    // stops Qt Test from running them.
    QVERIFY(m_opcodes->isOpcode(QStringLiteral("oscili")));
    m_haveDot = !QStandardPaths::findExecutable(QStringLiteral("dot")).isEmpty();
}

void tst_DotGenerator::demoGraph()
{
    DotGenerator generator(QStringLiteral("demo.csd"),
                           QStringLiteral("sr = 44100\ninstr 1\nasig oscili p4*0.5, 440\n"
                                          "out asig\nendin\n"),
                           m_opcodes.get());
    const QString dot = generator.getDotText();
    QCOMPARE(dot, QString::fromUtf8(kDemoDot));
    // Placed after the text comparison, so the exact text is checked on machines without graphviz
    // too.
    if (!m_haveDot)
        QSKIP("graphviz's dot is not installed");
    QByteArray png;
    QCOMPARE(runDot(dot, {QStringLiteral("-Tpng")}, &png), 0);
    // Exit status 0 alone does not show that a picture was written, so the output must begin with
    // the PNG signature.
    QVERIFY(png.startsWith("\x89PNG"));
}

void tst_DotGenerator::orchestraReading_data()
{
    QTest::addColumn<QString>("orchestra");
    QTest::addColumn<QStringList>("inOrder"); // each found after the one before
    QTest::addColumn<QStringList>("once");    // each found exactly once
    QTest::addColumn<QStringList>("absent");
    // Counts instrument clusters only; the sub-clusters opened by labels are not included.
    QTest::addColumn<int>("clusters");
    QTest::addColumn<int>("nodes");

    // The second block repeats the first word for word and adds neither a cluster nor a node.
    QTest::addRow("identical blocks make one cluster")
        << "instr 1\nout 1\nendin\ninstr 1\nout 1\nendin\n"
        << QStringList{"label=\"instr 1\""} << QStringList{"Node0_0["}
        << QStringList{"cluster_1", "Node0_1"} << 1 << 1;
    // The record of who last wrote a variable outlives the instrument, so out in the second one is
    // joined to oscili in the first.
    QTest::addRow("an instr without endin ends at the next header")
        << "instr 1\na1 oscili 1, 440\ninstr 2\nout a1\n"
        << QStringList{"label=\"instr 1\"", "Node0_0[", "label=\"instr 2\"", "Node1_0[",
                       "Node0_0:o0->Node1_0:i0 [label=\"a1\" fontsize=8]"}
        << QStringList{} << QStringList{"Node0_1"} << 2 << 2;
    // The fragment required once would occur twice if the comment were taken for a header. The
    // absent one is what cutting the word instrument after instr would give.
    QTest::addRow("a comment naming instr heads nothing")
        << "; instrument list\ninstr 1\nout 1\nendin\n"
        << QStringList{"label=\"instr 1\"", "Node0_0["} << QStringList{"label=\"instr"}
        << QStringList{"instr ument"} << 1 << 1;
    // Were kendin taken for endin, the instrument would end early and Node1_1 would be missing.
    // One node in the first instrument and two in the second make three.
    QTest::addRow("a word holding endin ends nothing")
        << "instr 1\nout 1\nendin\ninstr 2\nout 2\nkendin = 1\nendin\n"
        << QStringList{"label=\"instr 2\"", "Node1_0[", "Node1_1[label =\"{=}\""} << QStringList{}
        << QStringList{"Node1_2"} << 2 << 3;
    // A sub-cluster is opened when the first node after its label is drawn, and a new label closes
    // the one before. The last is closed once, just before the instrument's own brace; a missing
    // or doubled brace would unbalance the graph.
    QTest::addRow("labels open sub-clusters before the next node")
        << "instr 1\na1 oscili 1, 440\nloop:\na2 oscili 1, 440\nend:\nout a1\nendin\n"
        << QStringList{"Node0_0[",
                       "subgraph cluster_l0 {\n style=filled;\ncolor=lightgrey\n fontsize=18\n"
                       "label=\"loop:\"\n",
                       "Node0_1[",
                       "} /* closes cluster_l0 */\nsubgraph cluster_l1 {\n style=filled;\n"
                       "color=lightgrey\n fontsize=18\nlabel=\"end:\"\n",
                       "Node0_2[",
                       "} /*close last label in instrument */\n"
                       "} /* close instrument subgraph */\n"}
        << QStringList{"} /*close last label"} << QStringList{} << 1 << 3;
    // No node follows fin, so its sub-cluster is never opened and must not be closed either.
    QTest::addRow("a label after the last statement opens nothing")
        << "instr 1\nout 1\nfin:\nendin\n"
        << QStringList{"Node0_0["} << QStringList{} << QStringList{"cluster_l", "close last label"}
        << 1 << 1;
    // The single node is the out on the next line; from the label line only the label is kept.
    QTest::addRow("a statement on a label line is not drawn")
        << "instr 1\nloop: a1 oscili 1, 440\nout 1\nendin\n"
        << QStringList{"label=\"loop:\"", "{{<i0> asig1 }|out}"} << QStringList{}
        << QStringList{"oscili"} << 1 << 1;
    // A statement left without arguments has no port groups in its record, hence {outs} and no
    // argument box for Node0_1.
    QTest::addRow("comments after the arguments")
        << "instr 1\nout a1 ;left\nouts ;only a comment\nendin\n"
        << QStringList{"{{<i0> asig1 }|out}", "ArgNode0_0_0 [label=\"a1\"",
                       "Node0_1[label =\"{outs}\""}
        << QStringList{} << QStringList{"left", "only", "ArgNode0_1", "ArgNode0_0_1"} << 1 << 2;
    // Splitting at the blank would give a second box, which the absent fragment rules out.
    QTest::addRow("a quoted string is one port")
        << "instr 1\nprints \"hello world\"\nendin\n"
        << QStringList{"ArgNode0_0_0 [label=\"\\\"hello world\\\"\"", "ArgNode0_0_0->Node0_0:i0\n"}
        << QStringList{} << QStringList{"ArgNode0_0_1"} << 1 << 1;
    // The expression reads kamp twice, yet the edge from its writer to the box appears once. A
    // second edge then leads from the box to port i0.
    QTest::addRow("an expression takes one edge per variable")
        << "instr 1\nkamp line 0, 1, 1\na1 oscili kamp*kamp, 440\nendin\n"
        << QStringList{"ArgNode0_1_0 [label=\"kamp*kamp\"",
                       "ArgNode0_1_0->   Node0_1:i0 [fontsize=10]\n"}
        << QStringList{"    Node0_0:o0->ArgNode0_1_0 [label=\"kamp\" fontsize=8 ]\n"}
        << QStringList{} << 1 << 2;
    QTest::addRow("a negated variable feeds its box only")
        << "instr 1\nkx line 0, 1, 1\na1 oscili -kx, 440\nendin\n"
        << QStringList{"ArgNode0_1_0 [label=\"-kx\"",
                       "    Node0_0:o0->ArgNode0_1_0 [label=\"kx\" fontsize=8 ]\n"}
        << QStringList{} << QStringList{"ArgNode0_1_0->"} << 1 << 2;
    // Sname is written by sprintf, but string variables are not followed: the reader gets a box
    // with the name, as for a constant.
    QTest::addRow("a string output is no variable")
        << "instr 1\nSname sprintf \"x%d\", 1\nprints Sname\nendin\n"
        << QStringList{"ArgNode0_1_0 [label=\"Sname\"", "ArgNode0_1_0->Node0_1:i0\n"}
        << QStringList{} << QStringList{"Node0_0:o0->"} << 1 << 2;
    // Blanks set kamp apart inside the quotes, which is where a search for variable names would
    // find it if strings were not left out.
    QTest::addRow("a variable's name in a string reads nothing")
        << "instr 1\nkamp line 0, 1, 1\nprints \"x + kamp + y\"\nendin\n"
        << QStringList{"ArgNode0_1_0 [label=\"\\\"x + kamp + y\\\"\"", "ArgNode0_1_0->Node0_1:i0\n"}
        << QStringList{} << QStringList{"Node0_0:o0->"} << 1 << 2;
    // Only the latest writer is remembered, so the first oscili has no edge leaving it.
    QTest::addRow("a later writer replaces the earlier one")
        << "instr 1\na1 oscili 1, 440\na1 oscili 1, 220\nout a1\nendin\n"
        << QStringList{"Node0_1:o0->Node0_2:i0"} << QStringList{} << QStringList{"Node0_0:o0->"}
        << 1 << 3;
    QTest::addRow("a variable written in an earlier instrument")
        << "instr 1\nga1 oscili 1, 440\nendin\ninstr 2\nout ga1\nendin\n"
        << QStringList{"Node0_0:o0->Node1_0:i0 [label=\"ga1\" fontsize=8]"} << QStringList{}
        << QStringList{} << 2 << 2;
    // Inputs are looked up before the statement's own output is recorded; the other way round
    // Node0_1 would feed itself. The record of an assignment has no ports, so the edge starts at
    // the bare node name.
    QTest::addRow("reading and writing one variable reads the earlier writer")
        << "instr 1\nkx = 1\nkx = kx+1\nendin\n"
        << QStringList{"Node0_1[label =\"{=}\"", "Node0_0->ArgNode0_1_0 [label=\"kx\""}
        << QStringList{} << QStringList{"Node0_1:o0->"} << 1 << 2;
    // The if and endif lines give no node, while the statement between them is drawn as usual.
    QTest::addRow("conditions and indented comments are skipped")
        << "instr 1\n  ; note\nif k1 > 0 then\nout 1\nendif\nendin\n"
        << QStringList{"{{<i0> asig1 }|out}"} << QStringList{} << QStringList{"note", "then"} << 1
        << 1;
    // Without an instrument the outer graph is still written, and orchestraReading() checks its
    // closing line.
    QTest::addRow("no instrument")
        << "sr = 44100\n"
        << QStringList{} << QStringList{} << QStringList{"subgraph"} << 0 << 0;
}

void tst_DotGenerator::orchestraReading()
{
    QFETCH(QString, orchestra);
    QFETCH(QStringList, inOrder);
    QFETCH(QStringList, once);
    QFETCH(QStringList, absent);
    QFETCH(int, clusters);
    QFETCH(int, nodes);
    DotGenerator generator(QStringLiteral("g.csd"), orchestra, m_opcodes.get());
    const QString dot = generator.getDotText();
    // Each search starts behind the previous hit, so the fragments must appear in the listed order
    // and cannot overlap.
    int from = 0;
    for (const QString &fragment : inOrder) {
        const int at = dot.indexOf(fragment, from);
        QVERIFY2(at >= 0, qPrintable(fragment + QStringLiteral("\nnot in order in:\n") + dot));
        from = at + fragment.size();
    }
    for (const QString &fragment : once)
        QVERIFY2(dot.count(fragment) == 1, qPrintable(fragment + QStringLiteral("\nin:\n") + dot));
    for (const QString &fragment : absent)
        QVERIFY2(!dot.contains(fragment), qPrintable(fragment + QStringLiteral("\nin:\n") + dot));
    // The digit keeps cluster_l0 and its like out of the count. In the next pattern the word
    // boundary does the same for the ArgNode boxes.
    QCOMPARE(count(dot, QRegularExpression(QStringLiteral("subgraph cluster_\\d"))), clusters);
    QCOMPARE(count(dot, QRegularExpression(QStringLiteral("\\bNode\\d+_\\d+\\[label"))), nodes);
    QVERIFY(dot.endsWith(QStringLiteral("} /* close main graph */\n")));
}

// getDotText() uses up the orchestra: a second call gives only the outer graph. A caller that
// needs the text twice has to keep it.
void tst_DotGenerator::secondCallFindsNothing()
{
    DotGenerator generator(QStringLiteral("g.csd"), QStringLiteral("instr 1\nout 1\nendin\n"),
                           m_opcodes.get());
    QVERIFY(generator.getDotText().contains(QStringLiteral("cluster_0")));
    QCOMPARE(generator.getDotText(),
             QStringLiteral("digraph csd {\n    fontsize=18\n    label=\"g.csd\"\n"
                            "} /* close main graph */\n"));
}

// With a null catalogue no opcode is recognised. The statement still gets a node, with an empty
// record and no argument boxes, and createNode() returns a node without a name.
void tst_DotGenerator::withoutCatalogue()
{
    DotGenerator generator(QString(), QStringLiteral("instr 1\nasig oscili 1, 440\nendin\n"),
                           nullptr);
    const QString dot = generator.getDotText();
    QVERIFY2(dot.contains(QStringLiteral("   Node0_0[label =\"{}\" shape=Mrecord")),
             qPrintable(dot));
    QVERIFY(!dot.contains(QStringLiteral("ArgNode")));
    QVERIFY(generator.createNode(QStringLiteral("out a1")).getName().isEmpty());
}

void tst_DotGenerator::cancelFlag_data()
{
    QTest::addColumn<bool>("flagGiven");
    QTest::addColumn<bool>("cancelled");
    QTest::addRow("no flag") << false << false;
    QTest::addRow("flag clear") << true << false;
    QTest::addRow("flag set") << true << true;
}

void tst_DotGenerator::cancelFlag()
{
    QFETCH(bool, flagGiven);
    QFETCH(bool, cancelled);
    QString orchestra;
    // arg() replaces both places marked %1 in one call, so header and frequency carry the same
    // number, and the 200 blocks differ.
    for (int i = 1; i <= 200; ++i)
        orchestra +=
            QStringLiteral("instr %1\nloop:\nasig oscili p4, %1\nout asig\nendin\n").arg(i);
    const QString whole =
        DotGenerator(QStringLiteral("g.csd"), orchestra, m_opcodes.get()).getDotText();
    // Clusters count from 0, so number 199 shows that the comparison text reaches the last
    // instrument.
    QVERIFY(whole.contains(QStringLiteral("cluster_199")));
    // The generator is given the flag's address, so the flag is declared first and destroyed last.
    // It is set before the work starts, so the outcome does not depend on timing.
    std::atomic<bool> flag{cancelled};
    DotGenerator generator(QStringLiteral("g.csd"), orchestra, m_opcodes.get());
    if (flagGiven)
        generator.setCancelFlag(&flag);
    // Stopped, it gives no part of a graph: an empty text.
    QCOMPARE(generator.getDotText(), cancelled ? QString() : whole);
}

void tst_DotGenerator::createNode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QStringList>("inputs");
    // The catalogue's names for the inputs, matched by position; the inputs column holds the
    // arguments as written in the line.
    QTest::addColumn<QStringList>("argNames");
    QTest::addRow("outputs before the opcode")
        << "aL, aR pan2 asig, 0.5"
        << "pan2" << QStringList{"aL", "aR"} << QStringList{"asig", "0.5"}
        << QStringList{"asig", "xp"};
    // The catalogue's optional arguments are ports only when the line supplies them: four here,
    // but two in the rows that stop after 440.
    QTest::addRow("optional arguments")
        << "a1 oscili 1, 440, 1, 0"
        << "oscili" << QStringList{"a1"} << QStringList{"1", "440", "1", "0"}
        << QStringList{"xamp", "xcps", "ifn", "iphs"};
    QTest::addRow("a comma in a string is text")
        << "prints \"a, b\""
        << "prints" << QStringList{} << QStringList{"\"a, b\""} << QStringList{"string"};
    QTest::addRow("a string keeps its blanks")
        << "prints \"instr 77 is in a string\\n\""
        << "prints" << QStringList{} << QStringList{"\"instr 77 is in a string\\n\""}
        << QStringList{"string"};
    QTest::addRow("blanks in an expression go")
        << "a1 oscili p4 * 0.5, 440"
        << "oscili" << QStringList{"a1"} << QStringList{"p4*0.5", "440"}
        << QStringList{"xamp", "xcps"};
    // Blanks are handled per argument: p4 + 1 closes up to p4+1, while the blank after the comma
    // inside the format string stays.
    QTest::addRow("a string beside an expression")
        << "printf \"%d, %d\\n\", 1, p4 + 1"
        << "printf" << QStringList{} << QStringList{"\"%d, %d\\n\"", "1", "p4+1"}
        << QStringList{"Sfmt", "ktrig", "xarg1"};
    // Only commas outside parentheses separate arguments, so the five commas here make two inputs.
    QTest::addRow("a call with its arguments is one argument")
        << "out vco2(0.1, 440), limit(k1, 0, 1)"
        << "out" << QStringList{} << QStringList{"vco2(0.1,440)", "limit(k1,0,1)"}
        << QStringList{"asig1", "asig2"};
    // The comment must leave a blank behind and not join its neighbours, and its text must not
    // become an argument.
    QTest::addRow("a block comment is a blank")
        << "a1 oscili /* amp */ 1, 440"
        << "oscili" << QStringList{"a1"} << QStringList{"1", "440"} << QStringList{"xamp", "xcps"};
    QTest::addRow("a // comment ends the arguments")
        << "out a1 // a2"
        << "out" << QStringList{} << QStringList{"a1"} << QStringList{"asig1"};
    QTest::addRow("a lone semicolon ends the arguments")
        << "out a1 ; a2"
        << "out" << QStringList{} << QStringList{"a1"} << QStringList{"asig1"};
    QTest::addRow("a semicolon in a string is text")
        << "prints \"a;b\""
        << "prints" << QStringList{} << QStringList{"\"a;b\""} << QStringList{"string"};
    QTest::addRow("a lone semicolon in a string is text")
        << "prints \"a ; b\""
        << "prints" << QStringList{} << QStringList{"\"a ; b\""} << QStringList{"string"};
    // The quote has closed before the semicolon, so the rest is a comment although it contains
    // quotes itself.
    QTest::addRow("a semicolon after a string ends the arguments")
        << "prints \"a\" ; \"b\""
        << "prints" << QStringList{} << QStringList{"\"a\""} << QStringList{"string"};
    // No word of the line is in the catalogue. The empty name is how a caller recognises this; the
    // lists are empty as well.
    QTest::addRow("no opcode") << "x y z"
                               << "" << QStringList{} << QStringList{} << QStringList{};
}

void tst_DotGenerator::createNode()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, argNames);
    // createNode() works on the line it is given, so the generator needs the catalogue but no
    // orchestra.
    DotGenerator generator(QString(), QString(), m_opcodes.get());
    const Node node = generator.createNode(line);
    QCOMPARE(node.getName(), name);
    QStringList outputNames;
    for (const Port &port : node.getOutputs())
        outputNames << port.name;
    QStringList inputNames;
    QStringList formal;
    // name is the argument as written and argName the catalogue's name for that position. Both are
    // collected in one loop, so their orders correspond.
    for (const Port &port : node.getInputs()) {
        inputNames << port.name;
        formal << port.argName;
    }
    QCOMPARE(outputNames, outputs);
    QCOMPARE(inputNames, inputs);
    QCOMPARE(formal, argNames);
}

void tst_DotGenerator::quotedTextsStayValid()
{
    if (!m_haveDot)
        QSKIP("graphviz's dot is not installed");
    // A stub opcode whose name and argument names are made of the record's own characters.
    OpEntryParser opcodes(QStringLiteral(":/opcodes.xml"));
    Opcode stub;
    stub.opcodeName = QStringLiteral("<<");
    stub.outArgs = QStringLiteral("a{out}");
    stub.inArgs = QStringLiteral("x|y, <z>");
    opcodes.opcodeList.prepend(stub);
    // Quotes and backslashes are put where labels are made from source text: the title, the
    // header, a label line, a string and an argument that ends in a backslash. An unescaped quote
    // or final backslash would end its label in the wrong place.
    DotGenerator generator(
        QStringLiteral("my \"song\".csd"),
        QStringLiteral("instr 1 \"lead\" ; \"comment\"\nloop:\"x\\\nprints \"a\\b\"\n"
                       "a1 << a\\, 2\nendin\n"),
        &opcodes);
    const QString dot = generator.getDotText();
    QByteArray canon;
    QByteArray errors;
    // The canon format makes dot parse the text and write it back without a layout, so the checks
    // below see what dot understood and not what was sent.
    QCOMPARE(runDot(dot, {QStringLiteral("-Tcanon")}, &canon, &errors), 0);
    QVERIFY2(errors.isEmpty(), errors.constData());
    const QString out = QString::fromUtf8(canon);
    QVERIFY2(out.contains(QStringLiteral("label=\"my \\\"song\\\".csd\"")), canon.constData());
    QVERIFY2(out.contains(QStringLiteral("label=\"instr 1 \\\"lead\\\"\"")), canon.constData());
    // Escaped once for the graph and once more for C++: the argument "a\b" stands in the graph
    // with a backslash before each quote and a doubled backslash between the letters.
    QVERIFY2(out.contains(QStringLiteral("label=\"\\\"a\\\\b\\\"\"")), canon.constData());
    QVERIFY2(out.contains(QStringLiteral("label=\"loop:\\\"x\\\\\"")), canon.constData());
    // In a record label angle brackets, braces and bars build ports and fields, so those belonging
    // to names need a backslash to count as text.
    QVERIFY2(out.contains(QStringLiteral("\\<\\<|{<o0> a\\{out\\}}")), canon.constData());
    QVERIFY2(out.contains(QStringLiteral("<i0> x\\|y |<i1> \\<z\\>")), canon.constData());
    // Every node graphviz knows is one of ours: no label text became a node of its own.
    static const QRegularExpression statement(
        QStringLiteral("^\\s*(\"?[^\\s\\[\\];{}=\",]+)(?:\\s*->\\s*(\"?[^\\s\\[\\];{}=\",]+))?"
                       "\\s*[\\[;]"));
    const QStringList lines = out.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = statement.match(line);
        if (!match.hasMatch())
            continue;
        for (int i = 1; i <= 2; ++i) {
            // Cuts off the port, so Node0_0:o0 becomes Node0_0. For a statement that is no edge
            // the second capture is empty and is passed over.
            const QString id = match.captured(i).section(QLatin1Char(':'), 0, 0);
            if (id.isEmpty() || id == QLatin1String("graph") || id == QLatin1String("node")
                || id == QLatin1String("edge"))
                continue;
            QVERIFY2(id.startsWith(QLatin1String("Node"))
                         || id.startsWith(QLatin1String("ArgNode")),
                     qPrintable(line));
        }
    }
}

void tst_DotGenerator::manualExamplesStayValid_data()
{
    QTest::addColumn<QString>("example");
    // These gave text dot rejects before their labels were escaped.
    for (const char *name : {"ATSinfo-2", "dcblock", "dcblock2", "diode_ladder", "k35", "splitrig",
                             "subinstrinit", "zdf_ladder"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_DotGenerator::manualExamplesStayValid()
{
    QFETCH(QString, example);
    const QString path =
        QStringLiteral("/usr/share/doc/csound-doc/html/examples/%1.csd").arg(example);
    QFile file(path);
    // The files are opened here and not in the data function, so a machine without the manual
    // shows a skip for each example.
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("the Csound manual's examples are not installed");
    if (!m_haveDot)
        QSKIP("graphviz's dot is not installed");
    DotGenerator generator(path, DotGenerator::orchestraOf(QString::fromUtf8(file.readAll())),
                           m_opcodes.get());
    QByteArray errors;
    // Only the exit status decides here: real examples may draw warnings from dot, and the
    // collected error text is not looked at.
    QCOMPARE(runDot(generator.getDotText(), {QStringLiteral("-Tcanon")}, nullptr, &errors), 0);
}

void tst_DotGenerator::hostileOrchestrasStayValid_data()
{
    QTest::addColumn<QString>("csd");
    QTest::addColumn<QStringList>("fragments");
    const auto fixture = [](const char *name) {
        return fixtureText(QStringLiteral("graph/") + QLatin1String(name));
    };
    // The label is cut to 200 characters, the six of "instr " and 194 of the name, and an ellipsis
    // marks the cut.
    QTest::addRow("instrument name of 17,000 characters")
        << fixture("dot_long_name.csd")
        << QStringList{QStringLiteral("label=\"instr ") + QString(194, QLatin1Char('n'))
                       + QChar(0x2026) + QLatin1Char('"')};
    QTest::addRow("NUL in a statement") << fixture("dot_nul.csd") << QStringList{"|oscili|"};
    // The control characters vanish from header and argument alike, leaving "instr 1" and 440 as
    // clean labels.
    QTest::addRow("other control characters")
        << QStringLiteral("instr 1\x01\x1b\x7f\na1 oscili 0.5,\x02 440\nendin\n")
        << QStringList{"label=\"instr 1\"", "ArgNode0_0_1 [label=\"440\""};
    // Assignments have no ports, so their edges name the bare node on that side. kx alone runs
    // straight from Node0_1 to Node0_2, kx+1 passes through a box, and ky ends at port i0 because
    // oscili does have ports.
    QTest::addRow("assignments between opcodes")
        << QStringLiteral("instr 1\nkx = 1\nkx = kx+1\nky = kx\na1 oscili ky, 440\nendin\n")
        << QStringList{"Node0_0->ArgNode0_1_0", "Node0_1->Node0_2 [label=\"kx\"",
                       "Node0_2->Node0_3:i0 [label=\"ky\""};
}

void tst_DotGenerator::hostileOrchestrasStayValid()
{
    // dot accepts the whole text and says nothing: no string too long, no unknown port.
    QFETCH(QString, csd);
    QFETCH(QStringList, fragments);
    // A fixture that could not be read would come out as an empty text and make the remaining
    // checks meaningless.
    QVERIFY(!csd.isEmpty());
    DotGenerator generator(QStringLiteral("hostile.csd"), DotGenerator::orchestraOf(csd),
                           m_opcodes.get());
    const QString dot = generator.getDotText();
    for (const QString &fragment : fragments)
        QVERIFY2(dot.contains(fragment), qPrintable(fragment + QStringLiteral("\nin:\n") + dot));
    // The newline is itself a control character, so it is let through by name; the graph needs it
    // between its lines.
    for (const QChar c : dot)
        QVERIFY(c == QLatin1Char('\n') || c.category() != QChar::Other_Control);
    if (!m_haveDot)
        QSKIP("graphviz's dot is not installed");
    QByteArray errors;
    QCOMPARE(runDot(dot, {QStringLiteral("-Tcanon")}, nullptr, &errors), 0);
    // dot can warn and still exit with 0, so the error text has to be empty as well.
    QVERIFY2(errors.isEmpty(), errors.constData());
}

void tst_DotGenerator::clustersFollowTheHeaders_data()
{
    // Each cluster is named by its instrument's header and holds the instrument's own
    // statements, every one of them, whatever its strings and comments say.
    QTest::addColumn<QString>("orchestra");
    QTest::addColumn<QList<Cluster>>("expected");
    // The body shared by several rows, a1 oscili followed by out a1.
    const QStringList oscillator{"oscili", "out"};
    QTest::addRow("prints the word instr")
        << fixtureText(QStringLiteral("graph/graph_instr_in_string.csd"))
        << QList<Cluster>{{"instr 1", {"prints", "oscili", "out"}}, {"instr 2", oscillator}};
    QTest::addRow("each instrument prints its name")
        << "instr 1\nprints \"instr 1\\n\"\nendin\ninstr 2\nprints \"instr 2\\n\"\nout 1\nendin\n"
           "instr 3\n  prints \"instr %d\\n\", p1\nendin\n"
        << QList<Cluster>{
               {"instr 1", {"prints"}}, {"instr 2", {"prints", "out"}}, {"instr 3", {"prints"}}};
    QTest::addRow("comments holding instr")
        << "; instr 0 comes first\ninstr 1\n; instr 2 would go here\n"
           "a1 oscili 1, 440 ; instr of the lead\nout a1\nendin\n"
           "/* instr 5\nout 2\nendin */\n// instr 6\ninstr 4 ; instr four\n"
           "  /* endin */ out 1\n// endin\nendin\n"
        << QList<Cluster>{{"instr 1", oscillator}, {"instr 4", {"out"}}};
    // The escaped quotes inside Smsg do not close the string, so the endin between them must not
    // end instrument 2.
    QTest::addRow("strings holding endin")
        << "instr 1\nprints \"endin reached\\n\"\nout 1\nendin\n"
           "instr 2\nSmsg = \"instr 9 \\\"endin\\\"\"\nprints Smsg\nendin\n"
        << QList<Cluster>{{"instr 1", {"prints", "out"}}, {"instr 2", {"=", "prints"}}};
    // Bodies between opcode and endop belong to no instrument. Their statements are left out, and
    // the instruments around them are still numbered without a gap.
    QTest::addRow("opcode and endop")
        << "opcode Instrumental, 0, 0\nprints \"instr inside an opcode\"\n; endin\nendop\n"
           "instr 1\nout 1\nendin\nopcode Gain, a, a\nain xin\nxout ain\nendop\n"
           "instr 2\na1 oscili 1, 440\nout a1\nendin\n"
        << QList<Cluster>{{"instr 1", {"out"}}, {"instr 2", oscillator}};
    // The braces enclose a string of several lines. Its instr and endin are text, so instrument 1
    // goes on to compilestr and no cluster for instr 2 appears.
    QTest::addRow("an orchestra in a {{ }} string")
        << "instr 1\nSorc = {{\ninstr 2\na1 oscili 1, 440\nout a1\nendin\n}}\n"
           "ires compilestr Sorc\nendin\ninstr 3\nout 1\nendin\n"
        << QList<Cluster>{{"instr 1", {"=", "compilestr"}}, {"instr 3", {"out"}}};
    QTest::addRow("opcodes and variables holding instr")
        << "instr 1\na1 subinstr 2\nkinstr = 1\nout a1\nendin\ninstr 2\nout 1\nendin\n"
        << QList<Cluster>{{"instr 1", {"subinstr", "=", "out"}}, {"instr 2", {"out"}}};
    // The whole list of names and numbers stays in the label, a tab after instr becomes a blank,
    // and the final endin needs no newline after it.
    QTest::addRow("indented and named headers")
        << "  instr Lead, 2\n\tout 1\n  endin ; end\n\tinstr\t3\nout 1\nendin"
        << QList<Cluster>{{"instr Lead, 2", {"out"}}, {"instr 3", {"out"}}};
    // Comments before and after the header are dropped together with the blanks next to them,
    // while the plus sign of +Lead is kept.
    QTest::addRow("headers with comments")
        << "instr +Lead ; named\nout 1\nendin\ninstr 2, 3 // two\nout 1\nendin\n"
           "/* first */ instr 4 /* four */\nout 1\nendin\ninstr Pad ;\"quoted\"\nout 1\nendin\n"
        << QList<Cluster>{{"instr +Lead", {"out"}},
                          {"instr 2, 3", {"out"}},
                          {"instr 4", {"out"}},
                          {"instr Pad", {"out"}}};
    // The first assignment stands outside the instruments and is not drawn; the second is inside
    // and must not be read as endin.
    QTest::addRow("instr as part of a longer word")
        << "instrument = 1\ninstr 1\nout 1\nendinstrument = 2\nendin\n"
        << QList<Cluster>{{"instr 1", {"out", "="}}};

    // The manual's example, where every instrument after the first prints its name.
    QFile splitrig(QStringLiteral("/usr/share/doc/csound-doc/html/examples/splitrig.csd"));
    // The row exists only where the manual is installed, so the test needs no skip of its own for
    // it.
    if (splitrig.open(QIODevice::ReadOnly)) {
        QList<Cluster> expected{
            {"instr 1",
             {"metro", "init", "init", "init", "init", "=", "=", "=", "splitrig", "schedkwhen",
              "schedkwhen", "schedkwhen", "schedkwhen", "print"}}};
        // Instruments 2 to 9 have the same four opcodes, so only their numbers differ.
        for (int i = 2; i <= 9; ++i)
            expected.append(
                Cluster{QStringLiteral("instr %1").arg(i), {"prints", "linen", "poscil", "outs"}});
        expected.append(Cluster{"instr 10", {"prints"}});
        QTest::addRow("splitrig.csd")
            << DotGenerator::orchestraOf(QString::fromUtf8(splitrig.readAll())) << expected;
    }
}

void tst_DotGenerator::clustersFollowTheHeaders()
{
    QFETCH(QString, orchestra);
    QFETCH(QList<Cluster>, expected);
    QVERIFY(!orchestra.isEmpty());
    // Some rows hold a whole csd file and others a bare orchestra; orchestraOf() has to accept
    // both.
    DotGenerator generator(QStringLiteral("g.csd"), DotGenerator::orchestraOf(orchestra),
                           m_opcodes.get());
    const QString dot = generator.getDotText();
    const QList<Cluster> clusters = clustersOf(dot);
    // Spells both lists out through describe(), since a plain comparison of this type could only
    // report that they differ.
    QVERIFY2(
        clusters == expected,
        qPrintable(describe(clusters) + QStringLiteral("\n--- expected:\n") + describe(expected)));
    // Returns without a skip, so a row whose clusters were right counts as passed on a machine
    // without graphviz.
    if (!m_haveDot)
        return;
    QByteArray errors;
    QCOMPARE(runDot(dot, {QStringLiteral("-Tcanon")}, nullptr, &errors), 0);
    QVERIFY2(errors.isEmpty(), errors.constData());
}

void tst_DotGenerator::stringsAsWritten_data()
{
    // A string argument is shown as written: its blanks, commas and semicolons are text.
    QTest::addColumn<QString>("orchestra");
    QTest::addColumn<QStringList>("labels");
    // The orchestra's backslash and n are two characters of the string. In the graph the backslash
    // is doubled, so dot shows them as written and does not break the line.
    QTest::addRow("blanks and a word of the header")
        << "instr 1\n  prints \"instr 77 is in a string\\n\"\nendin\n"
        << QStringList{"label=\"\\\"instr 77 is in a string\\\\n\\\"\""};
    // The semicolon inside the quotes is text, while the one after them starts a comment that must
    // not show up in the label.
    QTest::addRow("a comma and a semicolon") << "instr 1\nprints \"a, b ; c\" ; a comment\nendin\n"
                                             << QStringList{"label=\"\\\"a, b ; c\\\"\""};
    QTest::addRow("a format beside its arguments")
        << "instr 1\nprintf \"%d and %d\\n\", 1, p4, p5\nendin\n"
        << QStringList{"label=\"\\\"%d and %d\\\\n\\\"\"", "label=\"p4\"", "label=\"p5\""};
    // A block comment between variable and equals sign must not upset the tracking of quotes, or
    // the blank in the file name would be lost.
    QTest::addRow("a string after a comment closed on its line")
        << "instr 1\nSfile /* the name */ = \"a b.wav\"\nendin\n"
        << QStringList{"label=\"\\\"a b.wav\\\"\""};
}

void tst_DotGenerator::stringsAsWritten()
{
    QFETCH(QString, orchestra);
    QFETCH(QStringList, labels);
    DotGenerator generator(QStringLiteral("g.csd"), orchestra, m_opcodes.get());
    const QString dot = generator.getDotText();
    for (const QString &label : labels)
        QVERIFY2(dot.contains(label), qPrintable(label + QStringLiteral("\nin:\n") + dot));
    if (!m_haveDot)
        return;
    QByteArray errors;
    QCOMPARE(runDot(dot, {QStringLiteral("-Tcanon")}, nullptr, &errors), 0);
    QVERIFY2(errors.isEmpty(), errors.constData());
}

void tst_DotGenerator::largeOrchestrasInRows_data()
{
    QTest::addColumn<int>("instruments");
    QTest::addColumn<int>("columns"); // 0: one row, as dot lays clusters out by itself
    QTest::addColumn<bool>("draw");
    // clang-format off
    QTest::addRow("two instruments")   << 2   << 0  << false;
    // Eight instruments are the most that stay in one row. The ninth brings in the packing
    // attributes with 8 columns, so it starts a second row.
    QTest::addRow("one row's worth")   << 8   << 0  << false;
    QTest::addRow("one more than a row") << 9 << 8  << false;
    // The only row that runs dot to draw a picture; the others check the text alone.
    QTest::addRow("200 instruments")   << 200 << 20 << true;
    // clang-format on
}

void tst_DotGenerator::largeOrchestrasInRows()
{
    // Two hundred small instruments in one row are wider than the largest bitmap dot draws
    // (32,767 pixels), which it shrinks to a strip: rows of clusters keep the picture readable.
    QFETCH(int, instruments);
    QFETCH(int, columns);
    QFETCH(bool, draw);
    QString orchestra;
    // The frequency runs from 101 upwards, so the bodies differ as well as the headers.
    for (int i = 1; i <= instruments; ++i)
        orchestra +=
            QStringLiteral("instr %1\na1 oscili 0.1, %2\nout a1\nendin\n").arg(i).arg(100 + i);
    const QString dot =
        DotGenerator(QStringLiteral("g.csd"), orchestra, m_opcodes.get()).getDotText();
    // The sortv line comes after the label, which is why clustersOf() still finds the clusters of
    // a packed graph.
    QCOMPARE(clustersOf(dot).size(), instruments);
    // The u in the array mode tells graphviz to order the clusters by their sortv values; without
    // it they would be placed by size.
    const QString packing =
        QStringLiteral("pack=true\n    packmode=\"array_u%1\"\n    size=\"60,60\"\n").arg(columns);
    QCOMPARE(dot.contains(QStringLiteral("packmode")), columns > 0);
    if (columns > 0) {
        QVERIFY2(dot.contains(packing), qPrintable(dot.left(200)));
        // In the orchestra's order.
        QVERIFY(dot.contains(QStringLiteral("label=\"instr 1\"\nsortv=0\n")));
        // sortv counts from 0, so the last of 9 instruments has 8 and the last of 200 has 199.
        QVERIFY(dot.contains(QStringLiteral("label=\"instr %1\"\nsortv=%2\n")
                                 .arg(instruments)
                                 .arg(instruments - 1)));
    }
    if (!draw)
        return;
    if (!m_haveDot)
        QSKIP("graphviz's dot is not installed");
    QByteArray png;
    QByteArray errors;
    QCOMPARE(runDot(dot, {QStringLiteral("-Tpng")}, &png, &errors), 0);
    // dot reports a picture too large for its bitmap with a message about scaling and still exits
    // with 0, so the message is what gives it away.
    QVERIFY2(!errors.contains("Scaling"), errors.constData());
    // Wraps the bytes dot returned, so png has to stay alive while the reader is used. The reader
    // opens the buffer itself.
    QBuffer buffer(&png);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Both sides must stay below the bitmap limit, and neither may reach three times the other. A
    // strip of 30000 x 500 would pass the first condition and fail the second.
    QVERIFY2(size.isValid() && size.width() < 32767 && size.height() < 32767
                 && size.width() < 3 * size.height() && size.height() < 3 * size.width(),
             qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
}

// The test class is defined in this source file, so the moc output is included after it.
QTEST_MAIN(tst_DotGenerator)
#include "tst_dotgenerator.moc"
