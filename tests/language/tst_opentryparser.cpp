/*
 * Tests OpEntryParser, which reads an opcode catalogue from XML and answers questions about names,
 * syntax lines and argument names. Most tests use the parser that init builds from a small
 * fixture, so exact lists and counts can be compared; two load the resource catalogue instead.
 * Entries go from the XML into opcodeList, opcodeHash and the categories, and from there into a
 * syntax string or into the ports of a Node. User-defined opcodes come from a table the test owns,
 * and the parser sees them only once inspectorUdos points to it.
 */
#include "language/node.h"
#include "language/opentryparser.h"
#include "tests/testing.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Initialised before main runs, so fixture() is called before any application object exists.
const QString smallCatalogue = fixture(QStringLiteral("opcodes-small.xml"));

// Reduces entries to their names in list order and keeps repeats, so one comparison checks order,
// number and duplicates together.
QStringList names(const QList<Opcode> &opcodes)
{
    QStringList result;
    for (const Opcode &opcode : opcodes)
        result << opcode.opcodeName;
    return result;
}

// Sets the name alone. argName stays empty and both flags stay false, so whatever a test finds
// there later was put there by the parser or by the test itself.
Port port(const QString &name)
{
    Port p;
    p.name = name;
    return p;
}

} // namespace

class tst_OpEntryParser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsSynopses_data();
    void readsSynopses();
    void skipsSynopsesWithoutName();
    void readsCategories();
    void threeSynopsesOfOneOpcode();
    void addsExtraEntries();
    void answersNames_data();
    void answersNames();
    void buildsSyntax_data();
    void buildsSyntax();
    void malformedFileLeavesCatalogueUnchanged();
    void missingFileLeavesCatalogueUnchanged();
    void secondFileAppends();
    void sortsByName();

    void matchesPrefixWithLimitThenUdos();
    void matchesWithoutLimit();
    void notInstalledEntryStaysOpcode();
    void nameCacheIsKept();
    void answersForUdos();

    void builtInCatalogue();
    void formFittingTheLine_data();
    void formFittingTheLine();

    void namesArgumentPorts();
    void namesArgumentPortsEdgeCases_data();
    void namesArgumentPortsEdgeCases();
    void unknownNameLeavesNodeUnchanged();

private:
    std::unique_ptr<OpEntryParser> m_parser;
    // The parser is given the address of this table and does not own it, so the table has to stay
    // alive while the parser is used. init empties it, which keeps one test's opcodes out of the
    // next.
    QHash<QString, Opcode> m_udos;
    // Shared by the whole run and removed with the test object. The tests use different file names
    // in it, and absent.xml must never be created there.
    QTemporaryDir m_dir;
};

// Qt Test calls this before each test function and again before each data row, so a test may
// change the parser's public lists without affecting the next one.
void tst_OpEntryParser::init()
{
    m_parser = std::make_unique<OpEntryParser>(smallCatalogue);
    m_udos.clear();
}

void tst_OpEntryParser::cleanup()
{
    m_parser.reset();
}

void tst_OpEntryParser::readsSynopses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("outArgs");
    QTest::addColumn<QString>("inArgs");
    QTest::addColumn<QString>("desc");
    // clang-format off
    QTest::addRow("text, name, text; rate note cut")
        << "myosc" << "kres" << "(kval)" << "Makes a test tone.";
    QTest::addRow("blank before the name")  << "lead"   << ""     << "ival" << "";
    QTest::addRow("single parenthesis kept") << "single" << "ares" << "(x)"  << "";
    // The hash holds one entry for a name, so of the three tri forms the last one read answers
    // here, while opcodeList keeps all three.
    QTest::addRow("line breaks simplified, last synopsis, desc of all text")
        << "tri" << "ires" << "iamp" << "Three forms of one opcode.";
    QTest::addRow("name first, no blank") << "i" << "" << "(x)" << "";
    // clang-format on
}

void tst_OpEntryParser::readsSynopses()
{
    QFETCH(QString, name);
    QFETCH(QString, outArgs);
    QFETCH(QString, inArgs);
    QFETCH(QString, desc);
    // value() returns a default Opcode for a missing key, so this check comes first to tell a
    // missing entry from one that was read wrongly.
    QVERIFY(m_parser->opcodeHash.contains(name));
    const Opcode opcode = m_parser->opcodeHash.value(name);
    QCOMPARE(opcode.opcodeName, name);
    QCOMPARE(opcode.outArgs, outArgs);
    QCOMPARE(opcode.inArgs, inArgs);
    QCOMPARE(opcode.desc, desc);
    QCOMPARE(opcode.isFlag, 0);
    QVERIFY(opcode.installed);
}

void tst_OpEntryParser::skipsSynopsesWithoutName()
{
    // The dots synopsis, the excluded operators and the utility give no entry.
    const QStringList expected{"myosc", "lead",     "single", "tri",           "tri",    "tri",
                               "i",     "nameless", "then",   "use-system-sr", "omacro", "port"};
    // The first eight names come from the file in reading order, with tri once for each synopsis.
    // The last four are extra entries that the constructor adds even when there is no file.
    QCOMPARE(names(m_parser->opcodeList), expected);
    // The empty string is among the words so that a synopsis without a name cannot have been
    // entered under an empty key.
    for (const char *excluded : {"+", "|", "^", "myutil", ""})
        QVERIFY2(!m_parser->isOpcode(QString::fromLatin1(excluded)), excluded);
    QCOMPARE(m_parser->excludedOpcodes, QStringList({"|", "||", "^", "+", "*", "-", "/"}));
}

void tst_OpEntryParser::readsCategories()
{
    QCOMPARE(m_parser->getCategoryCount(), 3);
    QCOMPARE(m_parser->getCategoryList(),
             QStringList({"Signal Generators:Basic Oscillators", "Miscellaneous", "Utilities"}));
    QCOMPARE(m_parser->getCategory(1), QStringLiteral("Miscellaneous"));
    // An index outside the list gives a null string, not merely an empty one, so a caller can tell
    // it from a category whose name is empty.
    QVERIFY(m_parser->getCategory(3).isNull());
    QVERIFY(m_parser->getCategory(-1).isNull());
    QCOMPARE(names(m_parser->getOpcodeList(0)),
             QStringList({"myosc", "lead", "single", "tri", "tri", "tri", "i"}));
    QCOMPARE(names(m_parser->getOpcodeList(1)), QStringList({"nameless"}));
    // "Utilities" is listed, with no entries.
    QVERIFY(m_parser->getOpcodeList(2).isEmpty());
    // An index outside the list answers an empty list rather than reading past its end.
    QTest::ignoreMessage(QtWarningMsg, "OpEntryParser::getOpcodeList: no category 3");
    QVERIFY(m_parser->getOpcodeList(3).isEmpty());
    const auto byCategory = m_parser->getOpcodesByCategory();
    // A category without entries still gets its pair, so positions here match the indexes that
    // getCategory and getOpcodeList take.
    QCOMPARE(byCategory.size(), 3);
    QCOMPARE(byCategory.at(2).first, QStringLiteral("Utilities"));
    QVERIFY(byCategory.at(2).second.isEmpty());
    QCOMPARE(names(byCategory.at(0).second), names(m_parser->getOpcodeList(0)));
}

void tst_OpEntryParser::threeSynopsesOfOneOpcode()
{
    // Category 0 starts with myosc, lead and single, so the three tri forms stand at positions 3
    // to 5.
    const QList<Opcode> entries = m_parser->getOpcodeList(0).mid(3, 3);
    QCOMPARE(names(entries), QStringList({"tri", "tri", "tri"}));
    QCOMPARE(entries.at(0).inArgs, QStringLiteral("xamp, kcps [, ifn, iphs]"));
    QCOMPARE(entries.at(1).inArgs, QStringLiteral("kamp, kcps"));
    for (const Opcode &entry : entries)
        QCOMPARE(entry.desc, QStringLiteral("Three forms of one opcode."));
    // A lookup by name alone answers with the last of the three forms, and getSyntax without line
    // text builds on the same one.
    QCOMPARE(m_parser->findOpcode("tri").outArgs, QStringLiteral("ires"));
    QCOMPARE(m_parser->getSyntax("tri"),
             QStringLiteral("ires tri iamp<br />[ Three forms of one opcode. ]"));
    QVERIFY(m_parser->isOpcode("tri"));
}

void tst_OpEntryParser::addsExtraEntries()
{
    // The extra entries come after those of the file, so the last four of the list are then,
    // use-system-sr, omacro and port.
    const QList<Opcode> extras = m_parser->opcodeList.mid(m_parser->opcodeList.size() - 4);
    QCOMPARE(extras.at(0).opcodeName, QStringLiteral("then"));
    QCOMPARE(extras.at(0).isFlag, 0);
    QVERIFY(m_parser->opcodeHash.contains("then"));
    QCOMPARE(extras.at(1).desc,
             QStringLiteral("Use the samplerate defined by the realtime audio backend"));
    QCOMPARE(extras.at(2).desc,
             QStringLiteral("--omacro:XXX=YYY set orchestra macro XXX to value YYY"));
    QCOMPARE(extras.at(3).desc,
             QStringLiteral("--port=N. listen to UDP port N for instruments/orchestra code"));
    // The loop starts at 1 because then is an ordinary entry. The three flags are in the list but
    // not in the hash; the row for port in answersNames shows the effect, where isOpcode says true
    // and isKnownOpcode false.
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(extras.at(i).isFlag, 1);
        QVERIFY(extras.at(i).installed);
        QVERIFY(extras.at(i).outArgs.isEmpty() && extras.at(i).inArgs.isEmpty());
        QVERIFY(!m_parser->opcodeHash.contains(extras.at(i).opcodeName));
    }
}

void tst_OpEntryParser::answersNames_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("isOpcode");
    QTest::addColumn<bool>("isKnown");
    QTest::addColumn<QString>("syntax");
    // clang-format off
    QTest::addRow("opcode")           << "myosc" << true  << true  << "kres myosc (kval)<br />[ Makes a test tone. ]";
    QTest::addRow("no outputs")       << "lead"  << true  << true  << "lead ival";
    QTest::addRow("no arguments")     << "nameless" << true << true << "nameless";
    // A one-character name is a known opcode, yet getSyntax answers it with an empty string.
    QTest::addRow("one character")    << "i"     << true  << true  << "";
    QTest::addRow("flag")             << "port"  << true  << false << "";
    QTest::addRow("then")             << "then"  << true  << true  << "then";
    QTest::addRow("case-sensitive")   << "MYOSC" << false << false << "";
    QTest::addRow("unknown")          << "zzz"   << false << false << "";
    QTest::addRow("excluded")         << "+"     << false << false << "";
    // clang-format on
}

void tst_OpEntryParser::answersNames()
{
    QFETCH(QString, word);
    QFETCH(bool, isOpcode);
    QFETCH(bool, isKnown);
    QFETCH(QString, syntax);
    QCOMPARE(m_parser->isOpcode(word), isOpcode);
    QCOMPARE(m_parser->isKnownOpcode(word), isKnown);
    // A failed lookup is expected to log, which includes the flag port, since it is missing from
    // the hash. The size check leaves out the row for +, because announcing a message that does
    // not come would fail the test.
    if (!isKnown && word.size() > 1) {
        QTest::ignoreMessage(
            QtDebugMsg, qPrintable("OpEntryParser::findOpcode: opcode " + word + " not found"));
    }
    QCOMPARE(m_parser->getSyntax(word), syntax);
}

void tst_OpEntryParser::buildsSyntax_data()
{
    QTest::addColumn<QString>("outArgs");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("inArgs");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("syntax");
    // clang-format off
    QTest::addRow("worked example")  << "kres" << "myosc" << "(kval)" << "" << "kres myosc (kval)";
    // Blanks at the ends are dropped, and each inner run of blanks or line breaks becomes one
    // blank, so the comma, line break and blank before kpos end up as a comma and one blank.
    QTest::addRow("blanks simplified") << " a1,  a2 " << " pan2 " << " asig,\n kpos " << ""
                                        << "a1, a2 pan2 asig, kpos";
    // With no outputs the line starts at the name without a leading blank. The description keeps
    // its markup as written and follows in brackets after a line break tag.
    QTest::addRow("description")     << "" << "foo" << "" << "Does <b>it</b>."
                                     << "foo<br />[ Does <b>it</b>. ]";
    // clang-format on
}

void tst_OpEntryParser::buildsSyntax()
{
    QFETCH(QString, outArgs);
    QFETCH(QString, name);
    QFETCH(QString, inArgs);
    QFETCH(QString, desc);
    QFETCH(QString, syntax);
    Opcode opcode;
    opcode.outArgs = outArgs;
    opcode.opcodeName = name;
    opcode.inArgs = inArgs;
    opcode.desc = desc;
    // opcodeSyntax is a free function and gets a hand-made entry, so no catalogue lookup takes
    // part in the result.
    QCOMPARE(opcodeSyntax(opcode), syntax);
}

void tst_OpEntryParser::malformedFileLeavesCatalogueUnchanged()
{
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath("broken.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The name x is complete, but its synopsis, opcode and category are never closed. A parser
    // that entered what it had read before reaching the error would fail the checks below.
    file.write("<opcodes><category name=\"A\"><opcode><synopsis>a <opcodename>x</opcodename>"
               "</opcodes>");
    // Closing writes the buffered text to disk; without it the parser could find an empty or
    // partial file.
    file.close();

    const int entries = int(m_parser->opcodeList.size());
    QTest::ignoreMessage(QtDebugMsg, "OpEntryParser::OpEntryParser set content");
    m_parser->parseOpcodesXml(path);
    // The list size was taken before the call, while 3 and 7 are the fixture's own counts of
    // categories and excluded names.
    QCOMPARE(m_parser->opcodeList.size(), entries);
    QCOMPARE(m_parser->getCategoryCount(), 3);
    QCOMPARE(m_parser->excludedOpcodes.size(), 7);
    QVERIFY(!m_parser->isOpcode("x"));
}

void tst_OpEntryParser::missingFileLeavesCatalogueUnchanged()
{
    const QString path = m_dir.filePath("absent.xml");
    QTest::ignoreMessage(
        QtDebugMsg, qPrintable("OpEntryParser::OpEntryParser could not find opcode file: " + path));
    // The message is logged during construction, so it has to be announced before this line. The
    // parser still ends up usable, with the four extra entries and no categories.
    OpEntryParser parser(path);
    QCOMPARE(parser.opcodeFile, path);
    QCOMPARE(names(parser.opcodeList), QStringList({"then", "use-system-sr", "omacro", "port"}));
    QCOMPARE(parser.getCategoryCount(), 0);
    QVERIFY(parser.excludedOpcodes.isEmpty());
}

void tst_OpEntryParser::secondFileAppends()
{
    // Reading a file appends without looking for duplicates: 3 categories become 6, 7 excluded
    // names become 14, and 8 entries join the 12 already there. The extra entries are not added a
    // second time, so the list now ends with nameless and not with port.
    m_parser->parseOpcodesXml(smallCatalogue);
    QCOMPARE(m_parser->getCategoryCount(), 6);
    QCOMPARE(m_parser->getCategory(3), QStringLiteral("Signal Generators:Basic Oscillators"));
    QCOMPARE(m_parser->excludedOpcodes.size(), 14);
    QCOMPARE(m_parser->opcodeList.size(), 12 + 8);
    QCOMPARE(m_parser->opcodeList.last().opcodeName, QStringLiteral("nameless"));
}

void tst_OpEntryParser::sortsByName()
{
    m_parser->sortOpcodes();
    const QStringList sorted = names(m_parser->opcodeList);
    // Sorting the result once more and comparing checks the order without writing out the names.
    // std::sort uses the case-sensitive comparison of QString, so sortOpcodes has to follow the
    // same one.
    QStringList expected = sorted;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(sorted, expected);
    QCOMPARE(sorted.first(), QStringLiteral("i")); // case-sensitive: before "lead"
    // The categories keep their reading order.
    QCOMPARE(m_parser->getOpcodeList(0).first().opcodeName, QStringLiteral("myosc"));
}

void tst_OpEntryParser::matchesPrefixWithLimitThenUdos()
{
    for (int i = 1; i <= 8; ++i) {
        Opcode opcode;
        opcode.opcodeName = QStringLiteral("zosc%1").arg(i);
        m_parser->addOpcode(opcode);
    }
    Opcode udo;
    udo.opcodeName = "zoscUdoA";
    m_udos.insert(udo.opcodeName, udo);
    udo.opcodeName = "zoscUdoB";
    m_udos.insert(udo.opcodeName, udo);
    udo.opcodeName = "other";
    m_udos.insert(udo.opcodeName, udo);
    // The parser reads the table through this pointer, so all three entries above are visible to
    // it, including other, which lacks the prefix and must not match.
    m_parser->inspectorUdos = &m_udos;

    const QStringList matches = names(m_parser->getMatchingOpcodes("zosc", 5));
    // The limit counts catalogue entries only. Eight names match and five are returned, then both
    // matching user-defined opcodes follow, which makes seven.
    QCOMPARE(matches.size(), 7);
    QCOMPARE(matches.mid(0, 5), QStringList({"zosc1", "zosc2", "zosc3", "zosc4", "zosc5"}));
    // A QHash has no fixed order, so the user-defined matches are compared as a set, while the
    // catalogue matches above must come in list order.
    QCOMPARE(QSet<QString>(matches.begin() + 5, matches.end()),
             QSet<QString>({"zoscUdoA", "zoscUdoB"}));
}

void tst_OpEntryParser::matchesWithoutLimit()
{
    QCOMPARE(names(m_parser->getMatchingOpcodes("tri", 0)), QStringList({"tri", "tri", "tri"}));
    // A limit of 0 means no limit, and the empty prefix matches each entry, repeats and flags
    // included. The sizes agree because no user-defined table is set here.
    QCOMPARE(m_parser->getMatchingOpcodes("", 0).size(), m_parser->opcodeList.size());
    QVERIFY(m_parser->getMatchingOpcodes("Tri", 0).isEmpty());
}

void tst_OpEntryParser::notInstalledEntryStaysOpcode()
{
    m_parser->opcodeList[0].installed = false; // "myosc", as the plugin bridge marks it
    // The mark has to be set before the first call of opcodeNameList, since the names are cached
    // from then on. It hides the entry from this list only; isOpcode and getMatchingOpcodes still
    // find it.
    QVERIFY(!m_parser->opcodeNameList(false).contains("myosc"));
    QVERIFY(m_parser->isOpcode("myosc"));
    QCOMPARE(names(m_parser->getMatchingOpcodes("myo", 0)), QStringList({"myosc"}));
}

void tst_OpEntryParser::nameCacheIsKept()
{
    const QStringList first = m_parser->opcodeNameList(false);
    QCOMPARE(first, names(m_parser->opcodeList)); // repeats and flags kept
    Opcode late;
    late.opcodeName = "late";
    m_parser->addOpcode(late);
    m_parser->opcodeList[0].installed = false;
    // Neither the entry added since nor the cleared mark shows, even with the other argument: the
    // first call filled opcodeNameCache and this one returns it. Code that changes the catalogue
    // after that first call still gets the old names.
    QCOMPARE(m_parser->opcodeNameList(true), first);
    QCOMPARE(m_parser->opcodeNameCache, first);
}

void tst_OpEntryParser::answersForUdos()
{
    Opcode udo;
    udo.opcodeName = "myUdo";
    udo.inArgs = "ain, kfreq";
    udo.outArgs = "aout";
    m_udos.insert(udo.opcodeName, udo);
    QVERIFY(!m_parser->isOpcode("myUdo")); // no table yet
    // Setting the pointer is enough: the same question that was answered with false above is now
    // answered with true, and no file has to be read again.
    m_parser->inspectorUdos = &m_udos;
    QVERIFY(m_parser->isOpcode("myUdo"));
    QVERIFY(m_parser->isKnownOpcode("myUdo"));
    QCOMPARE(m_parser->getSyntax("myUdo"), QStringLiteral("aout myUdo ain, kfreq"));
    // The catalogue answers first for a name it holds itself.
    udo.opcodeName = "myosc";
    // udo still carries aout from above, so the kres found below can only come from the
    // catalogue's own entry.
    m_udos.insert(udo.opcodeName, udo);
    QCOMPARE(m_parser->findOpcode("myosc").outArgs, QStringLiteral("kres"));
}

void tst_OpEntryParser::builtInCatalogue()
{
    OpEntryParser parser(QStringLiteral(":/opcodes.xml"));
    // opcodeList has one entry for each form of an opcode, so its size would overstate the number
    // of names; the set counts each name once.
    QSet<QString> distinct;
    for (const Opcode &opcode : parser.opcodeList)
        distinct.insert(opcode.opcodeName);
    // The limits are lower bounds, so a catalogue that gains entries still passes, and a failure
    // prints the number that was found.
    QVERIFY2(distinct.size() > 1400, qPrintable(QString::number(distinct.size())));
    QVERIFY2(parser.getCategoryCount() > 50,
             qPrintable(QString::number(parser.getCategoryCount())));
    const QString syntax = parser.getSyntax("oscili");
    QVERIFY2(syntax.startsWith("kres oscili kamp, kcps"), qPrintable(syntax));
    QVERIFY(syntax.contains("<br />[ "));
    for (const char *name : {"instr", "endin", "opcode", "xin", "xout", "poscil3", "chnget", "if",
                             "then", "vco2", "reverbsc"})
        QVERIFY2(parser.isOpcode(QString::fromLatin1(name)), name);
    QVERIFY(parser.getCategoryList().contains("Signal Generators:Basic Oscillators"));
    QVERIFY(parser.getCategoryList().contains("Utilities"));
}

// Of an opcode's forms the syntax line shows the one whose arguments fit those the line
// writes: after a completion, the form that was inserted.
void tst_OpEntryParser::formFittingTheLine_data()
{
    // The columns outputs and inputs hold the text of the line to the left and to the right of the
    // opcode name.
    QTest::addColumn<QString>("outputs");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<QString>("syntax");
    // clang-format off
    QTest::addRow("inserted kamp, acps") << "aout " << "poscil" << " kamp, acps [, ifn, iphs]"
        << "ares poscil kamp, acps [, ifn, iphs]";
    QTest::addRow("inserted aamp, kcps") << "aout " << "poscil" << " aamp, kcps [, ifn, iphs]"
        << "ares poscil aamp, kcps [, ifn, iphs]";
    QTest::addRow("inserted kamp, kcps") << "aout " << "poscil" << " kamp, kcps [, ifn, iphs]"
        << "ares poscil kamp, kcps [, ifn, iphs]";
    // The number takes the place of kamp, and acps still asks for an audio-rate second argument,
    // so the form with kamp and acps is chosen.
    QTest::addRow("an argument filled in") << "asig " << "poscil" << " 0.3, acps [, ifn, iphs]"
        << "ares poscil kamp, acps [, ifn, iphs]";
    // The g of a global variable is passed over when its rate is read, so gkamp counts as k and
    // gacps as a. The third argument, p4, falls on the optional ifn.
    QTest::addRow("global variables, a p-field") << "gaout " << "poscil" << " gkamp, gacps, p4"
        << "ares poscil kamp, acps [, ifn, iphs]";
    // Both inputs are plain numbers, so the output has to decide between the forms: kx leads to
    // kres, and ival in the next row leads to ires.
    QTest::addRow("k-rate output") << "kx " << "poscil" << " 1, 440" << "kres poscil kamp, kcps [, ifn, iphs]";
    QTest::addRow("i-rate output") << "ival " << "poscil" << " 1, 440" << "ires poscil kamp, kcps [, ifn, iphs]";
    // In function style the rate follows the name, so the input text begins with :a and the
    // opening parenthesis, and both must be passed over to reach the arguments.
    QTest::addRow("function call") << "aout = " << "poscil" << ":a(kamp, acps)"
        << "ares poscil kamp, acps [, ifn, iphs]";
    QTest::addRow("nothing written: the catalogue's form") << "" << "poscil" << ""
        << "kres poscil kamp, kcps [, ifn, iphs]";
    QTest::addRow("one form") << "a1 " << "vco2" << " 0.5, 440"
        << "ares vco2 kamp, kcps [, imode] [, kpw] [, kphs] [, inyx]";
    QTest::addRow("user-defined opcode") << "a1 " << "myUdo" << " asig, 3" << "aout myUdo ain, kfreq";
    QTest::addRow("one character") << "" << "i" << "" << "";
    // clang-format on
}

void tst_OpEntryParser::formFittingTheLine()
{
    QFETCH(QString, outputs);
    QFETCH(QString, name);
    QFETCH(QString, inputs);
    QFETCH(QString, syntax);
    OpEntryParser parser(QStringLiteral(":/opcodes.xml"));
    Opcode udo;
    udo.opcodeName = "myUdo";
    udo.inArgs = "ain, kfreq";
    udo.outArgs = "aout";
    m_udos.insert(udo.opcodeName, udo);
    parser.inspectorUdos = &m_udos;
    const QString found = parser.getSyntax(name, outputs, inputs);
    // Only the part before the line break tag is compared, which leaves the description out. Where
    // there is no such tag, as for myUdo, section returns the whole string.
    QCOMPARE(found.section(QStringLiteral("<br />"), 0, 0), syntax);
}

void tst_OpEntryParser::namesArgumentPorts()
{
    // The worked example: inArgs "xamp, kcps [, ifn, iphs]", whose optional part has 13
    // characters.
    Node node;
    node.setName("tri");
    // 17 is chosen to pass the limit by two: 2 required names plus the 13 characters of the
    // optional part make 15, so ports 0 to 14 are handled and ports 15 and 16 are surplus.
    for (int i = 0; i < 17; ++i)
        node.newInput(port(QStringLiteral("arg%1").arg(i)));
    node.newOutput(port("aSig"));
    // This is a copy, so the marks reach the node only through setInputs. They tell a port that
    // was left alone from one whose argName was set to an empty string.
    QList<Port> before = node.getInputs();
    before[15].argName = "kept";
    before[16].argName = "kept";
    node.setInputs(before);

    // One announcement covers one message, and each of the two surplus ports logs its own, so the
    // line is needed twice.
    QTest::ignoreMessage(QtDebugMsg, "OpEntryParser::getOpcodeArgNames: Error too many inargs");
    QTest::ignoreMessage(QtDebugMsg, "OpEntryParser::getOpcodeArgNames: Error too many inargs");
    // findOpcode answers tri with its last form, but the names here come from the first, so the
    // inputs become xamp, kcps, ifn and iphs and not iamp.
    QVERIFY(m_parser->getOpcodeArgNames(node));
    QCOMPARE(node.getName(), QStringLiteral("tri"));
    const QList<Port> inputs = node.getInputs();
    QCOMPARE(inputs.size(), 17);
    const QStringList expected{"xamp", "kcps", "ifn", "iphs", ""};
    // Names exist for ports 0 to 3 only. Ports 4 to 14 get an empty argName but still count as
    // optional, and the port's own name stays as it was throughout.
    for (int k = 0; k < 15; ++k) {
        QCOMPARE(inputs.at(k).argName, k < 4 ? expected.at(k) : QString());
        QCOMPARE(inputs.at(k).optional, k >= 2);
        QCOMPARE(inputs.at(k).name, QStringLiteral("arg%1").arg(k));
    }
    QCOMPARE(inputs.at(15).argName, QStringLiteral("kept"));
    QCOMPARE(inputs.at(16).argName, QStringLiteral("kept"));
    QVERIFY(!inputs.at(15).optional);
    // The first synopsis ("ares") names the output; one output port is the required part.
    const QList<Port> outputs = node.getOutputs();
    QCOMPARE(outputs.size(), 1);
    QCOMPARE(outputs.at(0).argName, QStringLiteral("ares"));
    QCOMPARE(outputs.at(0).name, QStringLiteral("aSig"));
}

void tst_OpEntryParser::namesArgumentPortsEdgeCases_data()
{
    QTest::addColumn<QString>("outArgs");
    QTest::addColumn<QString>("inArgs");
    QTest::addColumn<int>("outputCount");
    QTest::addColumn<int>("inputCount");
    QTest::addColumn<QStringList>("outNames");
    QTest::addColumn<QStringList>("inNames");
    QTest::addColumn<int>("optionalInputs");
    // Holds one text for each message the call should log, so an empty list means that every port
    // found a name.
    QTest::addColumn<QStringList>("messages");
    const QString tooManyIn = "OpEntryParser::getOpcodeArgNames: Error too many inargs";
    const QString tooManyOut = "OpEntryParser::getOpcodeArgNames: Error too many outargs";
    // clang-format off
    QTest::addRow("as many ports as required names")
        << "a1, a2" << "asig, kpan" << 2 << 2
        << QStringList{"a1", "a2"} << QStringList{"asig", "kpan"} << 0 << QStringList{};
    // Quotes act as separators, and the empty pieces they leave behind are dropped, so two names
    // remain for two ports.
    QTest::addRow("quotes split like commas")
        << "" << "\"Sname\", kval" << 0 << 2
        << QStringList{} << QStringList{"Sname", "kval"} << 0 << QStringList{};
    // The empty piece takes up no port, so ib goes to port 1 and ic to port 2.
    QTest::addRow("empty piece between commas, names trimmed")
        << "" << "ia, , ib,  ic " << 0 << 3
        << QStringList{} << QStringList{"ia", "ib", "ic"} << 0 << QStringList{};
    QTest::addRow("no outputs in the synopsis, one on the line")
        << "" << "kval" << 1 << 1
        << QStringList{""} << QStringList{"kval"} << 0 << QStringList{tooManyOut};
    // Without a bracket there is no optional part, so the second port stays unnamed, is not marked
    // optional and logs one message.
    QTest::addRow("no optional part: surplus input")
        << "" << "kval" << 0 << 2
        << QStringList{} << QStringList{"kval", ""} << 0 << QStringList{tooManyIn};
    // The test counts optional flags on inputs only, so the 0 in this row says nothing about the
    // port that gets a2.
    QTest::addRow("optional outputs")
        << "a1 [, a2]" << "" << 2 << 0
        << QStringList{"a1", "a2"} << QStringList{} << 0 << QStringList{};
    // Neither the backslash nor the inner brackets end up in a name. Both ib and ic stand after
    // the first opening bracket, so two of the three inputs are optional.
    QTest::addRow("backslash continuation in the optional inputs")
        << "" << "ia [, ib] \\ [, ic]" << 0 << 3
        << QStringList{} << QStringList{"ia", "ib", "ic"} << 2 << QStringList{};
    // clang-format on
}

void tst_OpEntryParser::namesArgumentPortsEdgeCases()
{
    QFETCH(QString, outArgs);
    QFETCH(QString, inArgs);
    QFETCH(int, outputCount);
    QFETCH(int, inputCount);
    QFETCH(QStringList, outNames);
    QFETCH(QStringList, inNames);
    QFETCH(int, optionalInputs);
    QFETCH(QStringList, messages);

    Opcode opcode;
    opcode.opcodeName = "edgeop";
    opcode.outArgs = outArgs;
    opcode.inArgs = inArgs;
    // init gives each row a new parser, so edgeop is in the catalogue once. This matters because
    // names are taken from the first entry of an opcode, and an entry left from an earlier row
    // would hide this one.
    m_parser->addOpcode(opcode);
    Node node;
    node.setName("edgeop");
    for (int i = 0; i < outputCount; ++i)
        node.newOutput(port("out"));
    for (int i = 0; i < inputCount; ++i)
        node.newInput(port("in"));
    for (const QString &message : messages)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    // Surplus ports are logged but do not make the call fail; it returns false for a name that is
    // not found.
    QVERIFY(m_parser->getOpcodeArgNames(node));
    QStringList gotOut;
    for (const Port &p : node.getOutputs())
        gotOut << p.argName;
    QStringList gotIn;
    int optional = 0;
    for (const Port &p : node.getInputs()) {
        gotIn << p.argName;
        optional += p.optional ? 1 : 0;
    }
    QCOMPARE(gotOut, outNames);
    QCOMPARE(gotIn, inNames);
    QCOMPARE(optional, optionalInputs);
}

void tst_OpEntryParser::unknownNameLeavesNodeUnchanged()
{
    Node node;
    node.setName("nosuchop");
    Port in = port("ain");
    // The old value shows that a failed lookup does not clear names given earlier.
    in.argName = "old";
    node.newInput(in);
    QVERIFY(!m_parser->getOpcodeArgNames(node));
    QCOMPARE(node.getInputs().at(0).argName, QStringLiteral("old"));

    // A user-defined opcode takes the names of its own variables; the catalogue wins when
    // it knows the name too.
    Opcode udo;
    udo.opcodeName = "nosuchop";
    udo.inArgs = "ain, kgain";
    udo.outArgs = "aout";
    m_udos.insert(udo.opcodeName, udo);
    // This entry shares its name with one in the catalogue but keeps the arguments ain and kgain,
    // so the result for single shows which of the two was used.
    udo.opcodeName = "single";
    m_udos.insert(udo.opcodeName, udo);
    m_parser->inspectorUdos = &m_udos;
    // Added only now, so that aout from the user-defined opcode has a port to name.
    node.newOutput(port("asig"));
    QVERIFY(m_parser->getOpcodeArgNames(node));
    QCOMPARE(node.getInputs().at(0).argName, QStringLiteral("ain"));
    QCOMPARE(node.getOutputs().at(0).argName, QStringLiteral("aout"));

    // Using the same node again shows that a new call replaces earlier names: ain becomes (x),
    // with its parentheses kept, and aout becomes ares.
    node.setName("single");
    QVERIFY(m_parser->getOpcodeArgNames(node));
    QCOMPARE(node.getInputs().at(0).argName, QStringLiteral("(x)"));
    QCOMPARE(node.getOutputs().at(0).argName, QStringLiteral("ares"));
}

// Runs with a QCoreApplication, so nothing the parser does here may need a GUI class. The moc file
// has to be included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_OpEntryParser)
#include "tst_opentryparser.moc"
