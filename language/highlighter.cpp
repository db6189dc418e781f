#include "highlighter.h"
#include "language/csoundline.h"
#include "language/languagelogging.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QDebug>
#include <QElapsedTimer>
#include <QFont>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// TextBlockData

TextBlockData::TextBlockData() = default;

TextBlockData::~TextBlockData()
{
    qDeleteAll(parenthesisList);
}

QList<ParenthesisInfo *> TextBlockData::parentheses() const
{
    return parenthesisList;
}

void TextBlockData::insert(ParenthesisInfo *info)
{
    int i = 0;
    while (i < parenthesisList.size() && parenthesisList.at(i)->position < info->position)
        ++i;
    parenthesisList.insert(i, info);
}

void TextBlockData::clearParentheses()
{
    qDeleteAll(parenthesisList);
    parenthesisList.clear();
}

// ---------------------------------------------------------------------------------------------
// Shared patterns: compiled once for the program and only read afterwards.

namespace {

const QRegularExpression &sectionTagExpression()
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*<\\/?(CsInstruments|CsOptions|CsoundSynthesizer|CsScore|CsFileB|CsLicense|html).*>"));
    return re;
}

const QRegularExpression &wordExpression()
{
    static const QRegularExpression re(QStringLiteral("\\b[\\w:]+\\b"));
    return re;
}

const QRegularExpression &pfieldExpression()
{
    static const QRegularExpression re(QStringLiteral("\\bp[\\d]+\\b"));
    return re;
}

const QRegularExpression &macroDefineExpression()
{
    static const QRegularExpression re(QStringLiteral("^\\s*#define\\s+[_\\w\\ \\t]*#.*#"));
    return re;
}

const QRegularExpression &definitionExpression()
{
    static const QRegularExpression re(QStringLiteral("^\\s*\\b(instr|opcode)\\s+(\\w+)\\b"));
    return re;
}

const QRegularExpression &operatorExpression()
{
    static const QRegularExpression re(QStringLiteral("&&|==|\\|\\||<|>|<=|>=|!=|\\\\"));
    return re;
}

const QRegularExpression &labelExpression()
{
    static const QRegularExpression re(QStringLiteral("^\\s*([a-zA-Z]\\w*):\\s*$"));
    return re;
}

const QRegularExpression &doubleQuotedExpression()
{
    static const QRegularExpression re(QStringLiteral("\"[^\"]*\""));
    return re;
}

const QRegularExpression &singleQuotedExpression()
{
    static const QRegularExpression re(QStringLiteral("'[^'']*'"));
    return re;
}

const QRegularExpression &pythonCommentExpression()
{
    static const QRegularExpression re(QStringLiteral("#.*"));
    return re;
}

const QRegularExpression &htmlTagExpression()
{
    static const QRegularExpression re(QStringLiteral("<[^>]+>"));
    return re;
}

const QRegularExpression &htmlTagNameExpression()
{
    static const QRegularExpression re(QStringLiteral("<\\s*/?\\s*([a-zA-Z][a-zA-Z0-9-]*)"));
    return re;
}

const QRegularExpression &htmlAttributeExpression()
{
    static const QRegularExpression re(QStringLiteral("\\s([a-zA-Z_:][a-zA-Z0-9_:.-]*)="));
    return re;
}

// A score event of the code pad: an "i" statement with its instrument (a number or a quoted
// name) or an "f" statement with its table number, then at least one more field.
const QRegularExpression &scoreEventExpression()
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:i\\s*(?:\"[^\"]*\"|-?[0-9.]*[0-9])|f\\s*[0-9.]*[0-9])"
                       "\\s+(?:-?[0-9.]*[0-9]|[+.^])(?=\\s|;|$)"));
    return re;
}

// The first tag `name` ("<script", "</script", ...) at or after `from`, in any case, that is
// not the start of a longer name; -1 when there is none.
int findTag(const QString &text, QLatin1String name, int from)
{
    for (qsizetype at = text.indexOf(name, from, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(name, at + 1, Qt::CaseInsensitive)) {
        const qsizetype after = at + name.size();
        if (after == text.size() || text.at(after).isSpace() || text.at(after) == QLatin1Char('>')
            || text.at(after) == QLatin1Char('/'))
            return int(at);
    }
    return -1;
}

// One whole-word expression per entry of a fixed word list. The lists are compiled into the
// program and equal in every highlighter, so the expressions are built once.
QList<QRegularExpression> wordListExpressions(const QList<QString> &words)
{
    QList<QRegularExpression> expressions;
    expressions.reserve(words.size());
    for (const QString &word : words)
        expressions.append(
            QRegularExpression(QStringLiteral("\\b") + word + QStringLiteral("\\b")));
    return expressions;
}

int sectionFromTag(const QString &tag)
{
    if (tag == QLatin1String("CsInstruments"))
        return CsdSection::Instruments;
    if (tag == QLatin1String("CsScore"))
        return CsdSection::Score;
    if (tag == QLatin1String("CsOptions"))
        return CsdSection::Options;
    if (tag == QLatin1String("html"))
        return CsdSection::Html;
    return CsdSection::Other;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pages

namespace {

// Each part of a page that goes on past a line's end, and the block state that carries it to
// the next line; a line that ends in the markup carries no state.
constexpr std::pair<PagePart, int> pageStates[] = {
    {PagePart::MarkupComment, Highlighter::HtmlCommentOpen},
    {PagePart::Script, Highlighter::ScriptOpen},
    {PagePart::ScriptComment, Highlighter::ScriptCommentOpen},
    {PagePart::Style, Highlighter::StyleOpen},
    {PagePart::StyleComment, Highlighter::StyleCommentOpen},
};

PagePart pagePartOfState(int state)
{
    for (const auto &[part, open] : pageStates) {
        if (open == state)
            return part;
    }
    return PagePart::Markup;
}

int stateOfPagePart(PagePart part)
{
    for (const auto &[known, open] : pageStates) {
        if (known == part)
            return open;
    }
    return Highlighter::NoBlockOpen;
}

} // namespace

int sectionOfTagLine(const QString &line)
{
    const QRegularExpressionMatch tag = sectionTagExpression().match(line);
    return tag.hasMatch() ? sectionFromTag(tag.captured(1)) : -1;
}

namespace {

// The first of the positions that is not -1; -1 when all are.
int earliestOf(std::initializer_list<int> positions)
{
    int first = -1;
    for (const int at : positions) {
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    return first;
}

// One line of an html page read from the part it begins in. The markup knows "<!--"
// comments, a script "//" and "/*" comments, a style sheet "/*" comments; the end tag of a
// script or style element ends it, a comment in it too. Each step reads from `at` up to
// where the part changes, or past the line's end.
class PageLineReader
{
public:
    PageLineReader(const QString &text, PagePart part,
                   const std::function<void(int, int, bool)> &comment)
        : m_text(text)
        , m_len(int(text.size()))
        , m_part(part)
        , m_comment(comment)
    {
        // No comment begins inside a quoted string (an attribute's value, a script's text).
        for (const QRegularExpression *expression :
             {&doubleQuotedExpression(), &singleQuotedExpression()}) {
            QRegularExpressionMatchIterator it = expression->globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                m_strings.emplace_back(int(match.capturedStart()), int(match.capturedEnd()));
            }
        }
    }

    PagePart read()
    {
        while (m_at <= m_len) {
            switch (m_part) {
            case PagePart::Markup:
                readMarkup();
                break;
            case PagePart::MarkupComment:
                readMarkupComment();
                break;
            case PagePart::Script:
            case PagePart::Style:
                readElement(m_part == PagePart::Script);
                break;
            case PagePart::ScriptComment:
            case PagePart::StyleComment:
                readElementComment(m_part == PagePart::ScriptComment);
                break;
            }
        }
        return m_part;
    }

private:
    bool insideString(int position) const
    {
        return std::any_of(m_strings.cbegin(), m_strings.cend(),
                           [position](const std::pair<int, int> &range) {
                               return position >= range.first && position < range.second;
                           });
    }

    // The first `marker` at or after `from` outside the line's strings; -1 when none.
    int findOutsideStrings(QLatin1String marker, int from) const
    {
        int at = int(m_text.indexOf(marker, from));
        while (at >= 0 && insideString(at))
            at = int(m_text.indexOf(marker, at + 1));
        return at;
    }

    void report(int start, int length, bool lineComment) const
    {
        if (m_comment)
            m_comment(start, length, lineComment);
    }

    static QLatin1String endTag(bool script)
    {
        return script ? QLatin1String("</script") : QLatin1String("</style");
    }

    void readMarkup()
    {
        const int markupComment = findOutsideStrings(QLatin1String("<!--"), m_at);
        const int script = findTag(m_text, QLatin1String("<script"), m_at);
        const int style = findTag(m_text, QLatin1String("<style"), m_at);
        const int next = earliestOf({markupComment, script, style});
        if (next < 0) {
            m_at = m_len + 1;
        } else if (next == markupComment) {
            m_part = PagePart::MarkupComment;
            m_commentStart = markupComment;
            m_at = markupComment + 4;
        } else {
            // The element's content begins after its start tag.
            m_part = next == script ? PagePart::Script : PagePart::Style;
            const int tagEnd = int(m_text.indexOf(QLatin1Char('>'), next));
            m_at = tagEnd < 0 ? m_len + 1 : tagEnd + 1;
        }
    }

    void readMarkupComment()
    {
        const int end = int(m_text.indexOf(QLatin1String("-->"), m_at));
        const int commentEnd = end < 0 ? m_len : end + 3;
        report(m_commentStart, commentEnd - m_commentStart, false);
        if (end < 0) {
            m_at = m_len + 1;
        } else {
            m_part = PagePart::Markup;
            m_at = commentEnd;
        }
    }

    void readElement(bool script)
    {
        const int close = findTag(m_text, endTag(script), m_at);
        const int line = script ? findOutsideStrings(QLatin1String("//"), m_at) : -1;
        const int block = findOutsideStrings(QLatin1String("/*"), m_at);
        const int next = earliestOf({close, line, block});
        if (next < 0) {
            m_at = m_len + 1;
        } else if (next == close) {
            m_part = PagePart::Markup;
            m_at = close;
        } else if (next == line) {
            // To the end of the line, or of the element.
            report(line, (close < 0 ? m_len : close) - line, true);
            m_at = close < 0 ? m_len + 1 : close;
        } else {
            m_part = script ? PagePart::ScriptComment : PagePart::StyleComment;
            m_commentStart = block;
            m_at = block + 2;
        }
    }

    void readElementComment(bool script)
    {
        const int close = findTag(m_text, endTag(script), m_at);
        const int end = int(m_text.indexOf(QLatin1String("*/"), m_at));
        if (close >= 0 && (end < 0 || close < end)) {
            report(m_commentStart, close - m_commentStart, false);
            m_part = PagePart::Markup;
            m_at = close;
        } else if (end >= 0) {
            report(m_commentStart, end + 2 - m_commentStart, false);
            m_part = script ? PagePart::Script : PagePart::Style;
            m_at = end + 2;
        } else {
            report(m_commentStart, m_len - m_commentStart, false);
            m_at = m_len + 1;
        }
    }

    const QString &m_text;
    const int m_len;
    PagePart m_part;
    const std::function<void(int, int, bool)> &m_comment;
    std::vector<std::pair<int, int>> m_strings; // the line's quoted strings: [start, end)
    int m_at = 0;
    int m_commentStart = 0; // of a comment open at the start of the line: its start
};

} // namespace

PagePart readPageLine(const QString &text, PagePart part,
                      const std::function<void(int, int, bool)> &comment)
{
    return PageLineReader(text, part, comment).read();
}

// ---------------------------------------------------------------------------------------------
// Construction and setters

Highlighter::Highlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent)
{
    // clang-format off
    csdTags = {
        "<CsoundSynthesizer>", "</CsoundSynthesizer>", "<CsInstruments>", "</CsInstruments>",
        "<CsOptions>", "</CsOptions>", "<CsScore>", "</CsScore>", "<CsVersion>", "</CsVersion>",
        "<MacOptions>", "</MacOptions>", "<MacGUI>", "</MacGUI>", "<csLADSPA>", "</csLADSPA>",
        "<Cabbage>", "</Cabbage>", "<CsHtml5>", "</CsHtml5>", "<CsFileB>", "</CsFileB>",
        "<CsLicense>", "</CsLicense>"};
    instrumentWords = {"instr", "endin", "opcode", "endop"};
    headerWords = {"sr", "kr", "ksmps", "nchnls", "nchnls_i", "0dbfs", "A4", "zakinit", "massign"};
    keywords = {"init", "if", "then", "else", "endif", "elseif", "while", "goto", "igoto",
                "kgoto", "do", "od", "int", "turnoff", "xin", "xout", "passign"};
    ioOpcodes = {"in", "ins", "inch", "out", "outs", "outch", "outvalue", "invalue", "chnget",
                 "chngetk", "chnset", "chn_k", "chn_a", "chn_S", "zaw", "zar", "zkw", "zkr",
                 "zawm", "OSCsend", "OSClisten", "OSCraw", "OSCinit"};
    deprecatedOpcodes = {
        "abetarand", "abexprnd", "acauchy", "aexprand", "agauss", "agogobel", "alinrand",
        "apcauchy", "apoisson", "apow", "array", "atrirand", "aunirand", "aweibull", "bformdec",
        "bformenc", "clock", "fin", "hrtfer", "ibetarand", "ibexprnd", "icauchy", "ictrl14",
        "ictrl21", "ictrl7", "iexprand", "igauss", "ilinrand", "imidic14", "imidic21", "imidic7",
        "instimek", "instimes", "ioff", "ion", "iondur2", "iondur", "ioutat", "ioutc14", "ioutc",
        "ioutpat", "ioutpb", "ioutpc", "ipcauchy", "ipoisson", "ipow", "is16b14", "is32b14",
        "islider16", "islider32", "islider64", "islider8", "itablecopy", "itablegpw",
        "itablemix", "itablew", "itrirand", "iunirand", "iweibull", "kbetarand", "kbexprnd",
        "kcauchy", "kdump2", "kdump3", "kdump4", "kdump", "kexprand", "kfilter2", "kgauss",
        "klinrand", "kon", "koutat", "koutc14", "koutc", "koutpat", "koutpb", "koutpc",
        "kpcauchy", "kpoisson", "kpow", "kread2", "kread3", "kread4", "kread", "ktableseg",
        "ktrirand", "kunirand", "kweibull", "peakk", "pop", "pop_f", "ptable", "ptablei",
        "ptable3", "ptablew", "push", "push_f", "sc_lag", "sc_lagud", "sc_phasor", "sc_trig",
        "sndload", "soundout", "soundouts", "stack", "tb", "tableiw", "xscanmap", "xscansmap",
        "xscans", "xscanu"};
    csOptionsExpression = QRegularExpression(QStringLiteral(
        "-(-(env|nodisplays|nosound|control-rate|messagelevel=|dither|sched|omacro:|smacro:|"
        "verbose|sample-accurate|realtime|nchnls|nchnls_i|sinesize=|daemon|port=|use-system-sr|"
        "ksmps|midi-key-cps=|midi-velocity=)|\\+(rtaudio=|rtmidi=|jack_client=))"));
    pythonKeywords = {"and", "or", "not", "is", "global", "with", "from", "import", "as", "if",
                      "else", "elif", "print", "class", "del", "exec", "for", "in", "while",
                      "continue", "pass", "break", "def", "return", "lambda", "yield", "assert",
                      "try", "except", "finally", "raise", "True", "False", "None"};
    javascriptWords = {
        "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete",
        "do", "else", "enum", "export", "extends", "false", "finally", "for", "function", "if",
        "import", "in", "instanceof", "let", "new", "null", "return", "super", "switch", "this",
        "throw", "true", "try", "typeof", "var", "void", "while", "with", "yield", "await",
        "async", "of", "Array", "Date", "eval", "hasOwnProperty", "Infinity", "isFinite",
        "isNaN", "isPrototypeOf", "length", "Math", "NaN", "name", "Number", "Object",
        "prototype", "String", "toString", "undefined", "valueOf", "console", "console.log",
        "console.warn", "console.error", "window", "document", "alert", "parseInt",
        "parseFloat", "setTimeout", "setInterval", "Promise", "RegExp", "Error"};
    // clang-format on
    scoreStatementExpression = QRegularExpression(QStringLiteral("^\\s*(i|f|e|d|s)"));
}

Highlighter::~Highlighter() = default;

void Highlighter::rehighlightInSlices()
{
    if (!m_sliceTimer) {
        m_sliceTimer = new QTimer(this);
        m_sliceTimer->setSingleShot(true);
        m_sliceTimer->setInterval(0);
        connect(m_sliceTimer, &QTimer::timeout, this, &Highlighter::rehighlightSlice);
    }
    QTextDocument *doc = document();
    m_sliceCursor = doc ? QTextCursor(doc) : QTextCursor();
    m_sliceTimer->start();
}

bool Highlighter::isRehighlighting() const
{
    return m_sliceTimer && m_sliceTimer->isActive();
}

void Highlighter::recolour()
{
    QTextDocument *doc = document();
    if (doc && doc->blockCount() >= slicedFromLines) {
        rehighlightInSlices();
        return;
    }
    if (m_sliceTimer)
        m_sliceTimer->stop(); // a pass in slices under way is overtaken
    m_sliceCursor = QTextCursor();
    rehighlight();
}

void Highlighter::rehighlightSlice()
{
    QTextDocument *doc = document();
    // A document attached since the pass began is coloured whole by the base class.
    if (!doc || m_sliceCursor.isNull() || m_sliceCursor.document() != doc)
        return;
    m_sliceClock.start();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    do {
        QTextBlock block = m_sliceCursor.block();
        m_sliceFirst = block.blockNumber();
        m_laidOutFirst = block.layout()->lineCount() > 0 ? m_sliceFirst : -1;
        m_laidOutLast = m_laidOutFirst;
        // The base class lays out the line it starts with: done here, where a change of the
        // text's height (a long line wrapped) still reaches the editor.
        layout->blockBoundingRect(block);
        // Coloured, the line's state differs from this one, so the base class goes on to the
        // next line, and so on until the slice's time is up (colourBlockInSlice()): many lines
        // a call, and only the first laid out.
        block.setUserState(SlicePending);
        m_inSlice = true;
        {
            // The editor would repaint its whole view for the lines of the call; only lines it
            // has laid out can be in view, and those are repainted below.
            const QSignalBlocker quiet(layout);
            rehighlightBlock(block);
        }
        m_inSlice = false;
        if (m_laidOutFirst >= 0) {
            const QTextBlock first = doc->findBlockByNumber(m_laidOutFirst);
            const QTextBlock last = doc->findBlockByNumber(m_laidOutLast);
            doc->markContentsDirty(first.position(),
                                   last.position() + last.length() - first.position());
        }
    } while (!m_sliceCursor.isNull() && m_sliceClock.nsecsElapsed() < sliceNs);
    if (!m_sliceCursor.isNull())
        m_sliceTimer->start();
}

void Highlighter::colourBlockInSlice(const QString &text)
{
    QTextBlock block = currentBlock();
    const int number = block.blockNumber();
    if (block.layout()->lineCount() > 0 && number != m_sliceFirst) {
        m_laidOutFirst = m_laidOutFirst < 0 ? number : std::min(m_laidOutFirst, number);
        m_laidOutLast = std::max(m_laidOutLast, number);
    }
    const bool timeUp = m_sliceClock.nsecsElapsed() >= sliceNs;
    if (timeUp && number != m_sliceFirst) {
        // Left as it is, formats and state, which ends the base class's run: the next slice
        // starts here.
        const QList<QTextLayout::FormatRange> formats = block.layout()->formats();
        for (const QTextLayout::FormatRange &range : formats)
            setFormat(range.start, range.length, range.format);
        return;
    }
    QTextBlock next = block.next();
    if (next.isValid())
        m_sliceCursor.setPosition(next.position());
    else
        m_sliceCursor = QTextCursor(); // the pass is done
    colourBlock(text);
    if (currentBlockState() == SlicePending)
        setCurrentBlockState(NoBlockOpen); // a kind that keeps no state
    if (next.isValid() && !timeUp)
        next.setUserState(SlicePending);
}

void Highlighter::setOpcodeNameList(QList<QString> list)
{
    opcodeNameList = std::move(list);
    opcodeNames = QSet<QString>(opcodeNameList.cbegin(), opcodeNameList.cend());
}

void Highlighter::setMode(int mode)
{
    this->mode = mode;
}

void Highlighter::setCodePad(bool codePad)
{
    m_codePad = codePad;
}

int Highlighter::sectionOfMode() const
{
    switch (mode) {
    case 0: // .csd; the code pad holds orchestra code without tags
        return m_codePad ? CsdSection::Instruments : CsdSection::Other;
    case 3: // .orc, .udo
    case 5: // .inc
        return CsdSection::Instruments;
    case 4: // .sco
        return CsdSection::Score;
    default:
        // A csd's lines lie in the sections its tags open. Never the html section: the HTML
        // colouring hands every line outside it back to the Csound colouring.
        return CsdSection::Other;
    }
}

void Highlighter::setColorVariables(bool color)
{
    colorVariables = color;
}

void Highlighter::setUDOs(QList<QString> udos)
{
    udoNames = std::move(udos);
}

bool Highlighter::isOpcode(QString name)
{
    return opcodeNames.contains(name);
}

int Highlighter::findOpcode(QString opcodeName, int start, int end)
{
    if (opcodeNameList.isEmpty())
        return -1;
    if (end == -1)
        end = int(opcodeNameList.size()) - 1;
    if (start < 0 || end >= opcodeNameList.size() || start > end)
        return -1; // a range outside the list finds nothing
    while (true) {
        const int middle = start + (end - start) / 2;
        const QString &entry = opcodeNameList.at(middle);
        if (entry == opcodeName)
            return middle;
        if (start == end)
            return -1;
        if (opcodeName < entry)
            end = middle;
        else
            start = middle + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void Highlighter::highlightBlock(const QString &text)
{
    if (m_held) {
        // Left for the pass in slices. Marked as closing nothing, so that colouring a line
        // there goes on to the next only when its state carries over (an open comment): with
        // no state, colouring the first line would run through the whole text at once.
        setCurrentBlockState(NoBlockOpen);
        return;
    }
    if (m_inSlice)
        colourBlockInSlice(text);
    else
        colourBlock(text);
}

void Highlighter::colourBlock(const QString &text)
{
    if (theme == QLatin1String("none"))
        return;
    // A line of many thousand characters (generated data, a table pasted as one line) stays
    // uncoloured: colouring it would cost seconds, again after every edit of it.
    if (text.size() > maxColouredLineLength) {
        setCurrentBlockState(previousBlockState());
        return;
    }

    auto *data = dynamic_cast<TextBlockData *>(currentBlockUserData());
    if (data)
        data->clearParentheses();
    else
        data = new TextBlockData;

    for (int i = text.indexOf(QLatin1Char('(')); i >= 0; i = text.indexOf(QLatin1Char('('), i + 1))
        data->insert(new ParenthesisInfo{'(', i});
    for (int i = text.indexOf(QLatin1Char(')')); i >= 0; i = text.indexOf(QLatin1Char(')'), i + 1))
        data->insert(new ParenthesisInfo{')', i});
    setCurrentBlockUserData(data);

    // The section travels through the block data: the nearest earlier line that has a record
    // gives its section; a tag line on this line sets its own later.
    for (QTextBlock block = currentBlock().previous(); block.isValid(); block = block.previous()) {
        if (auto *previous = dynamic_cast<TextBlockData *>(block.userData())) {
            data->section = previous->section;
            break;
        }
    }

    switch (mode) {
    case 0:
    case 3:
    case 4:
    case 5:
        highlightCsoundBlock(text);
        break;
    case 1:
        highlightPythonBlock(text);
        break;
    case 6:
        highlightHtmlBlock(text);
        break;
    default:
        break;
    }
}

bool Highlighter::highlightSectionTag(const QString &text)
{
    const QRegularExpressionMatch tag = sectionTagExpression().match(text);
    if (!tag.hasMatch())
        return false;
    if (auto *data = dynamic_cast<TextBlockData *>(currentBlockUserData()))
        data->section = sectionFromTag(tag.captured(1));
    setFormat(int(tag.capturedStart()), int(tag.capturedLength()), csdtagFormat);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Csound

void Highlighter::highlightCsoundBlock(const QString &text)
{
    if (theme == QLatin1String("none"))
        return;
    const auto *data = dynamic_cast<TextBlockData *>(currentBlockUserData());
    const bool tagLine = sectionTagExpression().match(text).hasMatch();
    // A line of the html section is the page's: none of the Csound comments below are
    // comments there. A section tag line stays Csound's.
    if (((data && data->section == CsdSection::Html) || defaultSection == CsdSection::Html)
        && !tagLine) {
        highlightHtmlBlock(text);
        return;
    }
    const int len = int(text.size());

    int section = data ? data->section : CsdSection::Other;
    // A line before any section tag (all lines of a file without tags) takes the section its
    // document's kind stands for; the section an editor view assumes comes first.
    if (section == CsdSection::Other && defaultSection == CsdSection::Other) {
        section = sectionOfMode();
        // The score events among the code pad's orchestra code.
        if (m_codePad && mode == 0 && scoreEventExpression().match(text).hasMatch())
            section = CsdSection::Score;
    }
    const auto assumed = [&](CsdSection::Section which) {
        return section == which || defaultSection == which;
    };
    const bool score = assumed(CsdSection::Score);
    const bool options = !score && assumed(CsdSection::Options);
    const bool orchestra = !score && !options && assumed(CsdSection::Instruments);

    // The line's strings and comments as Csound reads them: a ";", "//" or "/*" inside a
    // string is text. Only the orchestra has strings between "{{" and "}}", which may run
    // across lines; a section tag ends one.
    const bool braceStrings = orchestra && !tagLine;
    CsoundLineState before = CsoundLineState::Code;
    if (previousBlockState() == CommentOpen)
        before = CsoundLineState::Comment;
    else if (previousBlockState() == DoubleBraceStringOpen && braceStrings)
        before = CsoundLineState::BraceString;
    QList<CsoundLinePiece> pieces;
    const CsoundLineState after = readCsoundLine(text, before, braceStrings, &pieces);
    setCurrentBlockState(after == CsoundLineState::Comment       ? CommentOpen
                         : after == CsoundLineState::BraceString ? DoubleBraceStringOpen
                                                                 : NoBlockOpen);

    int commentPosition = len + 1; // the comment to the end of the line, if any
    bool beginsInComment = false;
    for (const CsoundLinePiece &piece : std::as_const(pieces)) {
        if (piece.kind == CsoundLinePiece::LineComment)
            commentPosition = piece.start;
        else if (piece.kind == CsoundLinePiece::BlockComment && piece.start == 0)
            beginsInComment = true;
    }
    const bool doubleSemicolon = commentPosition + 1 < len
                                 && text.at(commentPosition) == QLatin1Char(';')
                                 && text.at(commentPosition + 1) == QLatin1Char(';');
    // Comments cover what lies in them: coloured first, and again after the code.
    const auto colourComments = [&] {
        for (const CsoundLinePiece &piece : std::as_const(pieces)) {
            if (piece.kind == CsoundLinePiece::BlockComment)
                setFormat(piece.start, piece.length, multiLineCommentFormat);
            else if (piece.kind == CsoundLinePiece::LineComment)
                setFormat(piece.start, piece.length,
                          doubleSemicolon ? doubleSemicolonCommentFormat : singleLineCommentFormat);
        }
    };
    colourComments();
    if (doubleSemicolon)
        return; // nothing else on a line with a ";;" comment is coloured

    if (highlightSectionTag(text))
        return;

    if (score) {
        if (scoreSyntaxHighlighting)
            highlightScore(text, pieces);
        return;
    }
    if (options) {
        // The search position grows by the length of each match.
        int searchPosition = 0;
        while (true) {
            const QRegularExpressionMatch flag = csOptionsExpression.match(text, searchPosition);
            if (!flag.hasMatch())
                break;
            setFormat(int(flag.capturedStart()), int(flag.capturedLength()), csOptionsFormat);
            searchPosition += int(flag.capturedLength());
        }
        return;
    }
    if (!orchestra)
        return;

    // Orchestra. Only the code before the comment is classified.
    if (beginsInComment)
        return;
    const QString code = text.left(std::min(commentPosition, len));

    const QRegularExpressionMatch define = macroDefineExpression().match(code);
    if (define.hasMatch()) {
        setFormat(int(define.capturedStart()), int(define.capturedLength()), macroDefineFormat);
        return;
    }
    const QRegularExpressionMatch definition = definitionExpression().match(code);
    if (definition.hasMatch()) {
        setFormat(int(definition.capturedStart(1)), int(definition.capturedLength(1)), instFormat);
        setFormat(int(definition.capturedStart(2)), int(definition.capturedLength(2)),
                  instNameFormat);
        return;
    }

    // Operators: the alternatives are tried in the order written and the search resumes one
    // character after each match.
    for (QRegularExpressionMatch op = operatorExpression().match(code); op.hasMatch();
         op = operatorExpression().match(code, op.capturedEnd() + 1)) {
        setFormat(int(op.capturedStart()), int(op.capturedLength()), operatorFormat);
    }

    QRegularExpressionMatchIterator words = wordExpression().globalMatch(code);
    while (words.hasNext()) {
        const QRegularExpressionMatch match = words.next();
        const QString word = match.captured();
        const int ws = int(match.capturedStart());
        const int wl = int(match.capturedLength());
        const QChar before = ws > 0 ? code.at(ws - 1) : QChar();
        if (ws > 0 && (before == QLatin1Char('#') || before == QLatin1Char('$'))) {
            setFormat(ws - 1, wl + 1, macroDefineFormat);
        } else if (pfieldExpression().match(word).hasMatch()) {
            setFormat(ws, wl, pfieldFormat);
        } else if (instrumentWords.contains(word)) {
            setFormat(ws, wl, instFormat);
            break;
        } else if (ws > 0 && csdTags.contains(QLatin1Char('<') + word + QLatin1Char('>'))) {
            if (before == QLatin1Char('/'))
                setFormat(std::max(0, ws - 2), wl + 3, csdtagFormat);
            else
                setFormat(ws - 1, wl + 2, csdtagFormat);
        } else if (headerWords.contains(word)) {
            setFormat(ws, wl, headerFormat);
        } else if (keywords.contains(word)) {
            setFormat(ws, wl, keywordFormat);
        } else if (ioOpcodes.contains(word)) {
            setFormat(ws, wl, ioFormat);
        } else if (word.contains(QLatin1Char(':')) && !word.endsWith(QLatin1Char(':'))) {
            const QStringList parts = word.split(QLatin1Char(':'));
            if (parts.size() == 2) {
                if (opcodeNames.contains(parts.first()))
                    setFormat(ws, wl, opcodeFormat);
            } else {
                setFormat(ws, wl, invalidFormat);
            }
        } else if (udoNames.contains(word)) {
            setFormat(ws, wl, udoFormat);
        } else if (deprecatedOpcodes.contains(word)) {
            setFormat(ws, wl, deprecatedFormat);
        } else if (opcodeNames.contains(word)) {
            setFormat(ws, wl, opcodeFormat);
        } else if (colorVariables) {
            // A variable's type is its first letter, after "g" for a global one.
            static const std::pair<QLatin1String, QTextCharFormat Highlighter::*> typePrefixes[] = {
                {QLatin1String("a"), &Highlighter::arateFormat},
                {QLatin1String("k"), &Highlighter::krateFormat},
                {QLatin1String("i"), &Highlighter::irateFormat},
                {QLatin1String("ga"), &Highlighter::garateFormat},
                {QLatin1String("gk"), &Highlighter::gkrateFormat},
                {QLatin1String("gi"), &Highlighter::girateFormat},
                {QLatin1String("S"), &Highlighter::stringVarFormat},
                {QLatin1String("gS"), &Highlighter::gstringVarFormat},
                {QLatin1String("f"), &Highlighter::fsigFormat},
                {QLatin1String("gf"), &Highlighter::gfsigFormat},
            };
            for (const auto &[prefix, format] : typePrefixes) {
                if (word.startsWith(prefix)) {
                    setFormat(ws, wl, this->*format);
                    break;
                }
            }
        }
    }

    // Strings, those between "{{" and "}}" too, and the comments among the code over what the
    // words gave them.
    for (const CsoundLinePiece &piece : std::as_const(pieces)) {
        if (piece.kind == CsoundLinePiece::String)
            setFormat(piece.start, piece.length, quotationFormat);
    }
    colourComments();

    const QRegularExpressionMatch label = labelExpression().match(code);
    if (label.hasMatch())
        setFormat(int(label.capturedStart()), int(label.capturedLength()), labelFormat);
}

void Highlighter::highlightScore(const QString &text, const QList<CsoundLinePiece> &pieces)
{
    const QRegularExpressionMatch statement = scoreStatementExpression.match(text);
    if (statement.hasMatch())
        setFormat(int(statement.capturedStart(1)), 1, scoreStatementFormat);
    for (const CsoundLinePiece &piece : pieces) {
        if (piece.kind == CsoundLinePiece::String)
            setFormat(piece.start, piece.length, quotationFormat);
    }
}

// ---------------------------------------------------------------------------------------------
// Python and HTML

void Highlighter::highlightPythonBlock(const QString &text)
{
    static const QList<QRegularExpression> keywordExpressions = wordListExpressions(pythonKeywords);
    for (const QRegularExpression &keyword : keywordExpressions)
        formatMatches(keyword, text, keywordFormat);
    formatMatches(doubleQuotedExpression(), text, quotationFormat);
    formatMatches(singleQuotedExpression(), text, quotationFormat);
    const QRegularExpressionMatch comment = pythonCommentExpression().match(text);
    if (comment.hasMatch())
        setFormat(int(comment.capturedStart()), int(comment.capturedLength()),
                  singleLineCommentFormat);
}

void Highlighter::highlightHtmlBlock(const QString &text)
{
    // A tag line ends here; it must not keep the state of an earlier colouring of this line.
    setCurrentBlockState(NoBlockOpen);
    if (highlightSectionTag(text))
        return;

    const auto *data = dynamic_cast<TextBlockData *>(currentBlockUserData());
    const int section = data ? data->section : CsdSection::Other;
    // Lines of other sections go to the Csound colouring; with an assumed html section that
    // colouring would hand them straight back, so they stay here then.
    if (section != CsdSection::Html && defaultSection != CsdSection::Html) {
        highlightCsoundBlock(text);
        return;
    }

    static const QList<QRegularExpression> scriptWordExpressions =
        wordListExpressions(javascriptWords);
    for (const QRegularExpression &word : scriptWordExpressions)
        formatMatches(word, text, jsKeywordFormat);

    formatMatches(htmlTagExpression(), text, htmlTagFormat);
    formatMatches(htmlTagNameExpression(), text, htmlTagNameFormat, 1);
    formatMatches(htmlAttributeExpression(), text, htmlAttributeFormat, 1);

    formatMatches(doubleQuotedExpression(), text, quotationFormat);
    formatMatches(singleQuotedExpression(), text, quotationFormat);
    // Comments last: they cover what lies in them.
    const PagePart part =
        readPageLine(text, pagePartOfState(previousBlockState()),
                     [this](int start, int length, bool lineComment) {
                         setFormat(start, length,
                                   lineComment ? singleLineCommentFormat : multiLineCommentFormat);
                     });
    setCurrentBlockState(stateOfPagePart(part));
}

void Highlighter::formatMatches(const QRegularExpression &expression, const QString &text,
                                const QTextCharFormat &format, int group)
{
    QRegularExpressionMatchIterator it = expression.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        setFormat(int(match.capturedStart(group)), int(match.capturedLength(group)), format);
    }
}

void Highlighter::highlightXmlBlock(const QString &text)
{
    Q_UNUSED(text)
}

// ---------------------------------------------------------------------------------------------
// Themes

QColor saturateColor(QColor color, int percent)
{
    const int saturation = std::min(color.saturation() * percent / 100, 255);
    return QColor::fromHsl(color.hue(), saturation, color.lightness());
}

namespace {

void setTextColor(QTextCharFormat &format, const QColor &color)
{
    format.setForeground(QBrush(color));
}

// Copies the text colour of another format, when that format has one.
void takeTextColor(QTextCharFormat &format, const QTextCharFormat &from)
{
    if (from.hasProperty(QTextFormat::ForegroundBrush))
        format.setForeground(QBrush(from.foreground().color()));
}

void setBold(QTextCharFormat &format, bool bold = true)
{
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
}

} // namespace

void Highlighter::setTheme(const QString &theme)
{
    if (theme == QLatin1String("none")) {
        setTextColor(defaultFormat, Qt::black);
        defaultFormat.setBackground(QBrush(QColor(250, 250, 250)));
    } else if (theme == QLatin1String("classic") || theme == QLatin1String("light")
               || theme == QLatin1String("dark")) {
        applyThemeTable(theme);
    } else {
        qCDebug(lcLanguage) << "Theme" << theme << "not defined, using default";
        setTheme(QStringLiteral("classic"));
        return;
    }
    applyCommonThemePart();
    this->theme = theme;
    recolour();
}

void Highlighter::applyThemeTable(const QString &name)
{
    const bool classic = name == QLatin1String("classic");
    const bool light = name == QLatin1String("light");
    const auto pick = [classic, light](const char *c, const char *l, const char *d) {
        return QColor(QLatin1String(classic ? c : light ? l : d));
    };

    if (classic) {
        setTextColor(defaultFormat, Qt::black);
        defaultFormat.setBackground(QBrush(QColor(250, 250, 250)));
    } else {
        setTextColor(defaultFormat, pick("", "#030303", "#FBFBFB"));
        defaultFormat.setBackground(QBrush(pick("", "#F9F9F9", "#161616")));
    }

    setTextColor(instFormat, pick("purple", "#82387B", "#B268AB"));
    setBold(instFormat);
    setTextColor(keywordFormat, pick("#E65100", "#D64100", "#FF9800"));
    setBold(keywordFormat);
    if (classic) {
        setTextColor(headerFormat, QColor(QLatin1String("brown")));
        setBold(headerFormat);
    } else {
        headerFormat = keywordFormat;
    }
    setTextColor(opcodeFormat, pick("blue", "#303F9F", "#4FC3F7"));
    setBold(opcodeFormat);

    if (classic) {
        deprecatedFormat = opcodeFormat;
    } else if (light) {
        setTextColor(deprecatedFormat, QColor(QLatin1String("#880000")));
        deprecatedFormat.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    } else {
        setTextColor(deprecatedFormat, saturateColor(opcodeFormat.foreground().color(), 50));
        deprecatedFormat.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        deprecatedFormat.setUnderlineColor(QColor(QLatin1String("#880000")));
    }

    setTextColor(singleLineCommentFormat, pick("green", "#8F8F7F", "#856CB0"));
    singleLineCommentFormat.setFontItalic(true);

    if (classic) {
        doubleSemicolonCommentFormat = singleLineCommentFormat;
    } else if (light) {
        doubleSemicolonCommentFormat.setBackground(QBrush(QColor(QLatin1String("#FFFFA0"))));
        setTextColor(doubleSemicolonCommentFormat,
                     singleLineCommentFormat.foreground().color().darker(150));
    } else {
        doubleSemicolonCommentFormat.setBackground(
            QBrush(defaultFormat.background().color().lighter(140)));
        setTextColor(doubleSemicolonCommentFormat,
                     singleLineCommentFormat.foreground().color().lighter(175));
    }

    setTextColor(macroDefineFormat, pick("green", "#00695C", "#F06292"));
    setBold(macroDefineFormat);
    setBold(pfieldFormat);

    setTextColor(irateFormat, pick("darkCyan", "#303F9F", "#FFFFFF"));
    setTextColor(krateFormat, pick("darkCyan", "#10796C", "#66EEBB"));
    setTextColor(arateFormat, pick("darkCyan", "#B71C1C", "#F75C5C"));
    setBold(arateFormat);
    if (classic)
        setTextColor(fsigFormat, Qt::gray);
    else
        setTextColor(fsigFormat, pick("", "#Ad1457", "#BD2467"));
    setBold(fsigFormat);
    setTextColor(instNameFormat, pick("#880E4F", "#F50057", "#D298FB"));
    setBold(instNameFormat);
    if (classic)
        setTextColor(quotationFormat, Qt::red);
    else
        setTextColor(quotationFormat, pick("", "#827717", "#91FF55"));

    if (classic || light)
        setTextColor(labelFormat, QColor(205, 92, 92));
    else
        takeTextColor(labelFormat, instFormat);
    setBold(labelFormat);
    if (!classic)
        labelFormat.setUnderlineStyle(QTextCharFormat::SingleUnderline);

    if (classic || light)
        setTextColor(stringVarFormat, Qt::darkYellow);
    else
        takeTextColor(stringVarFormat, quotationFormat);
    setBold(stringVarFormat, classic);

    if (classic)
        setTextColor(multiLineCommentFormat, QColor(QLatin1String("green")));
    else
        takeTextColor(multiLineCommentFormat, quotationFormat);

    if (classic) {
        ioFormat = opcodeFormat;
    } else {
        setTextColor(ioFormat, pick("", "#8844BB", "#FFD54F"));
        setBold(ioFormat);
    }

    if (classic) {
        udoFormat = opcodeFormat;
    } else if (light) {
        udoFormat = opcodeFormat;
        setTextColor(udoFormat, opcodeFormat.foreground().color().darker(150));
    } else {
        takeTextColor(udoFormat, opcodeFormat);
        setBold(udoFormat, false);
    }

    if (classic) {
        setTextColor(csdtagFormat, QColor(QLatin1String("brown")));
        setBold(csdtagFormat);
    } else {
        takeTextColor(csdtagFormat, instFormat);
    }

    if (classic)
        operatorFormat = defaultFormat;
    else if (light)
        takeTextColor(operatorFormat, instFormat);
    else
        takeTextColor(operatorFormat, instNameFormat);

    if (classic) {
        scoreStatementFormat = opcodeFormat;
    } else {
        takeTextColor(scoreStatementFormat, opcodeFormat);
        setBold(scoreStatementFormat);
    }
}

void Highlighter::applyCommonThemePart()
{
    takeTextColor(girateFormat, irateFormat);
    girateFormat.setFontItalic(true);
    takeTextColor(gkrateFormat, krateFormat);
    gkrateFormat.setFontItalic(true);
    takeTextColor(garateFormat, arateFormat);
    garateFormat.setFontWeight(arateFormat.hasProperty(QTextFormat::FontWeight)
                                   ? arateFormat.fontWeight()
                                   : int(QFont::Normal));
    garateFormat.setFontItalic(true);
    takeTextColor(gfsigFormat, fsigFormat);
    gfsigFormat.setFontWeight(fsigFormat.hasProperty(QTextFormat::FontWeight)
                                  ? fsigFormat.fontWeight()
                                  : int(QFont::Normal));
    gfsigFormat.setFontItalic(true);
    takeTextColor(gstringVarFormat, stringVarFormat);
    setBold(gstringVarFormat);
    gstringVarFormat.setFontItalic(true);
    takeTextColor(invalidFormat, deprecatedFormat);
    invalidFormat.setFontStrikeOut(true);
    setBold(doubleSemicolonCommentFormat);
    if (headerFormat.hasProperty(QTextFormat::ForegroundBrush))
        setTextColor(csOptionsFormat,
                     saturateColor(headerFormat.foreground().color().lighter(150), 150));
    htmlTagFormat = csdtagFormat;
    htmlTagNameFormat = arateFormat;
    htmlAttributeFormat = irateFormat;
    jsKeywordFormat = krateFormat;
}

QTextCharFormat Highlighter::getFormat(QString name)
{
    if (name.isEmpty() || name == QLatin1String("default"))
        return defaultFormat;
    if (name == QLatin1String("csdtag"))
        return csdtagFormat;
    if (name == QLatin1String("inst"))
        return instFormat;
    if (name == QLatin1String("keyword"))
        return keywordFormat;
    if (name == QLatin1String("opcode"))
        return opcodeFormat;
    if (name == QLatin1String("singleLineComment"))
        return singleLineCommentFormat;
    if (name == QLatin1String("macroDefine"))
        return macroDefineFormat;
    if (name == QLatin1String("pfield"))
        return pfieldFormat;
    QTextCharFormat format;
    format.setForeground(QBrush(QColor(QLatin1String("black"))));
    format.setBackground(QBrush(QColor(250, 250, 250)));
    return format;
}
