#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextBlockUserData>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTimer>

#include <functional>

class QTextDocument;
struct CsoundLinePiece;

/// One parenthesis of a line, recorded by the highlighter. A plain record.
struct ParenthesisInfo
{
    char character = '('; ///< '(' or ')'
    int position = 0;     ///< index in the line's text (UTF-16 code units)
};

/// The sections of a csd the highlighter tells apart, as each line's TextBlockData records
/// them and as an editor view may assume one for all its lines.
namespace CsdSection {
enum Section : int { Other = 0, Options = 1, Instruments = 2, Score = 3, Html = 4 };
}

/// The per-line record the highlighter attaches to every line it colours: the csd section of
/// the line and its parentheses in ascending position. Owned by the text document once
/// attached. GUI thread only.
class TextBlockData : public QTextBlockUserData
{
public:
    TextBlockData();
    ~TextBlockData() override;
    TextBlockData(const TextBlockData &) = delete;
    TextBlockData &operator=(const TextBlockData &) = delete;

    /// A copy of the list of the line's parentheses, sorted by position. The entries stay
    /// owned by this record.
    QList<ParenthesisInfo *> parentheses() const;
    /// Takes ownership of info and puts it before the first entry whose position is greater
    /// than or equal to its own (at the end when there is none).
    void insert(ParenthesisInfo *info);
    /// Releases every recorded parenthesis.
    void clearParentheses();

    /// csd section of the line (a CsdSection value).
    int section = CsdSection::Other;
    /// The line's parentheses in ascending position; owned.
    QList<ParenthesisInfo *> parenthesisList;
};

/// The part of an html page a place in its text lies in: its markup, a script element or a
/// style element, each outside or inside a comment.
enum class PagePart { Markup, MarkupComment, Script, ScriptComment, Style, StyleComment };

/// Reads one line of an html page that begins in `part`; returns the part its end lies in.
/// Reports each comment on the line (its piece on the line) as comment(start, length,
/// lineComment): "<!-- -->" in the markup, "//" (lineComment true) and "/* */" in a script,
/// "/* */" in a style sheet. Any thread.
PagePart readPageLine(const QString &text, PagePart part,
                      const std::function<void(int, int, bool)> &comment = {});

/// The csd section a section tag line opens or closes (a CsdSection value), as the
/// highlighter records it; -1 for a line that is no section tag line. Any thread.
int sectionOfTagLine(const QString &line);

/// Derives a colour: the hue, the saturation scaled by percent/100 (at most 255) and the
/// HSL lightness of color, fully opaque.
QColor saturateColor(QColor color, int percent);

/// Colours one editor's text document: Csound (.csd, .orc, .udo, .sco, .inc), Python and
/// HTML, with four colour themes ("none", "classic", "light", "dark"), and records every
/// line's csd section and parentheses in a TextBlockData. GUI thread only.
///
/// Block states kept per line: 0 nothing open, 1 a "/*" comment open, 2 a "{{" string open,
/// 3 an HTML "<!--" comment open (kept apart from 1 so that an unclosed HTML comment never
/// turns the following Csound lines into a comment), 4 and 5 a page's script element open
/// (5 with a "/*" comment open in it), 6 and 7 the same for a style element; -1 for a line
/// never coloured; -2 for the line where a pass in slices goes on.
class Highlighter : public QSyntaxHighlighter
{
    Q_OBJECT
    friend class tst_Highlighter;

public:
    /// Lines longer than this are left uncoloured.
    static constexpr int maxColouredLineLength = 20000;
    /// Block states.
    enum BlockState {
        NoBlockOpen = 0,
        CommentOpen = 1,
        DoubleBraceStringOpen = 2,
        HtmlCommentOpen = 3,
        ScriptOpen = 4,
        ScriptCommentOpen = 5,
        StyleOpen = 6,
        StyleCommentOpen = 7,
        /// The line a pass in slices colours next (its state before is of no use).
        SlicePending = -2,
    };

    /// Builds the word lists and patterns; the document may be null and attached later
    /// with setDocument(). Every format starts empty until setTheme().
    explicit Highlighter(QTextDocument *parent = nullptr);
    ~Highlighter() override;

    /// Fills the formats from the named theme ("none", "classic", "light", "dark"; an
    /// unknown name gives "classic") and re-colours the whole document (recolour()). Formats are
    /// never cleared: a property a theme does not set keeps its earlier value.
    void setTheme(const QString &theme);
    /// A copy of the format with that name ("" or "default", "csdtag", "inst", "keyword",
    /// "opcode", "singleLineComment", "macroDefine", "pfield"); any other name gives a new
    /// format, black on rgb(250, 250, 250).
    QTextCharFormat getFormat(QString name);
    /// Stores the catalogue's opcode names (in catalogue order) and their set.
    void setOpcodeNameList(QList<QString> list);
    /// Sets the document kind (an editor_mode_t value): 0, 3, 4, 5 Csound; 1 Python;
    /// 6 HTML; any other value no colouring. The lines of a .orc, .udo or .inc file (3, 5)
    /// outside any section tag are coloured as orchestra, those of a .sco file (4) as score.
    /// Does not re-colour.
    void setMode(int mode);
    /// Colour the text as the code pad holds it: its lines outside any section tag are
    /// orchestra code, except the score events among them ("i 1 0 1", "f 1 0 8 10 1"), which
    /// are coloured as score. Only for the csd kind (0). Does not re-colour.
    void setCodePad(bool codePad);
    /// Colour variables by their type prefix. Does not re-colour.
    void setColorVariables(bool color);
    /// Replaces the names of the document's user-defined opcodes. Does not re-colour.
    void setUDOs(QList<QString> udos);
    /// Whether the opcode name set holds the name (case-sensitive).
    bool isOpcode(QString name);
    /// Index of the name in the opcode name list by halving between first and last
    /// (inclusive; last -1 is the last entry); assumes an ascending list. -1 when absent.
    int findOpcode(QString opcodeName, int start = 0, int end = -1);
    /// The name of the applied theme; empty before the first setTheme().
    QString themeName() const { return theme; }

    /// Colour score statements inside the score section; written directly by the document
    /// page. True after construction.
    bool scoreSyntaxHighlighting = true;
    /// Section assumed in addition to each line's own: CsdSection::Other (none) or
    /// CsdSection::Instruments (for the orchestra editor of the split view). Written directly by
    /// the editor view. When set, it replaces the section the document kind gives untagged lines.
    int defaultSection = CsdSection::Other;
    /// The same switch under the name the editor views use.
    int &fixedSection = defaultSection;

    /// Re-colours the whole document as rehighlight() does, half a millisecond at a time from
    /// the event loop, so that a key typed meanwhile never waits behind it. Lines that no
    /// editor has laid out (lines out of view) are coloured without being laid out or
    /// repainted. A call while one is under way starts it over. GUI thread.
    void rehighlightInSlices();
    /// True while rehighlightInSlices() has lines left to colour.
    bool isRehighlighting() const;
    /// Re-colours the whole document: at once when it has fewer than slicedFromLines lines,
    /// otherwise as rehighlightInSlices() does. GUI thread.
    void recolour();
    /// Documents of this many lines and more are re-coloured in slices.
    static constexpr int slicedFromLines = 1000;
    /// While held, the lines a change brings are left uncoloured (a large text being read
    /// in, which recolour() then colours in slices). Releasing colours nothing. GUI thread.
    void setHeld(bool held) { m_held = held; }

    /// The GUI thread's time one slice of the pass may take, in nanoseconds. A key due
    /// meanwhile waits behind every zero timer of the same turn of the event loop (the word
    /// index reads in slices as well): short slices keep that wait short.
    static constexpr qint64 sliceNs = 500000;

protected:
    void highlightBlock(const QString &text) override;
    void highlightCsoundBlock(const QString &text);
    /// Colours a score line's statement letter and its strings (`pieces`, the line's strings
    /// and comments as readCsoundLine() gives them).
    void highlightScore(const QString &text, const QList<CsoundLinePiece> &pieces);
    void highlightPythonBlock(const QString &text);
    void highlightHtmlBlock(const QString &text);
    void highlightXmlBlock(const QString &text);

private:
    /// Colours the current line by the document kind (what highlightBlock() does outside the
    /// pass in slices).
    void colourBlock(const QString &text);
    /// The pass in slices' part of highlightBlock(): colours the line and moves the pass on to
    /// the next, or, once the slice's time is used up, leaves the line as it is to be coloured
    /// by the next slice.
    void colourBlockInSlice(const QString &text);
    /// The section the document kind gives lines outside any section tag: 2 (orchestra) for
    /// .orc, .udo and .inc and for the code pad, 3 (score) for .sco, otherwise 0.
    int sectionOfMode() const;
    /// Applies a section tag found on the line to its record; returns whether there was one.
    bool highlightSectionTag(const QString &text);
    /// Gives every match of the expression in the text (or its capture group) the format.
    void formatMatches(const QRegularExpression &expression, const QString &text,
                       const QTextCharFormat &format, int group = 0);
    void applyThemeTable(const QString &name);
    void applyCommonThemePart();

    QRegularExpression scoreStatementExpression;

    QTextCharFormat csdtagFormat;
    QTextCharFormat instFormat;
    QTextCharFormat headerFormat;
    QTextCharFormat irateFormat;
    QTextCharFormat krateFormat;
    QTextCharFormat arateFormat;
    QTextCharFormat girateFormat;
    QTextCharFormat gkrateFormat;
    QTextCharFormat garateFormat;
    QTextCharFormat stringVarFormat;
    QTextCharFormat gstringVarFormat;
    QTextCharFormat fsigFormat;
    QTextCharFormat gfsigFormat;
    QTextCharFormat opcodeFormat;
    QTextCharFormat udoFormat;
    QTextCharFormat macroDefineFormat;
    QTextCharFormat pfieldFormat;
    QTextCharFormat singleLineCommentFormat;
    QTextCharFormat doubleSemicolonCommentFormat;
    QTextCharFormat multiLineCommentFormat;
    QTextCharFormat quotationFormat;
    QTextCharFormat instNameFormat;
    QTextCharFormat ioFormat;
    QTextCharFormat deprecatedFormat;
    QTextCharFormat operatorFormat;
    QTextCharFormat scoreStatementFormat;
    QTextCharFormat invalidFormat;
    QTextCharFormat labelFormat;
    QTextCharFormat csOptionsFormat;
    QTextCharFormat defaultFormat;

    QList<QString> csdTags;
    QList<QString> headerWords;
    QList<QString> instrumentWords;
    QList<QString> keywords;
    QList<QString> javascriptWords;
    QList<QString> ioOpcodes;
    QSet<QString> deprecatedOpcodes;
    QList<QString> pythonKeywords;
    QTextCharFormat keywordFormat;
    QRegularExpression csOptionsExpression;
    QList<QString> opcodeNameList;
    QSet<QString> opcodeNames;
    bool colorVariables = true;
    bool m_codePad = false; // setCodePad()
    int mode = 0;
    QString theme;
    QTextCharFormat jsKeywordFormat;
    QTextCharFormat htmlTagFormat;
    QTextCharFormat htmlAttributeFormat;
    QTextCharFormat htmlTagNameFormat;
    QList<QString> udoNames;
    void rehighlightSlice();
    QTimer *m_sliceTimer = nullptr; // made on the first rehighlightInSlices()
    // At the start of the next line to colour (it follows the edits before it); null once the
    // pass has reached the end.
    QTextCursor m_sliceCursor;
    QElapsedTimer m_sliceClock; // since the start of the slice under way
    bool m_inSlice = false;     // highlightBlock() runs for the pass in slices
    int m_sliceFirst = -1;      // the line a slice's colouring call starts with
    int m_laidOutFirst = -1;    // the first and last line of the slice that an editor has
    int m_laidOutLast = -1;     // laid out (-1: none): they are repainted afterwards
    bool m_held = false;        // setHeld()
};
