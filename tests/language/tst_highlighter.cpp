/*
 * Checks the syntax highlighter by colouring small texts and comparing the character formats,
 * block states and block records it leaves behind. In the data-driven tests a row gives a text, a
 * line and the expected spans; load() attaches document and highlighter and lets the colouring
 * run, and checkLine() describes the first difference. Options such as the mode, the default
 * section or the score colours are set before load(), because that is where the lines are
 * coloured. Later groups cover themes, word lists and patterns, Python and HTML pages, and
 * colouring in slices from the event loop.
 */
#include "language/highlighter.h"

#include "language/csoundline.h"

#include "tests/testing.h"
#include "tests/textformats.h"

#include <QPlainTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>

// Formats are checked per character, read back from the line's layout. A line's expected
// colouring is a list of "text => format" spans in left-to-right order; every character
// outside the spans must carry no format at all.
class tst_Highlighter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void csoundColouring_data();
    void csoundColouring();
    void readCsoundLine_data();
    void readCsoundLine();
    void doubleBraceStringAcrossLines();
    void multiLineComment();
    void htmlCommentDoesNotOpenCsoundComment_data();
    void htmlCommentDoesNotOpenCsoundComment();
    void htmlTagLineClosesComment();
    void assumedHtmlSectionDoesNotLoop();
    void fixedSectionIsDefaultSection();
    void filesWithoutSectionTags_data();
    void filesWithoutSectionTags();
    void plainFileColouredAsItsCsdSection_data();
    void plainFileColouredAsItsCsdSection();
    void codePad_data();
    void codePad();

    void sectionsOfACsd();
    void parenthesesSortedByPosition_data();
    void parenthesesSortedByPosition();
    void themeNoneGivesNoBlockDataAndNoColour();
    void uncolouredModesStillRecordBlockData();

    void unknownThemeFallsBackToClassic();
    void themeFormats_data();
    void themeFormats();
    void themeCarryOver();
    void getFormatByName();
    void setThemeRecolours();
    void rehighlightInSlices();
    void heldTextColouredInSlices();
    void saturateColorCases();

    void wordListSizes();
    void optionFlagPattern_data();
    void optionFlagPattern();
    void scoreStatementPattern();
    void findOpcode();

    void pythonColouring_data();
    void pythonColouring();
    void htmlColouring_data();
    void htmlColouring();
    void csdHtmlSection_data();
    void csdHtmlSection();
    void pageComments_data();
    void pageComments();
    void pagePartFollowsAnEdit();

private:
    static QTextCharFormat named(const Highlighter &h, const QString &name);
    static QString describe(const QTextCharFormat &format);
    QString checkLine(int line, const QStringList &spans) const;
    void load(const QString &text, const QString &theme = QStringLiteral("light"));

    // Declared before the highlighter, so that destruction in reverse member order also takes the
    // highlighter down first, as cleanup() does explicitly.
    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<Highlighter> m_highlighter;
};

// Turns the short name used in the data rows into a format of the given highlighter, through a
// table of pointers to members built on the first call. The format is read at the moment of the
// call, so a row holds for whatever theme is set. A name missing from the table trips the
// assertion; with assertions off, value() would return a null member pointer, so new names have to
// be entered here first.
QTextCharFormat tst_Highlighter::named(const Highlighter &h, const QString &name)
{
    static const QHash<QString, QTextCharFormat Highlighter::*> formats = {
        {"csdtag", &Highlighter::csdtagFormat},
        {"inst", &Highlighter::instFormat},
        {"header", &Highlighter::headerFormat},
        {"irate", &Highlighter::irateFormat},
        {"krate", &Highlighter::krateFormat},
        {"arate", &Highlighter::arateFormat},
        {"girate", &Highlighter::girateFormat},
        {"gkrate", &Highlighter::gkrateFormat},
        {"garate", &Highlighter::garateFormat},
        {"stringVar", &Highlighter::stringVarFormat},
        {"gstringVar", &Highlighter::gstringVarFormat},
        {"fsig", &Highlighter::fsigFormat},
        {"gfsig", &Highlighter::gfsigFormat},
        {"opcode", &Highlighter::opcodeFormat},
        {"udo", &Highlighter::udoFormat},
        {"macroDefine", &Highlighter::macroDefineFormat},
        {"pfield", &Highlighter::pfieldFormat},
        {"singleLineComment", &Highlighter::singleLineCommentFormat},
        {"doubleSemicolonComment", &Highlighter::doubleSemicolonCommentFormat},
        {"multiLineComment", &Highlighter::multiLineCommentFormat},
        {"quotation", &Highlighter::quotationFormat},
        {"instName", &Highlighter::instNameFormat},
        {"io", &Highlighter::ioFormat},
        {"deprecated", &Highlighter::deprecatedFormat},
        {"operator", &Highlighter::operatorFormat},
        {"scoreStatement", &Highlighter::scoreStatementFormat},
        {"invalid", &Highlighter::invalidFormat},
        {"label", &Highlighter::labelFormat},
        {"csOptions", &Highlighter::csOptionsFormat},
        {"default", &Highlighter::defaultFormat},
        {"keyword", &Highlighter::keywordFormat},
        {"jsKeyword", &Highlighter::jsKeywordFormat},
        {"htmlTag", &Highlighter::htmlTagFormat},
        {"htmlAttribute", &Highlighter::htmlAttributeFormat},
        {"htmlTagName", &Highlighter::htmlTagNameFormat},
    };
    Q_ASSERT(formats.contains(name));
    return h.*formats.value(name);
}

// A canonical text of the properties a theme sets, for readable comparisons.
QString tst_Highlighter::describe(const QTextCharFormat &format)
{
    // Parts appear in a fixed order: foreground, background, weight, italic, underline, strike.
    // Bold red text reads "fg=#ff0000 w=700", and a format with nothing set gives an empty string.
    QStringList parts;
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        parts << "fg=" + format.foreground().color().name();
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        parts << "bg=" + format.background().color().name();
    if (format.hasProperty(QTextFormat::FontWeight))
        parts << "w=" + QString::number(format.fontWeight());
    // Italic and strike-out are read as values, so "set to false" and "never set" look the same.
    // The weight is tested as a property, so an explicit normal weight does show, as w=400.
    if (format.fontItalic())
        parts << "italic";
    // The underline's colour is added only when the format sets one; without it the line is drawn
    // in the text's colour.
    if (format.underlineStyle() == QTextCharFormat::SingleUnderline) {
        parts << (format.hasProperty(QTextFormat::TextUnderlineColor)
                      ? "underline=" + format.underlineColor().name()
                      : QStringLiteral("underline"));
    }
    if (format.fontStrikeOut())
        parts << "strike";
    return parts.join(' ');
}

void tst_Highlighter::init()
{
    m_document = std::make_unique<QTextDocument>();
    m_document->documentLayout(); // without a layout a document reports no edits
    // Starts without a document. load() attaches one once the theme and the text are in place.
    m_highlighter = std::make_unique<Highlighter>(nullptr);
    // The names are in alphabetical order, and findOpcode() expects their indexes: ftgen is 0,
    // oscili 1 and vco2 5. Adding a name here shifts those numbers.
    m_highlighter->setOpcodeNameList({"ftgen", "oscili", "poscil", "prints", "strcpy", "vco2"});
}

void tst_Highlighter::cleanup()
{
    // The highlighter is dropped while its document still exists, since QSyntaxHighlighter
    // detaches from the document in its destructor.
    m_highlighter.reset();
    m_document.reset();
}

// Theme and text come first and the document is attached last, so a first call colours the
// finished text with the right theme. On a further call in the same test the document is already
// attached, and attaching it again starts a new colouring.
void tst_Highlighter::load(const QString &text, const QString &theme)
{
    m_highlighter->setTheme(theme);
    m_document->setPlainText(text);
    m_highlighter->setDocument(m_document.get());
    // The highlighter colours a newly attached document from the event loop, and ignores
    // edits until it has.
    QCoreApplication::processEvents();
}

// Works out an expected format name for each character and compares it with the layout's formats.
// For "k1 = 1 // c" with k1 as krate and "// c" as singleLineComment, columns 0 and 1 want krate,
// 2 to 6 want nothing and 7 to 10 want the comment. It returns an empty string when all agree and
// never fails the test itself, so the caller has to check the result.
QString tst_Highlighter::checkLine(int line, const QStringList &spans) const
{
    const QTextBlock block = m_document->findBlockByNumber(line);
    if (!block.isValid())
        return QStringLiteral("no line %1").arg(line);
    const QString text = block.text();
    const QList<QTextCharFormat> actual = blockCharFormats(block);
    QStringList expected(text.size());
    int from = 0;
    for (const QString &span : spans) {
        // The separator includes its blanks, which lets a span's text begin or end with blanks of
        // its own; the text cannot contain the separator itself.
        const QStringList pair = span.split(QStringLiteral(" => "));
        // Takes the first occurrence after the previous span. A very short span could therefore
        // land inside an earlier uncoloured word, in which case the row has to list more text.
        const int at = text.indexOf(pair.at(0), from);
        if (at < 0)
            return QStringLiteral("span '%1' not found in '%2'").arg(pair.at(0), text);
        for (int i = at; i < at + pair.at(0).size(); ++i)
            expected[i] = pair.at(1);
        // Moving past the span makes the order count and lets the same text be listed twice, as
        // "a1" is for a line that uses it twice.
        from = at + int(pair.at(0).size());
    }
    for (int i = 0; i < text.size(); ++i) {
        // A character outside the spans has to equal a default-constructed format. One that
        // carries the theme's default colours would not pass.
        const QTextCharFormat want =
            expected.at(i).isEmpty() ? QTextCharFormat() : named(*m_highlighter, expected.at(i));
        if (actual.at(i) != want) {
            return QStringLiteral("'%1' column %2 ('%3'): got {%4}, expected %5 {%6}")
                .arg(text)
                .arg(i)
                .arg(text.at(i))
                .arg(describe(actual.at(i)), expected.at(i).isEmpty() ? "none" : expected.at(i),
                     describe(want));
        }
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Csound colouring

void tst_Highlighter::csoundColouring_data()
{
    // After the text, the line and its spans come the options: score colours, variable colours,
    // and the section assumed before any tag, where 0 stands for none and 2 for the orchestra.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QStringList>("spans");
    QTest::addColumn<bool>("scoreColouring");
    QTest::addColumn<bool>("colorVariables");
    QTest::addColumn<int>("defaultSection");

    const QString orc = QStringLiteral("<CsInstruments>\n");
    // clang-format off
    QTest::addRow("tag line") << orc << 0 << QStringList{"<CsInstruments> => csdtag"} << true << true << 0;
    // A ";;" comment also takes the colours from the code before it: a1 and oscili stay plain
    // here, while the next row keeps them in front of a single ";".
    QTest::addRow(";; hides the rest") << orc + "a1 oscili 0.5, 440 ;; note" << 1
        << QStringList{";; note => doubleSemicolonComment"} << true << true << 0;
    QTest::addRow("; comment") << orc + "a1 oscili 0.5, 440 ; note" << 1
        << QStringList{"a1 => arate", "oscili => opcode", "; note => singleLineComment"} << true << true << 0;
    QTest::addRow("no variable colours") << orc + "a1 oscili 0.5, 440 ; note" << 1
        << QStringList{"oscili => opcode", "; note => singleLineComment"} << true << false << 0;
    QTest::addRow("// comment") << orc + "k1 = 1 // c" << 1
        << QStringList{"k1 => krate", "// c => singleLineComment"} << true << true << 0;
    QTest::addRow("// before ;") << orc + "prints \"x\" // c; d" << 1
        << QStringList{"prints => opcode", "\"x\" => quotation", "// c; d => singleLineComment"} << true << true << 0;
    QTest::addRow("; inside a string") << orc + "S1 = \"a;b\"" << 1
        << QStringList{"S1 => stringVar", "\"a;b\" => quotation"} << true << true << 0;
    QTest::addRow("; inside a string, then a comment") << orc + "ir system_i 1, \"grep x; yes | head -1\" ; run" << 1
        << QStringList{"ir => irate", "\"grep x; yes | head -1\" => quotation", "; run => singleLineComment"} << true << true << 0;
    QTest::addRow("// inside a string, then a comment") << orc + "Su = \"http://x.org\" // c" << 1
        << QStringList{"Su => stringVar", "\"http://x.org\" => quotation", "// c => singleLineComment"} << true << true << 0;
    QTest::addRow("/* inside a string") << orc + "Sg = \"*.wav /* x\"\nk1 = 1" << 2
        << QStringList{"k1 => krate"} << true << true << 0;
    QTest::addRow("/* inside a string, the string") << orc + "Sg = \"*.wav /* x\" ; c" << 1
        << QStringList{"Sg => stringVar", "\"*.wav /* x\" => quotation", "; c => singleLineComment"} << true << true << 0;
    // The highlighter sees prints "a\"; b" ; c, so the backslash keeps the second quote from
    // ending the string and the first ";" stays inside it.
    QTest::addRow("escaped quote in a string") << orc + "prints \"a\\\"; b\" ; c" << 1
        << QStringList{"prints => opcode", "\"a\\\"; b\" => quotation", "; c => singleLineComment"} << true << true << 0;
    // A quote that is never closed colours the rest of its line as a string, the ";" included.
    QTest::addRow("string left open") << orc + "prints \"a; b" << 1
        << QStringList{"prints => opcode", "\"a; b => quotation"} << true << true << 0;
    QTest::addRow("quote inside a comment") << orc + "k1 = 1 ; it's \"x" << 1
        << QStringList{"k1 => krate", "; it's \"x => singleLineComment"} << true << true << 0;
    QTest::addRow("words inside /* */ stay comment") << orc + "k1 = 1 /* oscili k2 */ + k3" << 1
        << QStringList{"k1 => krate", "/* oscili k2 */ => multiLineComment", "k3 => krate"} << true << true << 0;
    QTest::addRow("/* after ; opens nothing") << orc + "k1 = 1 ; see /* x\nk2 = 1" << 2
        << QStringList{"k2 => krate"} << true << true << 0;
    QTest::addRow("{{ inside a comment opens nothing") << orc + "k1 = 1 ; {{\nk2 = 1" << 2
        << QStringList{"k2 => krate"} << true << true << 0;
    QTest::addRow("; inside {{ }}") << orc + "S1 = {{a; b // c /* d}} ; e" << 1
        << QStringList{"S1 => stringVar", "{{a; b // c /* d}} => quotation", "; e => singleLineComment"} << true << true << 0;
    QTest::addRow("/* */ after code") << orc + "k1 = 1 /* c */" << 1
        << QStringList{"k1 => krate", "/* c */ => multiLineComment"} << true << true << 0;
    QTest::addRow("line begins with /*") << orc + "/* c */ a1 oscili" << 1
        << QStringList{"/* c */ => multiLineComment"} << true << true << 0;
    QTest::addRow("rates") << orc + "i1 k2 a3 S4 f5" << 1
        << QStringList{"i1 => irate", "k2 => krate", "a3 => arate", "S4 => stringVar", "f5 => fsig"} << true << true << 0;
    QTest::addRow("global rates") << orc + "gi1 gk2 ga3 gS4 gf5" << 1
        << QStringList{"gi1 => girate", "gk2 => gkrate", "ga3 => garate", "gS4 => gstringVar", "gf5 => gfsig"} << true << true << 0;
    // A p-field needs the p in front. In ip4 the first letter is i, which makes it an init-rate
    // variable.
    QTest::addRow("p-field, ip4 is a variable") << orc + "i1 = p4 + ip4" << 1
        << QStringList{"i1 => irate", "p4 => pfield", "ip4 => irate"} << true << true << 0;
    QTest::addRow("name:rate") << orc + "a1 oscili:a 1, 2" << 1
        << QStringList{"a1 => arate", "oscili:a => opcode"} << true << true << 0;
    // The part before the colon has to be a known opcode for the pair to be coloured as one word.
    // An unknown name leaves the pair plain, and a third part marks the whole word as invalid.
    QTest::addRow("unknown:rate") << orc + "foo:bar" << 1 << QStringList{} << true << true << 0;
    QTest::addRow("three parts invalid") << orc + "a:b:c" << 1 << QStringList{"a:b:c => invalid"} << true << true << 0;
    QTest::addRow("io, udo, deprecated") << orc + "outs MyOp soundout" << 1
        << QStringList{"outs => io", "MyOp => udo", "soundout => deprecated"} << true << true << 0;
    QTest::addRow("header, keywords") << orc + "if ksmps == 1 then" << 1
        << QStringList{"if => keyword", "ksmps => header", "== => operator", "then => keyword"} << true << true << 0;
    QTest::addRow("case-sensitive lists") << orc + "Init ENDIN Oscili" << 1 << QStringList{} << true << true << 0;
    QTest::addRow("instr and name") << orc + "instr 1 ; x" << 1
        << QStringList{"instr => inst", "1 => instName", "; x => singleLineComment"} << true << true << 0;
    QTest::addRow("instr tab name") << orc + "instr\tName" << 1
        << QStringList{"instr => inst", "Name => instName"} << true << true << 0;
    // After the opcode's name the type letters stay plain, although a lone "a" counts as a
    // variable in the operator rows below.
    QTest::addRow("opcode header") << orc + "opcode MyOp, a, k" << 1
        << QStringList{"opcode => inst", "MyOp => instName"} << true << true << 0;
    // Nothing behind endin is looked at, so a1 stays uncoloured.
    QTest::addRow("endin ends the word search") << orc + "endin a1" << 1
        << QStringList{"endin => inst"} << true << true << 0;
    QTest::addRow("macro use") << orc + "a1 = $NAME" << 1
        << QStringList{"a1 => arate", "$NAME => macroDefine"} << true << true << 0;
    QTest::addRow("#include") << orc + "#include \"file.udo\"" << 1
        << QStringList{"#include => macroDefine", "\"file.udo\" => quotation"} << true << true << 0;
    QTest::addRow("#define line") << orc + "#define FOO #1#" << 1
        << QStringList{"#define FOO #1# => macroDefine"} << true << true << 0;
    // For "<=" and "<<" the operator format covers the first character alone, whereas "!=", "==",
    // "&&" and "||" are coloured as pairs.
    QTest::addRow("<= colours <") << orc + "a<=b" << 1
        << QStringList{"a => arate", "< => operator"} << true << true << 0;
    QTest::addRow("!=") << orc + "a!=b" << 1 << QStringList{"a => arate", "!= => operator"} << true << true << 0;
    QTest::addRow("<< colours the first") << orc + "a<<b" << 1
        << QStringList{"a => arate", "< => operator"} << true << true << 0;
    QTest::addRow("&& and ||") << orc + "x&&y||z" << 1
        << QStringList{"&& => operator", "|| => operator"} << true << true << 0;
    // The label's format takes in the blanks around it: the span's text is two blanks, "loop:" and
    // two more blanks.
    QTest::addRow("label") << orc + "  loop:  " << 1 << QStringList{"  loop:   => label"} << true << true << 0;
    QTest::addRow("label with comment") << orc + "loop: ; c" << 1
        << QStringList{"loop:  => label", "; c => singleLineComment"} << true << true << 0;
    // Code after the colon means the word is not treated as a label; it stays plain and the rest
    // of the line is coloured as usual.
    QTest::addRow("not a label") << orc + "loop: a1 = 1" << 1 << QStringList{"a1 => arate"} << true << true << 0;
    QTest::addRow("tag in orchestra text") << orc + "x <CsVersion> y </CsVersion>" << 1
        << QStringList{"<CsVersion> => csdtag", "</CsVersion> => csdtag"} << true << true << 0;
    QTest::addRow("{{ }} on one line") << orc + "S1 = {{ab}} k1" << 1
        << QStringList{"S1 => stringVar", "{{ab}} => quotation", "k1 => krate"} << true << true << 0;
    // A section's closing tag does not end its colouring. The lines below keep the orchestra's
    // rules until a further tag changes the section.
    QTest::addRow("orchestra after closing tag") << orc + "</CsInstruments>\na1 oscili" << 2
        << QStringList{"a1 => arate", "oscili => opcode"} << true << true << 0;
    // Without a section and without a default, comments are the one thing coloured. The next row
    // has the same line with the orchestra as default.
    QTest::addRow("no section: comments only") << "a1 oscili 1 ; c" << 0
        << QStringList{"; c => singleLineComment"} << true << true << 0;
    QTest::addRow("default section orchestra") << "a1 oscili 1 ; c" << 0
        << QStringList{"a1 => arate", "oscili => opcode", "; c => singleLineComment"} << true << true << 2;
    QTest::addRow("score line") << "<CsScore>\ni 1 0 1 \"file.wav\" ; c" << 1
        << QStringList{"i => scoreStatement", "\"file.wav\" => quotation", "; c => singleLineComment"} << true << true << 0;
    QTest::addRow("score line, no score colours") << "<CsScore>\ni 1 0 1 \"file.wav\" ; c" << 1
        << QStringList{"; c => singleLineComment"} << false << true << 0;
    QTest::addRow("score string holding ; // /*") << "<CsScore>\ni 1 0 1 \"a;b//c/*d\" 7 ; c\ni 2 0 1" << 1
        << QStringList{"i => scoreStatement", "\"a;b//c/*d\" => quotation", "; c => singleLineComment"} << true << true << 0;
    QTest::addRow("score line after a string holding /*") << "<CsScore>\ni 1 0 1 \"a/*d\"\ni 2 0 1" << 2
        << QStringList{"i => scoreStatement"} << true << true << 0;
    // With score colours off the string shows no format, yet it is still read as a string: the ";"
    // between the quotes starts no comment, and the one behind it does.
    QTest::addRow("score string, no score colours") << "<CsScore>\ni 1 0 1 \"a;b\" ; c" << 1
        << QStringList{"; c => singleLineComment"} << false << true << 0;
    // Quoted text gets no colour among the options, but a ";" inside it still does not begin a
    // comment.
    QTest::addRow("options: ; inside quotes") << "<CsOptions>\n-o \"a;b.wav\" --nosound ; c" << 1
        << QStringList{"--nosound => csOptions", "; c => singleLineComment"} << true << true << 0;
    // The format covers what the option pattern matches, no more. For "-+rtaudio=null" that ends
    // with the equals sign, and "-odac" and "--limiter" are not matched at all.
    QTest::addRow("options flags") << "<CsOptions>\n-odac --nosound -+rtaudio=null --limiter" << 1
        << QStringList{"--nosound => csOptions", "-+rtaudio= => csOptions"} << true << true << 0;
    QTest::addRow("options --nchnls_i") << "<CsOptions>\n--nchnls_i=2" << 1
        << QStringList{"--nchnls => csOptions"} << true << true << 0;
    // clang-format on
}

void tst_Highlighter::csoundColouring()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QStringList, spans);
    QFETCH(bool, scoreColouring);
    QFETCH(bool, colorVariables);
    QFETCH(int, defaultSection);

    // The udo row depends on this name; a word that is neither an opcode nor a user-defined one
    // would stay plain.
    m_highlighter->setUDOs({"MyOp"});
    m_highlighter->scoreSyntaxHighlighting = scoreColouring;
    m_highlighter->setColorVariables(colorVariables);
    m_highlighter->defaultSection = defaultSection;
    load(text);
    // checkLine() reports by its return value, so the description is handed to QVERIFY2, which
    // prints it together with the row's name.
    const QString error = checkLine(line, spans);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// How a line is read: its strings and comments ("S" string, "B" block comment, "L" line
// comment; "+" when continued from the line before, "]" when closed on the line) and the state
// its end leaves ("code", "comment", "brace").
void tst_Highlighter::readCsoundLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("braceStrings");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("after");
    // clang-format off
    QTest::addRow("code") << "a1 oscili 1, 2" << "code" << true << QStringList{} << "code";
    QTest::addRow("; comment") << "k1 = 1 ; c" << "code" << true << QStringList{"L ; c"} << "code";
    QTest::addRow("// comment") << "k1 = 1 // c; d" << "code" << true << QStringList{"L // c; d"} << "code";
    QTest::addRow("; in a string") << "S1 = \"a;b\" ; c" << "code" << true
        << QStringList{"S] \"a;b\"", "L ; c"} << "code";
    QTest::addRow("// and /* in a string") << "S1 = \"//x/*y\"" << "code" << true
        << QStringList{"S] \"//x/*y\""} << "code";
    QTest::addRow("escaped quote") << "S1 = \"a\\\";b\" ; c" << "code" << true
        << QStringList{"S] \"a\\\";b\"", "L ; c"} << "code";
    // The line reads S1 = "a\\" ; c. The second backslash is the escaped one, so the quote after
    // it really closes the string and the ";" begins a comment.
    QTest::addRow("escaped backslash") << "S1 = \"a\\\\\" ; c" << "code" << true
        << QStringList{"S] \"a\\\\\"", "L ; c"} << "code";
    QTest::addRow("string left open") << "prints \"a; b" << "code" << true
        << QStringList{"S \"a; b"} << "code";
    QTest::addRow("quote in a comment") << "; it's \"x" << "code" << true << QStringList{"L ; it's \"x"} << "code";
    QTest::addRow("/* */ then code") << "k1 /* \"c */ = 1" << "code" << true
        << QStringList{"B] /* \"c */"} << "code";
    QTest::addRow("/* left open") << "k1 = 1 /* c ; d" << "code" << true << QStringList{"B /* c ; d"} << "comment";
    QTest::addRow("/* after ;") << "k1 = 1 ; c /* d" << "code" << true << QStringList{"L ; c /* d"} << "code";
    QTest::addRow("comment continued") << "c \"; d */ k1 ; e" << "comment" << true
        << QStringList{"B+] c \"; d */", "L ; e"} << "code";
    QTest::addRow("comment still open") << "c ; d" << "comment" << true << QStringList{"B+ c ; d"} << "comment";
    QTest::addRow("{{ }}") << "S1 = {{a; \"b}} ; c" << "code" << true
        << QStringList{"S] {{a; \"b}}", "L ; c"} << "code";
    QTest::addRow("{{ left open") << "S1 = {{a; b" << "code" << true << QStringList{"S {{a; b"} << "brace";
    QTest::addRow("{{ continued") << "a; b}} k1 ; c" << "brace" << true
        << QStringList{"S+] a; b}}", "L ; c"} << "code";
    QTest::addRow("{{ still open") << "a; b" << "brace" << true << QStringList{"S+ a; b"} << "brace";
    // With brace strings switched off "{{" is plain text, so the ";" behind it starts a comment
    // and nothing stays open at the end.
    QTest::addRow("{{ without brace strings") << "i 1 {{a ; b" << "code" << false << QStringList{"L ; b"} << "code";
    QTest::addRow("{{ in a string") << "S1 = \"{{\" ; c" << "code" << true
        << QStringList{"S] \"{{\"", "L ; c"} << "code";
    // clang-format on
}

void tst_Highlighter::readCsoundLine()
{
    QFETCH(QString, text);
    QFETCH(QString, before);
    QFETCH(bool, braceStrings);
    QFETCH(QStringList, pieces);
    QFETCH(QString, after);
    // Used in both directions: value() turns the row's word into a state, and key() turns the
    // result back into a word, so a mismatch prints readable text.
    const QHash<QString, CsoundLineState> states = {{"code", CsoundLineState::Code},
                                                    {"comment", CsoundLineState::Comment},
                                                    {"brace", CsoundLineState::BraceString}};
    QList<CsoundLinePiece> read;
    // The leading :: selects the free function. Inside this class the bare name would find the
    // test slot of the same name.
    const CsoundLineState end = ::readCsoundLine(text, states.value(before), braceStrings, &read);
    QStringList seen;
    for (const CsoundLinePiece &piece : std::as_const(read)) {
        const QString kind = piece.kind == CsoundLinePiece::String         ? "S"
                             : piece.kind == CsoundLinePiece::BlockComment ? "B"
                                                                           : "L";
        seen << kind + (piece.continued ? "+" : "") + (piece.closed ? "]" : "") + " "
                    + text.mid(piece.start, piece.length);
    }
    QCOMPARE(seen, pieces);
    QCOMPARE(states.key(end), after);
    // Without a list the state is the same.
    QCOMPARE(::readCsoundLine(text, states.value(before), braceStrings), end);

    // A place inside a piece: after its opening mark, before its closing one.
    for (const CsoundLinePiece &piece : std::as_const(read)) {
        // Places are meant like a caret between characters. In "k1 = 1 ; c" the comment starts at
        // 7 and ends at 10: 7 is still outside it, 8 is inside, and 10 is inside too, because a
        // line comment is never closed. The addresses are compared, so the result has to point
        // into this very list; looping over a const view keeps the list from detaching.
        QCOMPARE(csoundPieceAt(read, piece.start + 1), &piece);
        QCOMPARE(csoundPieceAt(read, piece.start) == &piece, piece.continued);
        QCOMPARE(csoundPieceAt(read, piece.end()) == &piece, !piece.closed);
    }
}

void tst_Highlighter::doubleBraceStringAcrossLines()
{
    load("<CsInstruments>\nS1 = {{ abc\nk1 line ; c\n}} a1\nk2 = 1");
    const QList<QPair<int, QStringList>> expected = {
        {1, {"S1 => stringVar", "{{ abc => quotation"}},
        {2, {"k1 line ; c => quotation"}},
        {3, {"}} => quotation", "a1 => arate"}},
        {4, {"k2 => krate"}},
    };
    for (const auto &[line, spans] : expected) {
        const QString error = checkLine(line, spans);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    // The block's user state carries the open string to the next line. QSyntaxHighlighter also
    // goes on to the following block when this number changes, so a wrong state would leave later
    // lines stale after an edit.
    QCOMPARE(m_document->findBlockByNumber(1).userState(), int(Highlighter::DoubleBraceStringOpen));
    QCOMPARE(m_document->findBlockByNumber(3).userState(), int(Highlighter::NoBlockOpen));
}

void tst_Highlighter::multiLineComment()
{
    load("<CsInstruments>\nk1 = 1 /* x\nb */ a1 oscili\nk2 = 1");
    QVERIFY(checkLine(1, {"k1 => krate", "/* x => multiLineComment"}).isEmpty());
    // The line begins inside the comment: no orchestra colours after it.
    const QString error = checkLine(2, {"b */ => multiLineComment"});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(checkLine(3, {"k2 => krate"}).isEmpty());
    QCOMPARE(m_document->findBlockByNumber(1).userState(), int(Highlighter::CommentOpen));
}

// An HTML comment left open must not turn the Csound lines after the html section into a
// "/*" comment; inside the html section it still runs on to its "-->".
void tst_Highlighter::htmlCommentDoesNotOpenCsoundComment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QStringList>("spans");

    const QString csd = "<CsoundSynthesizer>\n<html>\n<!-- open\n</html>\n<CsInstruments>\n"
                        "a1 oscili 1\n</CsInstruments>\n</CsoundSynthesizer>";
    // clang-format off
    QTest::addRow("comment in the html section") << csd << 2 << QStringList{"<!-- open => multiLineComment"};
    QTest::addRow("closing html tag") << csd << 3 << QStringList{"</html> => csdtag"};
    QTest::addRow("orchestra tag") << csd << 4 << QStringList{"<CsInstruments> => csdtag"};
    QTest::addRow("orchestra line") << csd << 5 << QStringList{"a1 => arate", "oscili => opcode"};
    QTest::addRow("continued in html") << "<html>\n<!-- a\nb --> <p>\n</html>" << 2
        << QStringList{"b --> => multiLineComment", "< => htmlTag", "p => htmlTagName", "> => htmlTag"};
    // clang-format on
}

void tst_Highlighter::htmlCommentDoesNotOpenCsoundComment()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QStringList, spans);
    load(text);
    const QString error = checkLine(line, spans);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const int opened = text.startsWith("<html>") ? 1 : 2;
    QCOMPARE(m_document->findBlockByNumber(opened).userState(), int(Highlighter::HtmlCommentOpen));
    QCOMPARE(m_document->findBlockByNumber(opened + 1).userState(), int(Highlighter::NoBlockOpen));
}

// A line turned from an open "<!--" into a section tag no longer leaves the comment open.
void tst_Highlighter::htmlTagLineClosesComment()
{
    m_highlighter->setMode(6);
    load("<html>\n<!-- a\nvar x");
    QVERIFY(checkLine(2, {"var x => multiLineComment"}).isEmpty());
    QTextCursor cursor(m_document->findBlockByNumber(1));
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.insertText("</html>");
    const QString error = checkLine(2, {"var => jsKeyword"});
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_Highlighter::assumedHtmlSectionDoesNotLoop()
{
    // Section 4 is the html section, here assumed without any tag. A colouring that never came to
    // an end would not return from load(), so reaching the check is part of the test. The ";" also
    // stays plain, as the spans list nothing but the keyword.
    m_highlighter->defaultSection = 4;
    load("var x ; y");
    const QString error = checkLine(0, {"var => jsKeyword"});
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_Highlighter::fixedSectionIsDefaultSection()
{
    // Writing one member has to show in the other at once, with no call in between; the line is
    // then coloured as orchestra without a tag.
    m_highlighter->fixedSection = 2;
    QCOMPARE(m_highlighter->defaultSection, 2);
    load("a1 oscili");
    QVERIFY(checkLine(0, {"a1 => arate", "oscili => opcode"}).isEmpty());
}

// A file of one section (an orchestra, a file of user-defined opcodes, an include file, a
// score) carries no section tags: its kind gives the section its lines are coloured as,
// unless a tag line of its own says otherwise.
void tst_Highlighter::filesWithoutSectionTags_data()
{
    // In these rows mode 3 goes with the .orc and .udo texts, 4 with .sco, 5 with .inc, 0 with a
    // csd and -1 with any other kind of file.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QStringList>("spans");
    QTest::addColumn<bool>("scoreColouring");
    QTest::addColumn<int>("defaultSection"); // 2: the orchestra editor of the split view

    const QString orc = fixtureText("plainfiles/plain.orc");
    const QString udo = fixtureText("plainfiles/plain.udo");
    const QString inc = fixtureText("plainfiles/plain.inc");
    const QString sco = fixtureText("plainfiles/plain.sco");
    // A fixture that could not be read would give empty text, and its rows would then fail with
    // misleading messages, so the rows are not built at all in that case.
    QVERIFY(!orc.isEmpty() && !udo.isEmpty() && !inc.isEmpty() && !sco.isEmpty());
    // clang-format off
    QTest::addRow(".orc header")          << 3 << orc << 0 << QStringList{"sr => header"} << true << 0;
    QTest::addRow(".orc 0dbfs")           << 3 << orc << 3 << QStringList{"0dbfs => header"} << true << 0;
    QTest::addRow(".orc instr line")      << 3 << orc << 5 << QStringList{"instr => inst", "1 => instName"} << true << 0;
    QTest::addRow(".orc statement")       << 3 << orc << 6 << QStringList{"kenv => krate", "p3 => pfield"} << true << 0;
    QTest::addRow(".orc opcode, comment") << 3 << orc << 7
        << QStringList{"a1 => arate", "vco2 => opcode", "kenv => krate", "p4 => pfield", "; saw => singleLineComment"} << true << 0;
    // Both uses of a1 have to be listed: each span is searched for after the one before, and an
    // unlisted second use would be reported as an unexpected colour.
    QTest::addRow(".orc output")          << 3 << orc << 8 << QStringList{"outs => io", "a1 => arate", "a1 => arate"} << true << 0;
    QTest::addRow(".orc endin")           << 3 << orc << 9 << QStringList{"endin => inst"} << true << 0;
    QTest::addRow(".udo opcode line")     << 3 << udo << 0 << QStringList{"opcode => inst", "Twice => instName"} << true << 0;
    QTest::addRow(".udo xin")             << 3 << udo << 1 << QStringList{"kin => krate", "xin => keyword"} << true << 0;
    QTest::addRow(".udo xout")            << 3 << udo << 2 << QStringList{"xout => keyword", "kin => krate"} << true << 0;
    QTest::addRow(".udo endop")           << 3 << udo << 3 << QStringList{"endop => inst"} << true << 0;
    QTest::addRow(".inc comment line")    << 5 << inc << 0 << QStringList{"; tables and names the orchestra files share => singleLineComment"} << true << 0;
    QTest::addRow(".inc global table")    << 5 << inc << 1 << QStringList{"giSine => girate", "ftgen => opcode"} << true << 0;
    QTest::addRow(".inc string")          << 5 << inc << 2
        << QStringList{"gSfile => gstringVar", "strcpy => opcode", "\"voice.wav\" => quotation"} << true << 0;
    QTest::addRow(".inc instr line")      << 5 << inc << 3 << QStringList{"instr => inst", "Greeter => instName"} << true << 0;
    QTest::addRow(".inc opcode, string")  << 5 << inc << 4 << QStringList{"prints => opcode", "\"hello\\n\" => quotation"} << true << 0;
    QTest::addRow(".sco f statement")     << 4 << sco << 0 << QStringList{"f => scoreStatement"} << true << 0;
    QTest::addRow(".sco i statement")     << 4 << sco << 1 << QStringList{"i => scoreStatement", "; note => singleLineComment"} << true << 0;
    QTest::addRow(".sco e statement")     << 4 << sco << 3 << QStringList{"e => scoreStatement"} << true << 0;
    QTest::addRow(".sco string")          << 4 << "i 1 0 1 \"take.wav\" ; c" << 0
        << QStringList{"i => scoreStatement", "\"take.wav\" => quotation", "; c => singleLineComment"} << true << 0;
    QTest::addRow(".sco, score colours off") << 4 << sco << 1 << QStringList{"; note => singleLineComment"} << false << 0;
    QTest::addRow(".sco string, score colours off") << 4 << "i 1 0 1 \"take.wav\" ; c" << 0
        << QStringList{"; c => singleLineComment"} << false << 0;
    // A tag line beats the file's kind: from it on, a score file is coloured as orchestra, and the
    // rows below do the same with other sections.
    QTest::addRow(".sco: orchestra after its tag") << 4 << "i1 0 1\n<CsInstruments>\na1 oscili 1" << 2
        << QStringList{"a1 => arate", "oscili => opcode"} << true << 0;
    QTest::addRow(".orc: score after its tag") << 3 << "a1 oscili 1\n<CsScore>\ni 1 0 1 \"a.wav\"" << 2
        << QStringList{"i => scoreStatement", "\"a.wav\" => quotation"} << true << 0;
    QTest::addRow(".orc: options after their tag") << 3 << "<CsOptions>\n--nosound" << 1
        << QStringList{"--nosound => csOptions"} << true << 0;
    QTest::addRow(".orc: html after its tag") << 3 << "<html>\nvar x ; y" << 1
        << QStringList{"var => jsKeyword"} << true << 0;
    // An include file counts as orchestra, so "var" is no keyword and the ";" does start a
    // comment.
    QTest::addRow(".inc: no html by default") << 5 << "var x ; y" << 0
        << QStringList{"; y => singleLineComment"} << true << 0;
    // The same line that is fully coloured as an .orc file shows just its comment in mode 0, where
    // lines outside the sections belong to none.
    QTest::addRow(".csd: comments only outside sections") << 0 << orc << 7
        << QStringList{"; saw => singleLineComment"} << true << 0;
    // The default section is stronger than the mode: with 2 set, the text of a score file is
    // coloured as orchestra.
    QTest::addRow(".sco in the split view's orchestra editor") << 4 << "a1 oscili 1" << 0
        << QStringList{"a1 => arate", "oscili => opcode"} << true << 2;
    QTest::addRow("other kind: nothing") << -1 << orc << 7 << QStringList{} << true << 0;
    // clang-format on
}

void tst_Highlighter::filesWithoutSectionTags()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QStringList, spans);
    QFETCH(bool, scoreColouring);
    QFETCH(int, defaultSection);

    m_highlighter->setMode(mode);
    m_highlighter->scoreSyntaxHighlighting = scoreColouring;
    m_highlighter->defaultSection = defaultSection;
    load(text);
    const QString error = checkLine(line, spans);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// The lines of a file without section tags are coloured as the same lines inside the
// matching section of a csd, which keeps its colouring.
void tst_Highlighter::plainFileColouredAsItsCsdSection_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("scoreColouring");
    // clang-format off
    QTest::addRow(".orc")                  << "plain.orc" << 3 << "CsInstruments" << true;
    QTest::addRow(".udo")                  << "plain.udo" << 3 << "CsInstruments" << true;
    QTest::addRow(".inc")                  << "plain.inc" << 5 << "CsInstruments" << true;
    QTest::addRow(".sco")                  << "plain.sco" << 4 << "CsScore"       << true;
    QTest::addRow(".sco, no score colours") << "plain.sco" << 4 << "CsScore"      << false;
    // clang-format on
}

void tst_Highlighter::plainFileColouredAsItsCsdSection()
{
    QFETCH(QString, file);
    QFETCH(int, mode);
    QFETCH(QString, section);
    QFETCH(bool, scoreColouring);
    const QString text = fixtureText("plainfiles/" + file);
    // The final newline makes the count below equal to the number of lines, and it puts the
    // closing tag on a line of its own when the text is placed inside the csd.
    QVERIFY(text.endsWith('\n'));
    const int lines = int(text.count('\n'));

    m_highlighter->scoreSyntaxHighlighting = scoreColouring;
    m_highlighter->setMode(0);
    // Both values go into a single arg() call, so a "%1" that happened to stand in the file's text
    // would not be replaced in a second round.
    load(QStringLiteral("<CsoundSynthesizer>\n<%1>\n%2</%1>\n</CsoundSynthesizer>\n")
             .arg(section, text));
    // Copies the formats before the same document is given the bare text, which wipes them. The
    // file's first line is block 2 of the csd, after two tag lines, hence the offset.
    QList<QList<QTextCharFormat>> inCsd;
    for (int i = 0; i < lines; ++i)
        inCsd.append(blockCharFormats(m_document->findBlockByNumber(i + 2)));

    m_highlighter->setMode(mode);
    m_document->setPlainText(text);
    m_highlighter->rehighlight();
    bool coloured = false;
    for (int i = 0; i < lines; ++i) {
        const QTextBlock block = m_document->findBlockByNumber(i);
        const QList<QTextCharFormat> formats = blockCharFormats(block);
        for (int c = 0; c < formats.size(); ++c) {
            QVERIFY2(formats.at(c) == inCsd.at(i).at(c),
                     qPrintable(QStringLiteral("'%1' column %2: {%3}, in a csd {%4}")
                                    .arg(block.text())
                                    .arg(c)
                                    .arg(describe(formats.at(c)), describe(inCsd.at(i).at(c)))));
            // Remembers whether anything was coloured at all. Two texts without any colour would
            // agree as well, and the comparison alone would then pass for nothing.
            coloured = coloured || formats.at(c) != QTextCharFormat();
        }
    }
    QVERIFY(coloured);
}

// The code pad holds orchestra snippets and score events without section tags.
void tst_Highlighter::codePad_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("codePad");
    QTest::addColumn<bool>("scoreColouring");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("spans");
    // clang-format off
    QTest::addRow("instr") << 0 << true << true << "instr 1" << QStringList{"instr => inst", "1 => instName"};
    QTest::addRow("opcode") << 0 << true << true << "a1 oscili 0.5, 440 ; c"
        << QStringList{"a1 => arate", "oscili => opcode", "; c => singleLineComment"};
    QTest::addRow("string") << 0 << true << true << "prints \"hi\"" << QStringList{"prints => opcode", "\"hi\" => quotation"};
    QTest::addRow("; inside a string") << 0 << true << true << "prints \"a; b // c\" ; d"
        << QStringList{"prints => opcode", "\"a; b // c\" => quotation", "; d => singleLineComment"};
    QTest::addRow("score event, ; inside a string") << 0 << true << true << "i \"a;b\" 0 1 ; c"
        << QStringList{"i => scoreStatement", "\"a;b\" => quotation", "; c => singleLineComment"};
    QTest::addRow("if") << 0 << true << true << "if i1 > 0 then"
        << QStringList{"if => keyword", "i1 => irate", "> => operator", "then => keyword"};
    // The equals sign makes this an assignment, so i1 is a variable. "i1 0 1" a few rows below is
    // a score event, and only its "i" is coloured.
    QTest::addRow("i-variable") << 0 << true << true << "i1 = 5" << QStringList{"i1 => irate"};
    QTest::addRow("endin") << 0 << true << true << "endin" << QStringList{"endin => inst"};
    QTest::addRow("score event") << 0 << true << true << "i 1 0 1 \"a.wav\" ; c"
        << QStringList{"i => scoreStatement", "\"a.wav\" => quotation", "; c => singleLineComment"};
    QTest::addRow("score event, no blank") << 0 << true << true << "i1 0 1" << QStringList{"i => scoreStatement"};
    // A "+" in the start field still counts as a score event and is not taken for an expression.
    QTest::addRow("score event, carried start") << 0 << true << true << "i 1 + 1" << QStringList{"i => scoreStatement"};
    QTest::addRow("named instrument") << 0 << true << true << "i \"Bass\" 0 1"
        << QStringList{"i => scoreStatement", "\"Bass\" => quotation"};
    QTest::addRow("f statement") << 0 << true << true << "f 1 0 8 10 1" << QStringList{"f => scoreStatement"};
    // Turning the score colours off does not send the line back to the orchestra's rules: it is
    // still seen as a score event, with its comment as the one coloured part.
    QTest::addRow("score event, score colours off") << 0 << true << false << "i 1 0 1 \"a.wav\" ; c"
        << QStringList{"; c => singleLineComment"};
    // The same kind of line with the code pad switched off: outside the sections of a csd nothing
    // but the comment is coloured.
    QTest::addRow("a csd's untagged line") << 0 << false << true << "a1 oscili 0.5, 440 ; c"
        << QStringList{"; c => singleLineComment"};
    // The mode goes before the code pad setting, so in mode 1 the line follows Python's rules.
    QTest::addRow("Python mode") << 1 << true << true << "print(\"a\") # c"
        << QStringList{"print => keyword", "\"a\" => quotation", "# c => singleLineComment"};
    // clang-format on
}

void tst_Highlighter::codePad()
{
    QFETCH(int, mode);
    QFETCH(bool, codePad);
    QFETCH(bool, scoreColouring);
    QFETCH(QString, line);
    QFETCH(QStringList, spans);
    m_highlighter->setMode(mode);
    m_highlighter->setCodePad(codePad);
    m_highlighter->scoreSyntaxHighlighting = scoreColouring;
    load("instr 1\n" + line + "\nendin");
    const QString error = checkLine(1, spans);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// ---------------------------------------------------------------------------------------------
// Block data

void tst_Highlighter::sectionsOfACsd()
{
    load("<CsoundSynthesizer>\n<CsOptions>\n-odac\n</CsOptions>\n<CsInstruments>\nx\n"
         "</CsInstruments>\n<CsScore>\ni1\n</CsScore>\n<html>\nh\n</html>\n"
         "</CsoundSynthesizer>\nafter");
    // One number for each line: 0 outside, 1 options, 2 orchestra, 3 score, 4 html. A closing tag
    // still belongs to the section it closes, and "</CsoundSynthesizer>" returns to 0, so the line
    // after it is 0 too.
    const QList<int> expected = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0, 0};
    QCOMPARE(m_document->blockCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // The cast yields null both for a line without a record and for a record of another type,
        // so the check below covers the two cases.
        auto *data = dynamic_cast<TextBlockData *>(m_document->findBlockByNumber(i).userData());
        QVERIFY(data);
        QVERIFY2(data->section == expected.at(i), qPrintable(QString::number(i)));
    }

    // Editing a tag line re-sections the lines below it when they are next coloured.
    QTextCursor cursor(m_document->findBlockByNumber(7));
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.insertText("<CsInstruments>");
    m_highlighter->rehighlightBlock(m_document->findBlockByNumber(8));
    QCOMPARE(dynamic_cast<TextBlockData *>(m_document->findBlockByNumber(7).userData())->section,
             2);
    auto *line8 = dynamic_cast<TextBlockData *>(m_document->findBlockByNumber(8).userData());
    QVERIFY(line8);
    QCOMPARE(line8->section, 2);
}

void tst_Highlighter::parenthesesSortedByPosition_data()
{
    // Characters and positions run in parallel, sorted from left to right. In x("(") ; ( the
    // brackets stand at 1, 3, 5 and 9, so those inside strings and comments are recorded as well;
    // code that pairs them has to tell them apart itself.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<QList<int>>("positions");
    // clang-format off
    QTest::addRow("((a)") << "((a)" << "(()" << QList<int>{0, 1, 3};
    QTest::addRow(")(") << ")(" << ")(" << QList<int>{0, 1};
    QTest::addRow("in comment and string") << "x(\"(\") ; (" << "(()(" << QList<int>{1, 3, 5, 9};
    QTest::addRow("none") << "a1 oscili" << "" << QList<int>{};
    // clang-format on
}

void tst_Highlighter::parenthesesSortedByPosition()
{
    QFETCH(QString, line);
    QFETCH(QString, characters);
    QFETCH(QList<int>, positions);
    load("<CsInstruments>\n" + line);
    auto *data = dynamic_cast<TextBlockData *>(m_document->findBlockByNumber(1).userData());
    QVERIFY(data);
    const QList<ParenthesisInfo *> list = data->parentheses();
    QString gotCharacters;
    QList<int> gotPositions;
    for (const ParenthesisInfo *info : list) {
        gotCharacters += QLatin1Char(info->character);
        gotPositions << info->position;
    }
    QCOMPARE(gotCharacters, characters);
    QCOMPARE(gotPositions, positions);

    // Re-colouring replaces the list rather than adding to it.
    m_highlighter->rehighlight();
    // The record fetched before the re-colouring is read again here, so the highlighter has to
    // refill the same object. Attaching a new one would delete this one and leave the pointer
    // dangling.
    QCOMPARE(data->parentheses().size(), positions.size());
}

void tst_Highlighter::themeNoneGivesNoBlockDataAndNoColour()
{
    // Under "none" from the start, no line gets a record. Code that reads userData() therefore has
    // to expect null.
    load("<CsInstruments>\na1 oscili (1) ; c", "none");
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        QVERIFY(!block.userData());
        QVERIFY(block.layout()->formats().isEmpty());
    }

    // Switching to "none" later removes the colours; earlier records stay attached.
    m_highlighter->setTheme("light");
    // No load() in between: changing the theme is enough to colour the attached text and to create
    // the records.
    QVERIFY(m_document->findBlockByNumber(1).userData());
    QVERIFY(!m_document->findBlockByNumber(1).layout()->formats().isEmpty());
    m_highlighter->setTheme("none");
    QVERIFY(m_document->findBlockByNumber(1).userData());
    QVERIFY(m_document->findBlockByNumber(1).layout()->formats().isEmpty());
}

void tst_Highlighter::uncolouredModesStillRecordBlockData()
{
    // None of these modes colours anything, but the brackets are still recorded: "(1)" gives two
    // entries in each of them.
    for (int mode : {2, -1, 7}) {
        m_highlighter->setMode(mode);
        load("<CsInstruments>\na1 oscili (1) ; c");
        auto *data = dynamic_cast<TextBlockData *>(m_document->findBlockByNumber(1).userData());
        QVERIFY(data);
        QCOMPARE(data->parentheses().size(), 2);
        QVERIFY(m_document->findBlockByNumber(1).layout()->formats().isEmpty());
    }
}

// ---------------------------------------------------------------------------------------------
// Themes

void tst_Highlighter::unknownThemeFallsBackToClassic()
{
    // A second highlighter, set to the classic theme by its proper name, serves as the reference
    // for the fallback.
    Highlighter classic;
    classic.setTheme("classic");
    // Has to come before the call and match the message to the letter; the test also fails if the
    // message never appears. Theme names are case-sensitive, which is why "Dark" is unknown
    // although "dark" exists.
    QTest::ignoreMessage(QtDebugMsg, "Theme \"Dark\" not defined, using default");
    m_highlighter->setTheme("Dark");
    // The name reported is that of the theme in use, not the one asked for.
    QCOMPARE(m_highlighter->themeName(), QStringLiteral("classic"));
    for (const char *name : {"default", "opcode", "operator", "deprecated", "label", "csOptions",
                             "htmlTag", "garate"}) {
        QCOMPARE(describe(named(*m_highlighter, name)), describe(named(classic, name)));
    }
}

void tst_Highlighter::themeFormats_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // Colours that a theme derives are computed here from the same base and factor. For darker() a
    // factor of 150 divides the HSV value by 1.5, so the 143 of #8F8F7F comes to about 95;
    // lighter() multiplies it instead.
    const auto darker = [](const char *c, int f) { return QColor(c).darker(f).name(); };
    const auto lighter = [](const char *c, int f) { return QColor(c).lighter(f).name(); };
    // The options colour takes two steps from the header's base colour: first lighter by 150, then
    // saturated by 150. The order matters, as the second step works on the lightened colour.
    const auto options = [&lighter](const char *header) {
        return "fg=" + saturateColor(QColor(lighter(header, 150)), 150).name();
    };
    // Shared by two dark rows, deprecated and invalid, which differ only in the underline and the
    // strike-out.
    const QString darkDeprecated = saturateColor(QColor("#4FC3F7"), 50).name();
    // clang-format off
    QTest::addRow("classic default") << "classic" << "default" << "fg=#000000 bg=#fafafa";
    QTest::addRow("classic inst") << "classic" << "inst" << "fg=#800080 w=700";
    QTest::addRow("classic header") << "classic" << "header" << "fg=#a52a2a w=700";
    QTest::addRow("classic deprecated") << "classic" << "deprecated" << "fg=#0000ff w=700";
    QTest::addRow("classic ;;") << "classic" << "doubleSemicolonComment" << "fg=#008000 w=700 italic";
    QTest::addRow("classic krate") << "classic" << "krate" << "fg=#008b8b";
    QTest::addRow("classic fsig") << "classic" << "fsig" << "fg=#a0a0a4 w=700";
    QTest::addRow("classic quotation") << "classic" << "quotation" << "fg=#ff0000";
    QTest::addRow("classic label") << "classic" << "label" << "fg=#cd5c5c w=700";
    QTest::addRow("classic stringVar") << "classic" << "stringVar" << "fg=#808000 w=700";
    // The same as the classic default row, background included. themeCarryOver() relies on that
    // background when it changes from classic to dark.
    QTest::addRow("classic operator") << "classic" << "operator" << "fg=#000000 bg=#fafafa";
    QTest::addRow("classic csOptions") << "classic" << "csOptions" << options("brown");
    QTest::addRow("classic girate") << "classic" << "girate" << "fg=#008b8b italic";
    QTest::addRow("classic garate") << "classic" << "garate" << "fg=#008b8b w=700 italic";
    QTest::addRow("classic invalid") << "classic" << "invalid" << "fg=#0000ff strike";

    QTest::addRow("light default") << "light" << "default" << "fg=#030303 bg=#f9f9f9";
    QTest::addRow("light header") << "light" << "header" << "fg=#d64100 w=700";
    QTest::addRow("light deprecated") << "light" << "deprecated" << "fg=#880000 underline";
    QTest::addRow("light ;;") << "light" << "doubleSemicolonComment"
        << "fg=" + darker("#8F8F7F", 150) + " bg=#ffffa0 w=700";
    QTest::addRow("light label") << "light" << "label" << "fg=#cd5c5c w=700 underline";
    // The weight of 400 is set explicitly, so it appears in the description. It also lets this
    // theme undo the bold that the classic one gives to the same format.
    QTest::addRow("light stringVar") << "light" << "stringVar" << "fg=#808000 w=400";
    QTest::addRow("light gstringVar") << "light" << "gstringVar" << "fg=#808000 w=700 italic";
    QTest::addRow("light multiLine") << "light" << "multiLineComment" << "fg=#827717";
    QTest::addRow("light udo") << "light" << "udo" << "fg=" + darker("#303F9F", 150) + " w=700";
    QTest::addRow("light csdtag") << "light" << "csdtag" << "fg=#82387b";
    QTest::addRow("light operator") << "light" << "operator" << "fg=#82387b";
    QTest::addRow("light scoreStatement") << "light" << "scoreStatement" << "fg=#303f9f w=700";
    QTest::addRow("light garate") << "light" << "garate" << "fg=#b71c1c w=700 italic";
    QTest::addRow("light girate") << "light" << "girate" << "fg=#303f9f italic";
    QTest::addRow("light gfsig") << "light" << "gfsig" << "fg=#ad1457 w=700 italic";
    QTest::addRow("light htmlTagName") << "light" << "htmlTagName" << "fg=#b71c1c w=700";
    QTest::addRow("light htmlAttribute") << "light" << "htmlAttribute" << "fg=#303f9f";
    QTest::addRow("light jsKeyword") << "light" << "jsKeyword" << "fg=#10796c";
    QTest::addRow("light csOptions") << "light" << "csOptions" << options("#D64100");

    QTest::addRow("dark default") << "dark" << "default" << "fg=#fbfbfb bg=#161616";
    QTest::addRow("dark deprecated") << "dark" << "deprecated" << "fg=" + darkDeprecated + " underline=#880000";
    QTest::addRow("dark invalid") << "dark" << "invalid" << "fg=" + darkDeprecated + " strike";
    QTest::addRow("dark ;;") << "dark" << "doubleSemicolonComment"
        << "fg=" + lighter("#856CB0", 175) + " bg=" + lighter("#161616", 140) + " w=700";
    QTest::addRow("dark label") << "dark" << "label" << "fg=#b268ab w=700 underline";
    QTest::addRow("dark stringVar") << "dark" << "stringVar" << "fg=#91ff55 w=400";
    QTest::addRow("dark udo") << "dark" << "udo" << "fg=#4fc3f7 w=400";
    QTest::addRow("dark io") << "dark" << "io" << "fg=#ffd54f w=700";
    QTest::addRow("dark operator") << "dark" << "operator" << "fg=#d298fb";
    QTest::addRow("dark irate") << "dark" << "irate" << "fg=#ffffff";
    QTest::addRow("dark macro") << "dark" << "macroDefine" << "fg=#f06292 w=700";
    // This format sets a weight and no colour, so on a fresh highlighter the description has no
    // "fg" part.
    QTest::addRow("dark pfield") << "dark" << "pfield" << "w=700";
    // clang-format on
}

void tst_Highlighter::themeFormats()
{
    QFETCH(QString, theme);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // The highlighter is new for each row, so nothing left by an earlier theme can mix into the
    // description.
    m_highlighter->setTheme(theme);
    QCOMPARE(m_highlighter->themeName(), theme);
    QCOMPARE(describe(named(*m_highlighter, format)), expected);
}

void tst_Highlighter::themeCarryOver()
{
    // A theme sets only what its table gives; the rest stays from the theme before.
    m_highlighter->setTheme("classic");
    m_highlighter->setTheme("dark");
    // The two halves come from different themes: the foreground is dark's, while the background
    // was set by classic and dark has no value to replace it. The full look of a format can
    // therefore depend on the themes used before.
    QCOMPARE(describe(named(*m_highlighter, "operator")), QStringLiteral("fg=#d298fb bg=#fafafa"));

    Highlighter other;
    other.setTheme("classic");
    other.setTheme("light");
    // The weight of 700 is left over from classic; light replaces the colour and adds the
    // underline but gives no weight of its own for this format.
    QCOMPARE(describe(named(other, "deprecated")), QStringLiteral("fg=#880000 w=700 underline"));

    // Nor does "classic" take away the underline that "light" gave the labels.
    other.setTheme("classic");
    QCOMPARE(describe(named(other, "label")), QStringLiteral("fg=#cd5c5c w=700 underline"));
}

void tst_Highlighter::getFormatByName()
{
    // The answer for a name that getFormat() does not know: black on #fafafa, whatever theme is
    // set. It is also what "default" gives under the theme "none".
    const QString fresh = QStringLiteral("fg=#000000 bg=#fafafa");
    QCOMPARE(describe(m_highlighter->getFormat("default")), QString()); // no theme yet
    m_highlighter->setTheme("dark");
    // An empty name is treated like "default".
    QCOMPARE(describe(m_highlighter->getFormat("")), QStringLiteral("fg=#fbfbfb bg=#161616"));
    QCOMPARE(describe(m_highlighter->getFormat("default")),
             QStringLiteral("fg=#fbfbfb bg=#161616"));
    // The lookup is case-sensitive, so a capital letter makes the name unknown. "arate" on the
    // next line falls back as well, although the highlighter has a format of that kind.
    QCOMPARE(describe(m_highlighter->getFormat("Default")), fresh);
    QCOMPARE(describe(m_highlighter->getFormat("arate")), fresh);
    QCOMPARE(m_highlighter->getFormat("opcode"), named(*m_highlighter, "opcode"));
    QCOMPARE(m_highlighter->getFormat("pfield"), named(*m_highlighter, "pfield"));
    QCOMPARE(m_highlighter->getFormat("singleLineComment"),
             named(*m_highlighter, "singleLineComment"));
    m_highlighter->setTheme("none");
    QCOMPARE(describe(m_highlighter->getFormat("default")), fresh);
}

void tst_Highlighter::setThemeRecolours()
{
    load("<CsInstruments>\na1 oscili", "light");
    QVERIFY(checkLine(1, {"a1 => arate", "oscili => opcode"}).isEmpty());
    m_highlighter->setTheme("dark");
    // The expected formats are read from the highlighter when the check runs, so the same spans
    // serve both themes. The fixed colour at the end proves that the theme really changed.
    const QString error = checkLine(1, {"a1 => arate", "oscili => opcode"});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(named(*m_highlighter, "arate").foreground().color(), QColor("#F75C5C"));
}

void tst_Highlighter::saturateColorCases()
{
    // The values are chosen so that the sum can be followed. The HSV saturation of 200 times 150
    // percent is 300, which is capped at 255 and used as HSL saturation; at 50 percent it is 100.
    // The colour's own HSL saturation is about 164, so taking that as the start would give other
    // numbers. Hue and HSL lightness are kept.
    const QColor colour = QColor::fromHsv(120, 200, 180);
    QCOMPARE(colour.saturation(), 200);
    const QColor more = saturateColor(colour, 150);
    QCOMPARE(more.hslSaturation(), 255);
    QCOMPARE(more.hslHue(), 120);
    QCOMPARE(more.lightness(), colour.lightness());
    QCOMPARE(more.alpha(), 255);
    QCOMPARE(saturateColor(colour, 50).hslSaturation(), 100);
    // Transparency is not carried over: an alpha of 40 comes back as 255, even with a factor of
    // 100.
    QCOMPARE(saturateColor(QColor(10, 20, 30, 40), 100).alpha(), 255);
}

// ---------------------------------------------------------------------------------------------
// Word lists and patterns

void tst_Highlighter::wordListSizes()
{
    const Highlighter &h = *m_highlighter;
    // The sizes are compared exactly, so a word added, lost or entered twice shows up here; which
    // words they are is not checked. Whoever changes a list has to change its number too.
    QCOMPARE(h.csdTags.size(), 24);
    QCOMPARE(h.headerWords.size(), 9);
    QCOMPARE(h.instrumentWords.size(), 4);
    QCOMPARE(h.keywords.size(), 17);
    QCOMPARE(h.javascriptWords.size(), 74);
    QCOMPARE(h.ioOpcodes.size(), 23);
    QCOMPARE(h.deprecatedOpcodes.size(), 111);
    QCOMPARE(h.pythonKeywords.size(), 34);
    // Counts the characters of the pattern's source text, so any edit to the pattern needs a new
    // number, even one that matches the same options.
    QCOMPARE(h.csOptionsExpression.pattern().size(), 239);
    QVERIFY(h.csOptionsExpression.isValid());
    // From here on the defaults of a new highlighter are checked. init() has changed nothing but
    // the opcode list, so the other members still hold what the constructor gave them.
    QCOMPARE(h.colorVariables, true);
    QCOMPARE(h.mode, 0);
    QCOMPARE(h.scoreSyntaxHighlighting, true);
    QCOMPARE(h.defaultSection, 0);
    QVERIFY(h.theme.isNull());
    QVERIFY(h.opcodeNames.contains("oscili"));
    QVERIFY(m_highlighter->isOpcode("oscili"));
    QVERIFY(!m_highlighter->isOpcode("Oscili"));
    // A highlighter that was never given a list knows no opcode; the names are not shared between
    // objects.
    QVERIFY(!Highlighter().isOpcode("oscili"));
}

void tst_Highlighter::optionFlagPattern_data()
{
    // The second column is the exact text matched, empty for no match. Some options keep the sign
    // behind them and some do not: "--port=1234" gives "--port=", while "--ksmps=32" gives
    // "--ksmps".
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("match");
    // clang-format off
    QTest::addRow("--nchnls_i=") << "--nchnls_i=2" << "--nchnls";
    QTest::addRow("--ksmps=") << "--ksmps=32" << "--ksmps";
    QTest::addRow("--env:") << "--env:SSDIR=/x" << "--env";
    // This option matches only together with its equals sign; on its own it gives nothing, as
    // "--omacro" does without its colon.
    QTest::addRow("--sinesize alone") << "--sinesize" << "";
    QTest::addRow("--sinesize=") << "--sinesize=4096" << "--sinesize=";
    QTest::addRow("--port=") << "--port=1234" << "--port=";
    QTest::addRow("-+rtaudio=") << "-+rtaudio=jack" << "-+rtaudio=";
    QTest::addRow("-+rtmidi=") << "-+rtmidi=portmidi" << "-+rtmidi=";
    QTest::addRow("--nodisplays") << "--nodisplays" << "--nodisplays";
    QTest::addRow("--omacro:") << "--omacro:X=1" << "--omacro:";
    QTest::addRow("--omacro without :") << "--omacro" << "";
    QTest::addRow("--messagelevel=") << "--messagelevel=0" << "--messagelevel=";
    QTest::addRow("-odac") << "-odac" << "";
    QTest::addRow("--limiter") << "--limiter" << "";
    QTest::addRow("--udp-echo") << "--udp-echo" << "";
    QTest::addRow("--syntax-check-only") << "--syntax-check-only" << "";
    QTest::addRow("case-sensitive") << "--NOSOUND" << "";
    // clang-format on
}

void tst_Highlighter::optionFlagPattern()
{
    QFETCH(QString, flag);
    QFETCH(QString, match);
    // A failed match returns a null string, which compares equal to the empty text in the row, so
    // one comparison serves both outcomes.
    QCOMPARE(m_highlighter->csOptionsExpression.match(flag).captured(0), match);
}

void tst_Highlighter::scoreStatementPattern()
{
    const QRegularExpression &statement = m_highlighter->scoreStatementExpression;
    // A match does not prove that the line is a score statement: "instr 1" and "sr = 44100" match
    // through their first letters, i and s. The pattern is of use only once the line is known to
    // be score text.
    QCOMPARE(statement.match("instr 1").captured(1), QStringLiteral("i"));
    QCOMPARE(statement.match("sr = 44100").captured(1), QStringLiteral("s"));
    QCOMPARE(statement.match("  f 1 0 8 10 1").captured(1), QStringLiteral("f"));
    for (const char *line : {"a 0 1", "t 0 60", "S", "1 2", "; i 1"})
        QVERIFY2(!statement.match(line).hasMatch(), line);
}

void tst_Highlighter::findOpcode()
{
    // The numbers after the name bound the range searched. With 0 and -1, or without them, the
    // whole list is covered.
    QCOMPARE(m_highlighter->findOpcode("oscili", 0, -1), 1);
    QCOMPARE(m_highlighter->findOpcode("ftgen"), 0);
    QCOMPARE(m_highlighter->findOpcode("vco2"), 5);
    // A name that would sort between ftgen and oscili, followed by one that would sort behind the
    // last entry. The search has to end with -1 for a gap and for the end of the list alike.
    QCOMPARE(m_highlighter->findOpcode("nothere"), -1);
    QCOMPARE(m_highlighter->findOpcode("zzz"), -1);
    // ftgen is at index 0, outside the range from 1 to 5. On the next line the range starts behind
    // oscili, and its upper bound of 99 lies far beyond the six names; the answer is still -1.
    QCOMPARE(m_highlighter->findOpcode("ftgen", 1, 5), -1);
    QCOMPARE(m_highlighter->findOpcode("oscili", 3, 99), -1);
    QCOMPARE(Highlighter().findOpcode("oscili"), -1);
}

// ---------------------------------------------------------------------------------------------
// Python and HTML

void tst_Highlighter::pythonColouring_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("spans");
    // clang-format off
    QTest::addRow("import") << "import os" << QStringList{"import => keyword"};
    QTest::addRow("print string #") << "print(\"a#b\") # c"
        << QStringList{"print => keyword", "\"a => quotation", "#b\") # c => singleLineComment"};
    // Each string ends at its own closing quote. A match that ran on to the last quote of the line
    // would colour the plus sign between them as well.
    QTest::addRow("two double-quoted") << "x = \"ab\" + \"c\""
        << QStringList{"\"ab\" => quotation", "\"c\" => quotation"};
    QTest::addRow("two single-quoted") << "x = 'abc' + 'd'"
        << QStringList{"'abc' => quotation", "'d' => quotation"};
    QTest::addRow("string hides keyword") << "s = \"for x in y\""
        << QStringList{"\"for x in y\" => quotation"};
    // Keywords match as whole words: "printer" begins with "print" and stays plain.
    QTest::addRow("printer") << "printer = 1" << QStringList{};
    QTest::addRow("True not true") << "True true" << QStringList{"True => keyword"};
    QTest::addRow("def return None") << "def f(): return None"
        << QStringList{"def => keyword", "return => keyword", "None => keyword"};
    QTest::addRow("no Csound rules") << "a1 = oscili ; x" << QStringList{};
    // clang-format on
}

void tst_Highlighter::pythonColouring()
{
    QFETCH(QString, line);
    QFETCH(QStringList, spans);
    m_highlighter->setMode(1);
    // The orchestra tag above the line shows that a section tag does not bring in the Csound rules
    // in this mode.
    load("<CsInstruments>\n" + line);
    const QString error = checkLine(1, spans);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_Highlighter::htmlColouring_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QStringList>("spans");

    const QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n");
    // clang-format off
    QTest::addRow("doctype line") << page << 0 << QStringList{};
    QTest::addRow("html tag") << page << 1 << QStringList{"<html> => csdtag"};
    // The blank between the tag's name and the attribute is a span of its own: the third entry
    // splits into a single blank and htmlTag. The equals sign and the angle brackets share that
    // format.
    QTest::addRow("div with class") << page + "<div class=\"x\">" << 2
        << QStringList{"< => htmlTag", "div => htmlTagName", "  => htmlTag", "class => htmlAttribute",
                       "= => htmlTag", "\"x\" => quotation", "> => htmlTag"};
    QTest::addRow("closing tag") << page + "</p>" << 2
        << QStringList{"</ => htmlTag", "p => htmlTagName", "> => htmlTag"};
    QTest::addRow("script comment") << page + "<script>\nvar a = 1; // note" << 3
        << QStringList{"var => jsKeyword", "// note => singleLineComment"};
    QTest::addRow("line begins with //") << page + "// note" << 2 << QStringList{};
    // Together with the row above: "//" starts a comment only inside a script, so the same line is
    // plain text in the markup. Within the comment "var" is not coloured as a keyword.
    QTest::addRow("script line begins with //") << page + "<script>\n// var note" << 3
        << QStringList{"// var note => singleLineComment"};
    QTest::addRow("address") << page + "see http://x.org // y" << 2 << QStringList{};
    QTest::addRow("console.log") << page + "console.log(1)" << 2 << QStringList{"console.log => jsKeyword"};
    QTest::addRow("comment across lines 1") << page + "x <!-- a\nb --> c" << 2
        << QStringList{"<!-- a => multiLineComment"};
    QTest::addRow("comment across lines 2") << page + "x <!-- a\nb --> c" << 3
        << QStringList{"b --> => multiLineComment"};
    QTest::addRow("<!-- in a string") << page + "'<!--' x\ny" << 2 << QStringList{"'<!--' => quotation"};
    QTest::addRow("after <!-- in a string") << page + "'<!--' x\ny" << 3 << QStringList{};
    QTest::addRow("two comments") << page + "<!--a--> b <!--c-->" << 2
        << QStringList{"<!--a--> => multiLineComment", "<!--c--> => multiLineComment"};
    // Inside a continued comment quotes mean nothing, so 'x' gets the comment's format and not the
    // string's.
    QTest::addRow("continued comment with a string") << page + "<!-- a\n'x' -->" << 3
        << QStringList{"'x' --> => multiLineComment"};
    // In this mode the whole file is a page, so the text after "</html>" is still coloured as one.
    QTest::addRow("closing html stays html") << page + "</html>\nvar x" << 3
        << QStringList{"var => jsKeyword"};
    // clang-format on
}

void tst_Highlighter::htmlColouring()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QStringList, spans);
    m_highlighter->setMode(6);
    load(text);
    const QString error = checkLine(line, spans);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_Highlighter::csdHtmlSection_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("spans");
    // clang-format off
    QTest::addRow(";; is no comment in a page") << "var;;b <p>"
        << QStringList{"var => jsKeyword", "< => htmlTag", "p => htmlTagName", "> => htmlTag"};
    // Here the ";" merely separates statements: the second "var" and the tag behind it keep their
    // colours, which a Csound comment would have swallowed.
    QTest::addRow("; is no comment in a page") << "var a; var <b>"
        << QStringList{"var => jsKeyword", "var => jsKeyword", "< => htmlTag", "b => htmlTagName",
                       "> => htmlTag"};
    QTest::addRow("tag") << "<p id=\"a\">"
        << QStringList{"< => htmlTag", "p => htmlTagName", "  => htmlTag", "id => htmlAttribute",
                       "= => htmlTag", "\"a\" => quotation", "> => htmlTag"};
    // clang-format on
}

void tst_Highlighter::csdHtmlSection()
{
    QFETCH(QString, line);
    QFETCH(QStringList, spans);
    load("<CsoundSynthesizer>\n<html>\n" + line + "\n</html>\n</CsoundSynthesizer>");
    const QString error = checkLine(2, spans);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    auto *data = dynamic_cast<TextBlockData *>(m_document->findBlockByNumber(2).userData());
    QVERIFY(data);
    // Confirms that the line was really taken as part of the html section, so the colours above do
    // not come from some other rule.
    QCOMPARE(data->section, 4);
}

// Only what the page's language takes for a comment is coloured as one: "<!-- -->" in the
// markup, "//" and "/* */" in a script, "/* */" in a style sheet; never a Csound ";".
void tst_Highlighter::pageComments_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("line");
    QTest::addColumn<QStringList>("spans");
    // clang-format off
    QTest::addRow("script: // after code") << "<script>\nvar a = 1; // note" << 1
        << QStringList{"var => jsKeyword", "// note => singleLineComment"};
    QTest::addRow("script: commented line") << "<script>\n//function send() {}" << 1
        << QStringList{"//function send() {} => singleLineComment"};
    // In an orchestra this whole line would be a comment; in a script the keyword behind the ";"
    // is coloured.
    QTest::addRow("script: ; starts no comment") << "<script>\n;function send() {}" << 1
        << QStringList{"function => jsKeyword"};
    QTest::addRow("script: // in a string") << "<script>\nvar u = 'http://x.org'; // c" << 1
        << QStringList{"var => jsKeyword", "'http://x.org' => quotation", "// c => singleLineComment"};
    QTest::addRow("script: /* */ in a line") << "<script>\nvar a /* c */ = 1;" << 1
        << QStringList{"var => jsKeyword", "/* c */ => multiLineComment"};
    QTest::addRow("script: /* */ across lines") << "<script>\n/* a\nb */ var c" << 2
        << QStringList{"b */ => multiLineComment", "var => jsKeyword"};
    // A tag written inside a comment does not count as a tag, neither for its colours nor for
    // where the script begins.
    QTest::addRow("script: <script> in a comment") << "<script>\n/* <script> */ var c" << 1
        << QStringList{"/* <script> */ => multiLineComment", "var => jsKeyword"};
    // The end tag closes the script even in the middle of a "//" comment: the comment's format
    // stops before "</script>", and the second "//" is already markup text.
    QTest::addRow("script ends at its end tag") << "<script>var a; // c</script> // d" << 0
        << QStringList{"< => htmlTag", "script => htmlTagName", "> => htmlTag", "var => jsKeyword",
                       "// c => singleLineComment", "</ => htmlTag", "script => htmlTagName", "> => htmlTag"};
    QTest::addRow("after the script // is text") << "<script>\nx = 1;\n</script>\n// d" << 3
        << QStringList{};
    QTest::addRow("markup: // is text") << "<p>a // b</p>" << 0
        << QStringList{"< => htmlTag", "p => htmlTagName", "> => htmlTag", "</ => htmlTag",
                       "p => htmlTagName", "> => htmlTag"};
    // Tags between the comment marks get no tag colours; the whole run is one comment.
    QTest::addRow("markup: <!-- -->") << "<!--<p>x</p>-->" << 0
        << QStringList{"<!--<p>x</p>--> => multiLineComment"};
    QTest::addRow("markup: /* is text") << "<p>/* a */</p>" << 0
        << QStringList{"< => htmlTag", "p => htmlTagName", "> => htmlTag", "</ => htmlTag",
                       "p => htmlTagName", "> => htmlTag"};
    QTest::addRow("style: /* */, no ;") << "<style>\np { x: y; } /* c */" << 1
        << QStringList{"/* c */ => multiLineComment"};
    QTest::addRow("style: // is no comment") << "<style>\np { x: y } // d" << 1 << QStringList{};
    // clang-format on
}

void tst_Highlighter::pageComments()
{
    QFETCH(QString, body);
    QFETCH(int, line);
    QFETCH(QStringList, spans);
    load("<CsoundSynthesizer>\n<html>\n" + body + "\n</html>\n</CsoundSynthesizer>");
    // Lines in the rows count from the start of the body, which sits below two tag lines.
    const QString error = checkLine(line + 2, spans);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Whether a line lies in a script travels with the block state: an edit of a script's end tag
// re-colours the lines after it, and an unclosed script ends with the html section.
void tst_Highlighter::pagePartFollowsAnEdit()
{
    load("<CsoundSynthesizer>\n<html>\n<script>\nx = 1;\n</script>\n// d\n</html>\n"
         "<CsInstruments>\na1 oscili 1 ; c\n</CsInstruments>\n</CsoundSynthesizer>");
    QVERIFY(checkLine(5, {}).isEmpty());
    QCOMPARE(m_document->findBlockByNumber(3).userState(), int(Highlighter::ScriptOpen));
    QTextCursor cursor(m_document->findBlockByNumber(4));
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.insertText("y = 2;");
    QString error = checkLine(5, {"// d => singleLineComment"});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The closing html tag resets the state although the script was never closed, so the orchestra
    // line further down keeps its Csound colours.
    QCOMPARE(m_document->findBlockByNumber(6).userState(), int(Highlighter::NoBlockOpen));
    error = checkLine(8, {"a1 => arate", "oscili => opcode", "; c => singleLineComment"});
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_Highlighter::rehighlightInSlices()
{
    // A user-defined opcode used all over a large text, named after the text was coloured.
    // As in an editor: a plain-text layout, which lays out only the lines that changed.
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document.get()));
    const QString line = QStringLiteral("instr 1\naOut Twice aIn\nendin\n/* a\ncomment */\n");
    // The five lines repeated 4000 times make 20000, far more than one slice. The last use of the
    // opcode therefore lies well beyond what the first turn reaches.
    load(QStringLiteral("<CsInstruments>\n") + line.repeated(4000)
         + QStringLiteral("</CsInstruments>\n"));
    // Takes a copy of the format ranges of every line, so that two moments of the colouring can be
    // compared as a whole.
    const auto formatsOf = [this] {
        QList<QList<QTextLayout::FormatRange>> all;
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
            all.append(block.layout()->formats());
        return all;
    };
    const auto before = formatsOf();
    m_highlighter->setUDOs({QStringLiteral("Twice")});
    m_highlighter->rehighlightInSlices();
    QVERIFY(m_highlighter->isRehighlighting());
    QCOMPARE(formatsOf(), before); // nothing on the caller's turn
    // Never the whole text at once: the first turn leaves the last use of the opcode as it was.
    const QTextBlock lastUse = m_document
                                   ->find(QStringLiteral("Twice"), m_document->characterCount() - 1,
                                          QTextDocument::FindBackward)
                                   .block();
    QVERIFY(lastUse.isValid());
    QCoreApplication::processEvents();
    QVERIFY(m_highlighter->isRehighlighting());
    QCOMPARE(lastUse.layout()->formats(), before.at(lastUse.blockNumber()));
    // Further slices run on later turns of the event loop, so the loop goes on until the
    // highlighter reports that it is done.
    while (m_highlighter->isRehighlighting())
        QCoreApplication::processEvents();
    const auto sliced = formatsOf();
    // Guards against an empty success: the sliced and the whole colouring would also agree if the
    // new name had changed nothing.
    QVERIFY(lastUse.layout()->formats() != before.at(lastUse.blockNumber()));
    m_highlighter->rehighlight();
    QCOMPARE(sliced, formatsOf()); // as a whole re-colouring leaves it
}

void tst_Highlighter::heldTextColouredInSlices()
{
    // A large text read in while the highlighter is held: shown uncoloured, then coloured in
    // slices exactly as a whole colouring colours it, comments across lines included.
    m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document.get()));
    // Attaches the empty document and lets its first colouring pass, so that what follows tests
    // only the held insertion.
    load(QString());
    const QString piece = QStringLiteral("instr 1\naOut oscili 1, 440 ; tone\n/* a\ncomment\n"
                                         "still */ kx = 1\n{{ a\nstring }}\nendin\n");
    // The piece has eight lines and is repeated slicedFromLines / 4 times, which gives about twice
    // slicedFromLines lines. The text so stays long enough for slices when that constant changes.
    const QString text = QStringLiteral("<CsoundSynthesizer>\n<CsInstruments>\n")
                         + piece.repeated(Highlighter::slicedFromLines / 4)
                         + QStringLiteral("</CsInstruments>\n</CsoundSynthesizer>\n");
    // Being held covers just the insertion. Releasing the highlighter does not colour the text by
    // itself, as the check for empty formats shows; recolour() has to be called for that.
    m_highlighter->setHeld(true);
    QTextCursor(m_document.get()).insertText(text);
    m_highlighter->setHeld(false);
    const auto formatsOf = [this] {
        QList<QList<QTextLayout::FormatRange>> all;
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
            all.append(block.layout()->formats());
        return all;
    };
    // Collects the end state of each line, which says whether a comment or a brace string is open
    // there.
    const auto statesOf = [this] {
        QList<int> all;
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
            all.append(block.userState());
        return all;
    };
    const auto uncoloured = formatsOf();
    QVERIFY(
        std::all_of(uncoloured.cbegin(), uncoloured.cend(),
                    [](const QList<QTextLayout::FormatRange> &line) { return line.isEmpty(); }));
    m_highlighter->recolour();
    QVERIFY(m_highlighter->isRehighlighting());
    // The first slice colours the first lines only, not the whole text through its lines'
    // changed states.
    QCoreApplication::processEvents();
    QVERIFY(m_highlighter->isRehighlighting());
    QVERIFY(!m_document->begin().layout()->formats().isEmpty());
    // The text ends with a newline, so the last block is empty and would show no colours in any
    // case. The one before it holds the closing tag, which does get a format in the end.
    QVERIFY(m_document->lastBlock().previous().layout()->formats().isEmpty());
    while (m_highlighter->isRehighlighting())
        QCoreApplication::processEvents();
    const auto sliced = formatsOf();
    const auto slicedStates = statesOf();
    m_highlighter->rehighlight();
    QCOMPARE(sliced, formatsOf());
    // Equal colours are not enough. A state left wrong by the slices would stay unseen until a
    // later edit, when the lines below are coloured from it.
    QCOMPARE(slicedStates, statesOf());
    // Shows that comments and brace strings really stayed open across lines in this text, so the
    // agreement above also covers what one line hands to the next.
    QVERIFY(slicedStates.contains(Highlighter::CommentOpen));
    QVERIFY(slicedStates.contains(Highlighter::DoubleBraceStringOpen));
}

QTEST_MAIN(tst_Highlighter)
#include "tst_highlighter.moc"
