/*
 * Qt Test cases that feed Csound and Python text to an Inspector and compare the resulting tree,
 * jump signals and UDO table with expected values. Helpers flatten the tree into indented strings,
 * so a whole outline is checked with one list comparison, line numbers included. A test parses
 * fixture files or short bodies wrapped in an orchestra tag, then reads the widget's group items
 * directly. The Inspector is rebuilt around each test function and data row, so expansion state,
 * current item and UDO table carry over between parses inside one test but not between tests.
 */
#include "language/inspector.h"
#include "language/treeitem.h"
#include "tests/testing.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <memory>

namespace {

// One line per item, "text @line", indented by two blanks per level.
void describe(const QTreeWidgetItem *item, int depth, QStringList &out)
{
    // The cast is unchecked, so this works just for trees whose items are all TreeItem; a plain
    // QTreeWidgetItem would make reading line undefined.
    const auto *treeItem = static_cast<const TreeItem *>(item);
    out << QString(depth * 2, QLatin1Char(' ')) + item->text(0) + QStringLiteral(" @")
               + QString::number(treeItem->line);
    // Children follow their parent directly, so the list runs in the order the tree shows from top
    // to bottom when fully expanded.
    for (int i = 0; i < item->childCount(); ++i)
        describe(item->child(i), depth + 1, out);
}

QStringList describeTree(const QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        describe(tree->topLevelItem(i), 0, out);
    return out;
}

// Flags come in the tree's top-level order: opcodes, macros, instruments, f-tables, score. All
// five pointers are dereferenced, so it must not be called after parsePythonText, which leaves
// ftableItem and scoreItem null.
QList<bool> groupExpansion(const Inspector &inspector)
{
    return {inspector.opcodeItem->isExpanded(), inspector.macroItem->isExpanded(),
            inspector.instrItem->isExpanded(), inspector.ftableItem->isExpanded(),
            inspector.scoreItem->isExpanded()};
}

QString orchestra(const QString &body)
{
    return QStringLiteral("<CsInstruments>\n") + body + QStringLiteral("\n</CsInstruments>");
}

} // namespace

class tst_Inspector : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructorGroups();
    void csoundOutline();
    void udoTableFromSecondUdo();
    void orchestraEdgeCases_data();
    void orchestraEdgeCases();
    void malformedTagEndsOrchestra();
    void textWithoutOrchestra();
    void keepsExpansionAcrossReparse();
    void pythonOutline();
    void csoundAfterPython();
    void currentItemJumps();
    void editsKeepItems_data();
    void editsKeepItems();
    void outlineOnAnotherThread();
    void closeEmitsClose();

private:
    std::unique_ptr<Inspector> m_inspector;
};

// Qt Test calls this before each test function and before each data row, so a row never sees items
// or expansion left by the one before it.
void tst_Inspector::init()
{
    m_inspector = std::make_unique<Inspector>();
}

void tst_Inspector::cleanup()
{
    m_inspector.reset();
}

// State before any parse: -1 marks a group with no line to jump to, and the second group is still
// called Macros. Parsing Csound text renames it to Preprocessor.
void tst_Inspector::constructorGroups()
{
    QCOMPARE(m_inspector->windowTitle(), QStringLiteral("Inspector"));
    QVERIFY(m_inspector->treeWidget->isHeaderHidden());
    QCOMPARE(
        describeTree(m_inspector->treeWidget),
        QStringList({"Opcodes @-1", "Macros @-1", "Instruments @-1", "F-tables @-1", "Score @-1"}));
    QCOMPARE(groupExpansion(*m_inspector), QList<bool>({true, false, true, false, false}));
}

void tst_Inspector::csoundOutline()
{
    // The spy is attached before the parse so that a jump emitted while the tree is being filled
    // would be counted.
    QSignalSpy jumps(m_inspector.get(), &Inspector::jumpToLine);
    m_inspector->parseText(fixtureText("inspector.csd"));
    // clang-format off
    const QStringList expected{
        "Opcodes @11",
        "  Twice, a, a @11",
        "    ain xin @12",
        "    xout ain * 2 @13",
        "  Twice, a, ak @15",
        "    ain, kmul xin @16",
        "    xout aout @18",
        "Preprocessor @7",
        "  GAIN #0.5# @7",
        "  #include \"lib.udo\" @8",
        "Instruments @5",
        "  1 ; the lead @21",
        "  Mixer @31",
        "F-tables @20",
        "  giSine ftgen 0, 0, 8192, 10, 1 @20",
        "Score @34",
    };
    // clang-format on
    QCOMPARE(describeTree(m_inspector->treeWidget), expected);
    // The constructor's expansion carries over, slot by slot.
    QCOMPARE(groupExpansion(*m_inspector), QList<bool>({true, false, true, false, false}));
    QCOMPARE(jumps.count(), 0); // a rebuild never moves the editor
}

void tst_Inspector::udoTableFromSecondUdo()
{
    m_inspector->parseText(fixtureText("inspector.csd"));
    QCOMPARE(m_inspector->udoHash.size(), 1);
    const Opcode udo = m_inspector->udoHash.value("Twice");
    QCOMPARE(udo.opcodeName, QStringLiteral("Twice"));
    QCOMPARE(udo.inArgs, QStringLiteral("ain, kmul"));
    QCOMPARE(udo.outArgs, QStringLiteral("aout"));
    QVERIFY(udo.desc.isEmpty());
    QCOMPARE(udo.isFlag, 0);
    QVERIFY(udo.installed);

    // The catalogue sees the table through its pointer.
    OpEntryParser parser(fixture(QStringLiteral("opcodes-small.xml")));
    // The parser holds the address of the hash, not a copy. A parse must therefore change the
    // contents of this same object for the parser to notice, which the last check relies on. The
    // parser is local and is gone before cleanup destroys the Inspector.
    parser.inspectorUdos = &m_inspector->udoHash;
    QVERIFY(parser.isOpcode("Twice"));
    QCOMPARE(parser.getSyntax("Twice"), QStringLiteral("aout Twice ain, kmul"));

    // The next parse replaces the table.
    m_inspector->parseText(orchestra("opcode Other, 0, 0\nendop"));
    QCOMPARE(m_inspector->udoHash.keys(), QStringList({"Other"}));
    QVERIFY(!parser.isOpcode("Twice"));
}

void tst_Inspector::orchestraEdgeCases_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("instruments");
    QTest::addColumn<QStringList>("others"); // children of the other groups, by group name
    // clang-format off
    QTest::addRow("endin with a comment does not close")
        << "instr 1\nendin ; done\ninstr 2\nendin\ninstr 3\nendin"
        << QStringList{"1 @2", "3 @6"} << QStringList{};
    QTest::addRow("instrument header with /* gives no item")
        << "instr 1 /* lead */\nendin\ninstr 2\nendin"
        << QStringList{"2 @4"} << QStringList{};
    QTest::addRow("block comment hides lines until */")
        << "/*\ninstr 1\nendin */\ninstr 2\nendin"
        << QStringList{"2 @5"} << QStringList{};
    QTest::addRow("unclosed block comment hides the rest")
        << "instr 1\nendin\n/* open\ninstr 2\nendin"
        << QStringList{"1 @2"} << QStringList{};
    QTest::addRow("/* inside a string opens no comment")
        << "gSmask = \"*.wav /* all\"\ninstr 1\nendin"
        << QStringList{"1 @3"} << QStringList{};
    QTest::addRow("*/ inside a comment's string still ends it")
        << "/* \"x\ninstr 1 */\ninstr 2\nendin"
        << QStringList{"2 @4"} << QStringList{};
    QTest::addRow("lines of a {{ }} string hold no outline")
        << "gSdoc = {{\ninstr 7\n<p>\n}}\ninstr 1\nendin"
        << QStringList{"1 @6"} << QStringList{};
    QTest::addRow("comments and // lines skipped")
        << "; instr 8\n// instr 9\ninstr 1\nendin"
        << QStringList{"1 @4"} << QStringList{};
    QTest::addRow("missing endin keeps the rest inside")
        << "instr 1\ninstr 2\nendin\ninstr 3\nendin"
        << QStringList{"1 @2", "3 @5"} << QStringList{};
    QTest::addRow("ftgen inside an instrument is not listed")
        << "instr 1\ngi1 ftgen 1, 0, 8, 10, 1\nendin\ngi2 ftgen 2, 0, 8, 10, 1"
        << QStringList{"1 @2"} << QStringList{"F-tables: gi2 ftgen 2, 0, 8, 10, 1 @5"};
    QTest::addRow("udo header with brackets is not listed")
        << "opcode Arr, k[], k[]\nendop\ninstr 1\nendin"
        << QStringList{"1 @4"} << QStringList{};
    QTest::addRow("two xin lines: the first empty one does not fill inArgs")
        << "opcode Two, 0, i\nxin\nival xin\nxin\nendop"
        << QStringList{} << QStringList{"Opcodes: Two, 0, i @2", "Opcodes:    xin @3",
                                         "Opcodes:   ival xin @4"};
    // clang-format on
}

void tst_Inspector::orchestraEdgeCases()
{
    QFETCH(QString, body);
    QFETCH(QStringList, instruments);
    QFETCH(QStringList, others);
    m_inspector->parseText(orchestra(body));
    QStringList gotInstruments;
    for (int i = 0; i < m_inspector->instrItem->childCount(); ++i) {
        const auto *item = static_cast<TreeItem *>(m_inspector->instrItem->child(i));
        gotInstruments << item->text(0) + " @" + QString::number(item->line);
    }
    QCOMPARE(gotInstruments, instruments);
    QStringList gotOthers;
    // Results are gathered in this fixed group order, so expected entries must be given as
    // opcodes, then macros, then f-tables, whatever their order in the text.
    for (TreeItem *group :
         {m_inspector->opcodeItem, m_inspector->macroItem, m_inspector->ftableItem}) {
        QStringList lines;
        for (int i = 0; i < group->childCount(); ++i)
            describe(group->child(i), 0, lines);
        for (const QString &line : lines)
            gotOthers << group->text(0) + ": " + line;
    }
    QCOMPARE(gotOthers, others);
}

void tst_Inspector::malformedTagEndsOrchestra()
{
    // The expectation has to be registered before the parse that prints the message. Qt Test also
    // fails the test if the message never arrives, so this checks the warning as well as silencing
    // it.
    QTest::ignoreMessage(QtDebugMsg, "parseText : Malformed orchestra, tag <CsScore> is invalid");
    m_inspector->parseText("<CsInstruments>\ninstr 1\nendin\n<CsScore>\ninstr 2\nendin\n"
                           "</CsScore>\n<CsScore>");
    QCOMPARE(m_inspector->instrItem->childCount(), 1);
    // The score is searched from the tag that ended the orchestra.
    QCOMPARE(m_inspector->scoreItem->line, 4);
}

// Opcode and instrument lines outside a <CsInstruments> section yield no children and no table
// entry, and the groups keep line -1. Even a null string leaves the five groups in place.
void tst_Inspector::textWithoutOrchestra()
{
    m_inspector->parseText("opcode Lone, a, a\nxin\nendop\ninstr 1\nendin");
    QCOMPARE(describeTree(m_inspector->treeWidget),
             QStringList({"Opcodes @-1", "Preprocessor @-1", "Instruments @-1", "F-tables @-1",
                          "Score @-1"}));
    QVERIFY(m_inspector->udoHash.isEmpty());
    m_inspector->parseText(QString());
    QCOMPARE(m_inspector->treeWidget->topLevelItemCount(), 5);
}

void tst_Inspector::keepsExpansionAcrossReparse()
{
    const QString text = fixtureText("inspector.csd");
    m_inspector->parseText(text);
    m_inspector->instrItem->setExpanded(false);
    m_inspector->ftableItem->setExpanded(true);
    m_inspector->instrItem->child(0)->setExpanded(true); // "1 ; the lead"
    // The added newline makes the text differ while leaving the outline's items and lines as they
    // were.
    m_inspector->parseText(text + "\n");
    QCOMPARE(groupExpansion(*m_inspector), QList<bool>({true, false, false, true, false}));
    QVERIFY(m_inspector->instrItem->child(0)->isExpanded());
    QVERIFY(!m_inspector->instrItem->child(1)->isExpanded());

    // A renamed instrument loses its state.
    QString renamed = text;
    renamed.replace("instr 1 ; the lead", "instr 1 ; the bass");
    m_inspector->parseText(renamed);
    QVERIFY(!m_inspector->instrItem->child(0)->isExpanded());
}

void tst_Inspector::pythonOutline()
{
    const QHash<QString, Opcode> udosBefore{{"Keep", Opcode()}};
    m_inspector->udoHash = udosBefore;
    m_inspector->parsePythonText(fixtureText("inspector.py"));
    // clang-format off
    const QStringList expected{
        "Imports @-1",
        "  import os @1",
        "  from sys import argv @2",
        "Classes @-1",
        "  class Voice: @4",
        "    def __init__(self): @5",
        "    def play(self): @7",
        "  class Empty: @11",
        "    def inner(): @14",
        "Functions @-1",
        "  ## helper section @3",
        "  self.x = 1 ## mark in a method @6",
        "  def main(): @9",
        "  def later(): @13",
    };
    // clang-format on
    QCOMPARE(describeTree(m_inspector->treeWidget), expected);
    // The two unused groups are null here, so expansion is checked item by item below instead of
    // through groupExpansion.
    QVERIFY(m_inspector->ftableItem == nullptr);
    QVERIFY(m_inspector->scoreItem == nullptr);
    QVERIFY(m_inspector->opcodeItem->isExpanded());
    QVERIFY(m_inspector->macroItem->isExpanded());
    QVERIFY(m_inspector->instrItem->isExpanded());
    QVERIFY(m_inspector->macroItem->child(0)->font(0).bold());
    QVERIFY(m_inspector->macroItem->child(0)->isExpanded());
    QCOMPARE(m_inspector->udoHash.keys(), udosBefore.keys());

    // "\r" also ends a line.
    m_inspector->parsePythonText("import a\r\ndef f():\r");
    QCOMPARE(static_cast<TreeItem *>(m_inspector->instrItem->child(0))->line, 3);
}

// The first three groups inherit the expanded state from the Python outline, including
// Preprocessor, which starts collapsed in a new Inspector. F-tables and Score had no Python
// counterpart and come up collapsed.
void tst_Inspector::csoundAfterPython()
{
    m_inspector->parsePythonText("import os");
    m_inspector->parseText(fixtureText("inspector.csd"));
    QCOMPARE(groupExpansion(*m_inspector), QList<bool>({true, true, true, false, false}));
}

void tst_Inspector::currentItemJumps()
{
    m_inspector->parseText(fixtureText("inspector.csd"));
    QSignalSpy jumps(m_inspector.get(), &Inspector::jumpToLine);
    m_inspector->treeWidget->setCurrentItem(m_inspector->instrItem->child(1)); // Mixer
    QCOMPARE(jumps.count(), 1);
    // takeFirst also empties the spy, so later counts start again from zero.
    QCOMPARE(jumps.takeFirst().at(0).toInt(), 31);
    // A group without a line does not jump.
    m_inspector->parseText("instr 1\nendin");
    jumps.clear();
    m_inspector->treeWidget->setCurrentItem(m_inspector->opcodeItem);
    QCOMPARE(jumps.count(), 0);
    m_inspector->itemActivated(m_inspector->opcodeItem);
    QCOMPARE(jumps.count(), 0);
    m_inspector->parseText(fixtureText("inspector.csd"));
    m_inspector->itemActivated(m_inspector->scoreItem);
    // A count of one also shows that the parse just before did not jump, although a group was the
    // current item at the time.
    QCOMPARE(jumps.count(), 1);
    QCOMPARE(jumps.takeFirst().at(0).toInt(), 34);
}

void tst_Inspector::editsKeepItems_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("kept"); // instruments whose items stay
    // clang-format off
    QTest::addRow("line added in a body")  << "aOut = aIn" << "aOut = aIn\nkX = 1" << 3;
    QTest::addRow("instrument renamed")    << "instr 2"    << "instr Two"          << 2;
    QTest::addRow("instrument added")      << "instr 2"    << "instr 9\nendin\ninstr 2" << 3;
    QTest::addRow("instrument removed")    << "instr 2\naOut = aIn\nendin\n" << "" << 2;
    // clang-format on
}

void tst_Inspector::editsKeepItems()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, kept);
    const QString text = orchestra("instr 1\nendin\ninstr 2\naOut = aIn\nendin\ninstr 3\nendin");
    m_inspector->parseText(text);
    // Items made now bear a mark (an address could be taken again by a new item).
    for (int i = 0; i < m_inspector->instrItem->childCount(); ++i)
        m_inspector->instrItem->child(i)->setData(0, Qt::UserRole, true);
    // The user is on the last instrument; its item stays current, and the editor stays put.
    QTreeWidgetItem *last = m_inspector->instrItem->child(m_inspector->instrItem->childCount() - 1);
    // Selecting an item emits a jump itself, so this comes before the spy is created; otherwise
    // the zero count after the edit could not hold.
    m_inspector->treeWidget->setCurrentItem(last);
    last->setExpanded(true);
    QSignalSpy jumps(m_inspector.get(), &Inspector::jumpToLine);
    QString edited = text;
    edited.replace(from, to);
    m_inspector->parseText(edited);
    QCOMPARE(jumps.count(), 0);
    int stayed = 0;
    for (int i = 0; i < m_inspector->instrItem->childCount(); ++i)
        stayed += m_inspector->instrItem->child(i)->data(0, Qt::UserRole).toBool() ? 1 : 0;
    QCOMPARE(stayed, kept);
    // Kept or not, every item has the line it has in the edited text, as a new outline does.
    const QStringList shown = describeTree(m_inspector->treeWidget);
    // A new Inspector has no earlier items to reuse, so its tree serves as the reference for lines
    // that kept items must have been given.
    Inspector fresh;
    fresh.parseText(edited);
    QCOMPARE(shown, describeTree(fresh.treeWidget));
    QCOMPARE(m_inspector->treeWidget->currentItem(), last);
    QVERIFY(m_inspector->treeWidget->currentItem()->isExpanded());
}

void tst_Inspector::outlineOnAnotherThread()
{
    // Made on a worker thread, shown on this one: the same tree and table as parseText.
    const QString text = fixtureText("inspector.csd");
    // The thread writes to this variable by reference, so it is declared before the worker and
    // outlives it. The text is captured by value.
    InspectorOutline outline;
    std::unique_ptr<QThread> worker(
        QThread::create([&outline, text] { outline = Inspector::csoundOutline(text); }));
    worker->start();
    // Waiting for the thread to finish orders its write to outline before the read below, so no
    // lock is needed. Widgets belong to the GUI thread, which is why showOutline is called here
    // and not in the worker.
    QVERIFY(worker->wait(10000));
    m_inspector->showOutline(outline);
    Inspector direct;
    direct.parseText(text);
    QCOMPARE(describeTree(m_inspector->treeWidget), describeTree(direct.treeWidget));
    QCOMPARE(m_inspector->udoHash.keys(), direct.udoHash.keys());
}

// Closing hides the widget and emits Close once with false. The object survives, since m_inspector
// owns it and it is still queried afterwards.
void tst_Inspector::closeEmitsClose()
{
    QSignalSpy closed(m_inspector.get(), &Inspector::Close);
    m_inspector->show();
    QVERIFY(m_inspector->close());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.takeFirst().at(0).toBool(), false);
    QVERIFY(!m_inspector->isVisible());
}

// Supplies main with an application object, which widgets need before they can be constructed. The
// moc file is included after it because a Q_OBJECT class defined in a .cpp needs its generated
// code in the same translation unit.
QTEST_MAIN(tst_Inspector)
#include "tst_inspector.moc"
