#include "dotgenerator.h"

#include "language/csoundline.h"
#include "language/opentryparser.h"
#include "tools/toolslogging.h"

#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

/// Longest text shown in one label: graphviz refuses a quoted string of more than 16384
/// bytes, and a label that long says nothing more on screen.
constexpr int maxShownLength = 200;

/// The text as a label shows it: without control characters (a NUL ends graphviz's reading of
/// the string) and, past maxShownLength characters, cut and ended by an ellipsis.
QString shown(const QString &text)
{
    QString kept;
    kept.reserve(std::min<qsizetype>(text.size(), maxShownLength + 1));
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            continue;
        if (kept.size() == maxShownLength) {
            if (kept.back().isHighSurrogate())
                kept.chop(1);
            kept += QChar(0x2026);
            break;
        }
        kept += c;
    }
    return kept;
}

/// A text to stand between double quotes in DOT: shown() and then backslashes and double
/// quotes escaped, so the text can neither end the string early nor start an escape of
/// graphviz's own.
QString quoted(const QString &text)
{
    const QString visible = shown(text);
    QString escaped;
    escaped.reserve(visible.size());
    for (const QChar c : visible) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

/// A text to stand in a field of a record label: quoted() and, besides, the characters that
/// build the record ({ } | < >) escaped, so that an opcode such as "<<" stays one field.
QString recordField(const QString &text)
{
    const QString visible = shown(text);
    QString escaped;
    escaped.reserve(visible.size());
    for (const QChar c : visible) {
        switch (c.unicode()) {
        case '\\':
        case '"':
        case '{':
        case '}':
        case '|':
        case '<':
        case '>':
            escaped += QLatin1Char('\\');
            break;
        default:
            break;
        }
        escaped += c;
    }
    return escaped;
}

QString nodeId(int instrument, int node)
{
    return QStringLiteral("Node") + QString::number(instrument) + QLatin1Char('_')
           + QString::number(node);
}

/// What getDotText() returns once cancelled: no part of a graph.
QString stoppedText()
{
    qCDebug(lcTools) << "DotGenerator::getDotText: stopped";
    return QString();
}

bool writesVariable(const QString &name)
{
    if (name.isEmpty())
        return false;
    switch (name.at(0).unicode()) {
    case 'i':
    case 'k':
    case 'a':
    case 'f':
    case 'w':
    case 'g':
        return true;
    default:
        return false;
    }
}

/// The first word of an orchestra line outside strings and comments, read line after line as
/// Csound reads it (readCsoundLine()): a block comment or a {{ }} string left open goes on into
/// the next lines.
class LineScanner
{
public:
    struct Line
    {
        QString code;               // the line without its comments (one blank for each)
        QString firstWord;          // empty when the line starts with no word
        qsizetype firstWordAt = -1; // where it starts in code
        bool hasCode = false;       // anything outside comments, a string too
        bool inString = false;      // the line starts inside a {{ }} string
    };

    Line scan(const QString &line)
    {
        Line result;
        result.inString = m_state == CsoundLineState::BraceString;
        m_pieces.clear();
        m_state = readCsoundLine(line, m_state, true, &m_pieces);
        // The code keeps the strings; a comment closed on the line stands as a blank. The
        // statement starts at the first character outside comments that is no blank.
        result.code.reserve(line.size());
        qsizetype start = -1;
        qsizetype startInCode = -1;
        bool startsString = false;
        qsizetype at = 0;
        const auto keep = [&](qsizetype end) {
            for (qsizetype k = at; start < 0 && k < end; ++k) {
                if (!line.at(k).isSpace()) {
                    start = k;
                    startInCode = result.code.size() + (k - at);
                }
            }
            result.code += QStringView(line).mid(at, end - at);
            at = end;
        };
        for (const CsoundLinePiece &piece : std::as_const(m_pieces)) {
            keep(piece.start);
            if (piece.kind == CsoundLinePiece::String) {
                if (start < 0 && piece.length > 0) {
                    start = piece.start;
                    startInCode = result.code.size();
                    startsString = true;
                }
                keep(piece.end());
                continue;
            }
            if (piece.closed)
                result.code += QLatin1Char(' ');
            at = piece.end();
        }
        keep(line.size());
        result.hasCode = start >= 0;
        if (start >= 0 && !startsString && isWordCharacter(line.at(start))) {
            qsizetype end = start;
            while (end < line.size() && isWordCharacter(line.at(end)))
                ++end;
            result.firstWord = line.mid(start, end - start);
            result.firstWordAt = startInCode;
        }
        return result;
    }

private:
    static bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    CsoundLineState m_state = CsoundLineState::Code;
    QList<CsoundLinePiece> m_pieces; // of the line read last; kept for its capacity
};

/// Clusters in one row of the picture: all of a small orchestra's; a larger one is laid out
/// in rows of about twice as many clusters as there are rows (a cluster is about half as wide
/// as high), which keeps two hundred small instruments well inside the 32,767 pixels dot
/// draws in either direction.
int clustersPerRow(int clusters)
{
    constexpr int oneRow = 8;
    if (clusters <= oneRow)
        return std::max(clusters, 1);
    return std::max(oneRow, static_cast<int>(std::ceil(std::sqrt(2.0 * clusters))));
}

} // namespace

DotGenerator::DotGenerator(QString fileName, QString orchestraText, OpEntryParser *opcodes)
    : m_fileName(std::move(fileName))
    , m_orcText(std::move(orchestraText))
    , m_opcodeTree(opcodes)
{}

QString DotGenerator::orchestraOf(const QString &csdText)
{
    const QLatin1String open("<CsInstruments>");
    const int start = csdText.indexOf(open);
    if (start < 0)
        return csdText;
    const int end = csdText.indexOf(QLatin1String("</CsInstruments>"), start);
    const int from = start + open.size();
    return end < 0 ? csdText.mid(from) : csdText.mid(from, end - from);
}

bool DotGenerator::readInstruments(QList<Instrument> &instruments)
{
    // One instrument per line whose first word, outside strings and comments, is "instr",
    // named by the rest of that line without its comments; its body runs to the next line whose
    // first word is "endin" (or to the next header, or the end of the text). A user-defined opcode,
    // from "opcode" to "endop", and whatever stands between the blocks is left out. A word in a
    // string or a comment ("prints "instr 1 starts\n"") heads nothing and ends nothing: the
    // statement stays in its instrument. A line that is all comment, or that goes on with a
    // {{ }} string begun above, is no statement; a statement is read without its comments.
    enum class Inside { Nothing, Instrument, Opcode };
    Inside inside = Inside::Nothing;
    Instrument current;
    QSet<QString> seen;
    const auto finish = [&] {
        if (inside != Inside::Instrument)
            return;
        // Identical instruments (one defined twice) make one cluster.
        const QString whole =
            current.name + QLatin1Char('\n') + current.body.join(QLatin1Char('\n'));
        if (!seen.contains(whole)) {
            seen.insert(whole);
            instruments.append(current);
        }
        current = Instrument();
    };
    LineScanner scanner;
    const QStringList lines = m_orcText.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (isCancelled())
            return false;
        const LineScanner::Line scanned = scanner.scan(line);
        const QString &word = scanned.firstWord;
        if (word == QLatin1String("instr")) {
            finish();
            inside = Inside::Instrument;
            current.name = scanned.code.mid(scanned.firstWordAt + 5).trimmed();
            continue;
        }
        if (word == QLatin1String("opcode")) {
            finish();
            inside = Inside::Opcode;
            continue;
        }
        if (word == QLatin1String("endin") || word == QLatin1String("endop")) {
            // An end of the other kind is an error of the orchestra's: its line is no
            // statement, and the block goes on.
            if ((word == QLatin1String("endin")) == (inside == Inside::Instrument)) {
                finish();
                inside = Inside::Nothing;
            }
            continue;
        }
        if (inside == Inside::Instrument && scanned.hasCode && !scanned.inString)
            current.body.append(scanned.code);
    }
    finish();
    // The text is read: a second call finds no instrument.
    m_orcText.clear();
    return true;
}

QString DotGenerator::getDotText()
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression label(QStringLiteral("^[\\w]+:"));

    QList<Instrument> instruments;
    if (!readInstruments(instruments))
        return stoppedText();

    QString text = QStringLiteral("digraph csd {\n    fontsize=18\n    label=\"")
                   + quoted(m_fileName) + QStringLiteral("\"\n");
    // More clusters than fit in a row go into rows of clusters: one row of two hundred small
    // instruments is wider than the largest picture dot draws, which it shrinks to a strip.
    // Each instrument (or group of instruments its variables join) is laid out on its own
    // and placed in a grid, in the order of the orchestra.
    // Such a grid is bounded to 5,760 pixels a side (at dot's 96 dots per inch), a picture the
    // viewer reads whole (Qt reads at most 128 MB at once, four bytes a pixel); a larger one is
    // shrunk by dot, and the viewer says so.
    const int columns = clustersPerRow(static_cast<int>(instruments.size()));
    if (columns < instruments.size())
        text += QStringLiteral("    pack=true\n    packmode=\"array_u") + QString::number(columns)
                + QStringLiteral("\"\n    size=\"60,60\"\n");

    // Read the bodies: labels remember how many nodes preceded them, and every other
    // statement becomes a node.
    QStringList names;
    QList<QList<Node>> nodes;
    QList<QList<QPair<QString, int>>> labels;
    int labelCount = 0;
    for (const Instrument &instrument : instruments) {
        QList<Node> blockNodes;
        QList<QPair<QString, int>> blockLabels;
        for (const QString &line : instrument.body) {
            if (isCancelled())
                return stoppedText();
            const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
            if (words.isEmpty() || words.first().startsWith(QLatin1Char(';')))
                continue;
            const QString &first = words.first();
            if (first == QLatin1String("if") || first == QLatin1String("else")
                || first == QLatin1String("elseif") || first == QLatin1String("endif"))
                continue;
            if (label.match(line.trimmed()).hasMatch()) {
                blockLabels.append({first, static_cast<int>(blockNodes.size())});
                ++labelCount;
                continue;
            }
            blockNodes.append(createNode(line));
        }
        names.append(instrument.name);
        nodes.append(blockNodes);
        labels.append(blockLabels);
    }
    // One line for the whole graph: a line per node or label would flood a log file.
    qCDebug(lcTools) << "DotGenerator::getDotText:" << instruments.size() << "instruments,"
                     << labelCount << "labels";

    // One table for the whole orchestra: a name read in a later instrument takes its edge
    // from the writer in an earlier one.
    QMap<QString, QString> variables;
    for (int i = 0; i < instruments.size(); ++i) {
        text += QStringLiteral("subgraph cluster_") + QString::number(i)
                + QStringLiteral(" {\n    color=black\n fontsize=18\n") + QStringLiteral("label=\"")
                + quoted(QStringLiteral("instr ") + names.value(i)) + QStringLiteral("\"\n");
        if (columns < instruments.size())
            text += QStringLiteral("sortv=") + QString::number(i) + QLatin1Char('\n');
        const QList<QPair<QString, int>> &blockLabels = labels.at(i);
        int labelNumber = 0;
        const QList<Node> &blockNodes = nodes.at(i);
        for (int j = 0; j < blockNodes.size(); ++j) {
            if (isCancelled())
                return stoppedText();
            if (labelNumber < blockLabels.size() && blockLabels.at(labelNumber).second == j) {
                if (labelNumber > 0)
                    text += QStringLiteral("} /* closes cluster_l")
                            + QString::number(labelNumber - 1) + QStringLiteral(" */\n");
                text += QStringLiteral("subgraph cluster_l") + QString::number(labelNumber)
                        + QStringLiteral(" {\n style=filled;\ncolor=lightgrey\n fontsize=18\n")
                        + QStringLiteral("label=\"") + quoted(blockLabels.at(labelNumber).first)
                        + QStringLiteral("\"\n");
                ++labelNumber;
            }
            const Node &node = blockNodes.at(j);
            QList<Port> inputs = node.getInputs();
            QList<Port> outputs = node.getOutputs();
            // An assignment is drawn as a plain "=" without fields: its edges end and start at
            // the node itself.
            const bool ports = node.getName() != QLatin1String("=");
            text += makeNodeText(i, j, node.getName(), inputs, outputs);
            for (int k = 0; k < inputs.size(); ++k)
                text += makeinputConnection(i, j, k, inputs.at(k), variables, ports);
            // Inputs are connected before the outputs are entered: "kx = kx + 1" reads the
            // previous writer of kx.
            for (int k = 0; k < outputs.size(); ++k) {
                if (writesVariable(outputs.at(k).name))
                    variables.insert(outputs.at(k).name, ports ? nodeId(i, j) + QStringLiteral(":o")
                                                                     + QString::number(k)
                                                               : nodeId(i, j));
            }
        }
        if (labelNumber > 0)
            text += QStringLiteral("} /*close last label in instrument */\n");
        text += QStringLiteral("} /* close instrument subgraph */\n");
    }
    text += QStringLiteral("} /* close main graph */\n");
    return text;
}

Node DotGenerator::createNode(const QString &statement)
{
    // The shared reader finds the strings and the comments: a blank, a comma or a ";" inside
    // a string is text, a "/* */" comment closed on the line stands as a blank, and the
    // statement ends where a comment to the end of the line begins.
    QList<CsoundLinePiece> pieces;
    (void)readCsoundLine(statement, CsoundLineState::Code, true, &pieces);
    qsizetype end = statement.size();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const CsoundLinePiece &piece = pieces.at(i);
        if (piece.kind == CsoundLinePiece::LineComment
            || (piece.kind == CsoundLinePiece::BlockComment && !piece.closed)) {
            end = piece.start;
            pieces.resize(i);
            break;
        }
    }
    // The statement cut at the characters `cuts` accepts outside strings (and, `nested`, outside
    // parentheses and brackets too: "vco2(0.1, 440)" is one argument), those dropped with the
    // blanks outside strings; a string stays whole, as written. Each part keeps where it ends
    // in the statement.
    const auto split = [&](qsizetype from, const auto &cuts, bool nested) {
        QList<std::pair<QString, qsizetype>> parts;
        QString part;
        int depth = 0;
        qsizetype next = 0; // the first piece that may lie at or after k
        for (qsizetype k = from; k < end; ++k) {
            while (next < pieces.size() && pieces.at(next).end() <= k)
                ++next;
            QChar c = statement.at(k);
            if (next < pieces.size() && pieces.at(next).start <= k) {
                const CsoundLinePiece &piece = pieces.at(next);
                const qsizetype pieceEnd = std::min<qsizetype>(piece.end(), end);
                if (piece.kind == CsoundLinePiece::String) {
                    part += QStringView(statement).mid(k, pieceEnd - k);
                    k = pieceEnd - 1;
                    continue;
                }
                k = pieceEnd - 1;
                c = QLatin1Char(' ');
            }
            if (nested && (c == QLatin1Char('(') || c == QLatin1Char('[')))
                ++depth;
            else if (nested && depth > 0 && (c == QLatin1Char(')') || c == QLatin1Char(']')))
                --depth;
            if (depth == 0 && cuts(c)) {
                if (!part.isEmpty())
                    parts.append({part, k});
                part.clear();
            } else if (!c.isSpace()) {
                part += c;
            }
        }
        if (!part.isEmpty())
            parts.append({part, end});
        return parts;
    };
    const auto isBlankOrComma = [](QChar c) { return c.isSpace() || c == QLatin1Char(','); };
    const auto isComma = [](QChar c) { return c == QLatin1Char(','); };

    Node node;
    const QList<std::pair<QString, qsizetype>> words = split(0, isBlankOrComma, false);
    qsizetype opcode = -1;
    if (m_opcodeTree) {
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (m_opcodeTree->isOpcode(words.at(i).first)) {
                opcode = i;
                break;
            }
        }
    }
    if (opcode < 0) {
        if (m_opcodeTree)
            (void)m_opcodeTree->getOpcodeArgNames(node);
        return node;
    }
    node.setName(words.at(opcode).first);
    for (qsizetype i = 0; i < opcode; ++i) {
        Port port;
        port.name = words.at(i).first;
        node.newOutput(port);
    }
    // An argument runs to the next comma outside strings and parentheses; its blanks outside
    // strings go ("p4 * 0.5" reads "p4*0.5").
    for (const auto &argument : split(words.at(opcode).second, isComma, true)) {
        Port port;
        port.name = argument.first;
        node.newInput(port);
    }
    (void)m_opcodeTree->getOpcodeArgNames(node);
    return node;
}

QString DotGenerator::makeNodeText(int instrument, int node, QString name, QList<Port> &inputs,
                                   QList<Port> &outputs)
{
    const bool assignment = name == QLatin1String("=");
    QString text = QStringLiteral("   ") + nodeId(instrument, node) + QStringLiteral("[label =\"{");
    if (!inputs.isEmpty() && !assignment) {
        text += QLatin1Char('{');
        for (int k = 0; k < inputs.size(); ++k) {
            // A line continuation has no field of its own.
            if (inputs.at(k).argName == QLatin1String("\\"))
                continue;
            text += QStringLiteral("<i") + QString::number(k) + QStringLiteral("> ")
                    + recordField(inputs.at(k).argName) + QStringLiteral(" |");
        }
        // Drops the last "|" (with no field, the "{": graphviz reads the stray "}" of such a
        // record leniently).
        text.chop(1);
        text += QStringLiteral("}|");
    }
    text += recordField(name);
    if (!outputs.isEmpty() && !assignment) {
        text += QStringLiteral("|{");
        for (int k = 0; k < outputs.size(); ++k)
            text += QStringLiteral("<o") + QString::number(k) + QStringLiteral("> ")
                    + recordField(outputs.at(k).argName) + QLatin1Char('|');
        text.chop(1);
        text += QStringLiteral("} ");
    }
    text += QStringLiteral("}\" shape=Mrecord fontsize=11 fontname=\"Arial\" repulsiveforce=2 "
                           "rank=sink]\n  ");
    return text;
}

QString DotGenerator::makeinputConnection(int instrument, int node, int input, Port port,
                                          QMap<QString, QString> &variables, bool ports)
{
    static const QRegularExpression operators(QStringLiteral("[\\+\\-\\*\\/\\^\\)\\(\\%\\!]+"));
    static const QRegularExpression space(QStringLiteral("\\s"));
    const QString target =
        ports ? nodeId(instrument, node) + QStringLiteral(":i") + QString::number(input)
              : nodeId(instrument, node);
    const QString writer = variables.value(port.name);
    if (!writer.isEmpty())
        return QStringLiteral("    ") + writer + QStringLiteral("->") + target
               + QStringLiteral(" [label=\"") + quoted(port.name)
               + QStringLiteral("\" fontsize=8]\n");
    if (port.name == QLatin1String("\\"))
        return QString();

    const QString box = QStringLiteral("ArgNode") + QString::number(instrument) + QLatin1Char('_')
                        + QString::number(node) + QLatin1Char('_') + QString::number(input);
    QString text = QStringLiteral("    ") + box + QStringLiteral(" [label=\"") + quoted(port.name)
                   + QStringLiteral("\" shape=box fontname=\"Arial\"  fontsize=10]\n");
    // The variables an argument reads are its words outside strings (the shared reader finds
    // them): "x + kamp" in a string names no variable.
    QList<CsoundLinePiece> pieces;
    (void)readCsoundLine(port.name, CsoundLineState::Code, true, &pieces);
    QString code = port.name;
    bool holdsString = false;
    for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
        code.replace(piece->start, piece->length, QLatin1Char(' '));
        holdsString = holdsString || piece->kind == CsoundLinePiece::String;
    }
    bool linked = false;
    const QStringList parts = code.split(operators, Qt::SkipEmptyParts);
    if (parts.size() >= 2 && !holdsString) {
        text += QStringLiteral("    ") + box + QStringLiteral("->   ") + target
                + QStringLiteral(" [fontsize=10]\n");
        linked = true;
    }
    // One edge from the last writer of each variable named in the argument, however often it
    // occurs, in the table's order.
    QStringList read;
    for (QString part : parts) {
        part.remove(space);
        if (!part.isEmpty() && variables.contains(part) && !read.contains(part))
            read.append(part);
    }
    std::sort(read.begin(), read.end());
    for (const QString &variable : std::as_const(read)) {
        text += QStringLiteral("    ") + variables.value(variable) + QStringLiteral("->") + box
                + QStringLiteral(" [label=\"") + quoted(variable)
                + QStringLiteral("\" fontsize=8 ]\n");
        linked = true;
    }
    if (!linked)
        text += QStringLiteral("    ") + box + QStringLiteral("->") + target + QLatin1Char('\n');
    return text;
}
