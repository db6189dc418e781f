/*
 * Checks Node, a value type that carries a name, a comment and two lists of Port. Each test
 * function builds its own Node, so no state passes between them and they can run in any order. The
 * flag test fills inputs and outputs alike and reads both at one index, which holds the two lists
 * to the same bounds. The remaining tests fix what clear, setInputs and copying do to data that is
 * already there.
 */
#include "language/node.h"

#include <QTest>

class tst_Node : public QObject
{
    Q_OBJECT

private slots:
    void newNodeAndPortAreEmpty();
    void connectedFlags_data();
    void connectedFlags();
    void outOfRangeSetLogsAndChangesNothing();
    void clearKeepsComment();
    void newInputAfterSetInputsAppends();
};

void tst_Node::newNodeAndPortAreEmpty()
{
    const Node node;
    QVERIFY(node.getName().isEmpty());
    QVERIFY(node.getComment().isEmpty());
    QVERIFY(node.getInputs().isEmpty());
    QVERIFY(node.getOutputs().isEmpty());
    const Port port;
    QVERIFY(port.name.isEmpty() && port.argName.isEmpty());
    QVERIFY(!port.optional && !port.connected);
}

void tst_Node::connectedFlags_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("connected");
    // clang-format off
    QTest::addRow("connected port") << 1  << true;
    QTest::addRow("other port")     << 0  << false;
    QTest::addRow("negative")       << -1 << false;
    QTest::addRow("one past end")   << 2  << false;
    // clang-format on
}

void tst_Node::connectedFlags()
{
    QFETCH(int, index);
    QFETCH(bool, connected);
    Node node;
    node.newInput(Port());
    node.newInput(Port());
    node.newOutput(Port());
    node.newOutput(Port());
    // Index 1 is set on lists of two ports, so row 0 shows that the neighbour stays false, while
    // rows -1 and 2 lie just outside either end.
    node.setInputPortConnected(true, 1);
    node.setOutputPortConnected(true, 1);
    QCOMPARE(node.inputPortConnected(index), connected);
    QCOMPARE(node.outputPortConnected(index), connected);
}

void tst_Node::outOfRangeSetLogsAndChangesNothing()
{
    Node node;
    node.newOutput(Port());
    // The message must be announced before the call that logs it, and Qt Test fails the test if it
    // does not arrive. Index 1 is one past the single output; for the empty input list even 0 is
    // out of range.
    QTest::ignoreMessage(QtDebugMsg, "Node::setOutputPortConnected port out of range");
    node.setOutputPortConnected(true, 1);
    QTest::ignoreMessage(QtDebugMsg, "Node::setInputPortConnected port out of range");
    node.setInputPortConnected(true, 0);
    QVERIFY(!node.outputPortConnected(0));
    QCOMPARE(node.getOutputs().size(), 1);
    QVERIFY(node.getInputs().isEmpty());
}

void tst_Node::clearKeepsComment()
{
    Node node;
    node.setName("oscili");
    node.setComment("lead");
    node.newInput(Port());
    node.newOutput(Port());
    node.clear();
    QVERIFY(node.getName().isEmpty());
    QCOMPARE(node.getComment(), QStringLiteral("lead"));
    QVERIFY(node.getInputs().isEmpty() && node.getOutputs().isEmpty());
}

void tst_Node::newInputAfterSetInputsAppends()
{
    Node node;
    node.newInput(Port());
    Port a;
    a.name = "a";
    Port b;
    b.name = "b";
    // setInputs replaces the list, so the unnamed port added above is gone and b lands at index 1,
    // giving two ports rather than three.
    node.setInputs({a});
    node.newInput(b);
    const QList<Port> inputs = node.getInputs();
    QCOMPARE(inputs.size(), 2);
    QCOMPARE(inputs.at(0).name, QStringLiteral("a"));
    QCOMPARE(inputs.at(1).name, QStringLiteral("b"));
    // A copy is independent of the node.
    Node copy = node;
    copy.setName("other");
    QVERIFY(node.getName().isEmpty());
}

QTEST_GUILESS_MAIN(tst_Node)
#include "tst_node.moc"
