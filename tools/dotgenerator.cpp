#include "dotgenerator.h"

#include "language/opentryparser.h"
#include "tools/toolslogging.h"

#include <QPair>
#include <QRegularExpression>

#include <algorithm>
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

QString DotGenerator::getDotText()
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QRegularExpression label(QStringLiteral("^[\\w]+:"));
    const QLatin1String instr("instr");
    const QLatin1String endin("endin");

    QString text = QStringLiteral("digraph csd {\n    fontsize=18\n    label=\"")
                   + quoted(m_fileName) + QStringLiteral("\"\n");

    // Cut out the instrument blocks: from an "instr" through the next "endin" and the
    // character after it (or to the end). Every copy of a block goes with it, so two identical
    // instruments make one cluster.
    QStringList blocks;
    for (int start = m_orcText.indexOf(instr); start >= 0; start = m_orcText.indexOf(instr)) {
        if (isCancelled())
            return stoppedText();
        const int end = m_orcText.indexOf(endin, start);
        const QString block =
            end < 0 ? m_orcText.mid(start) : m_orcText.mid(start, end - start + 6);
        blocks.append(block);
        m_orcText.remove(block);
    }

    // Read the blocks: every line naming "instr" gives a cluster name, labels remember how
    // many nodes preceded them, and every other statement becomes a node.
    QStringList names;
    QList<QList<Node>> nodes;
    QList<QList<QPair<QString, int>>> labels;
    int labelCount = 0;
    for (const QString &block : std::as_const(blocks)) {
        QList<Node> blockNodes;
        QList<QPair<QString, int>> blockLabels;
        const QStringList lines = block.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString line : lines) {
            if (isCancelled())
                return stoppedText();
            if (line.contains(instr)) {
                names.append(line.remove(instr).trimmed());
                continue;
            }
            if (line.contains(endin))
                continue;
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
            blockNodes.append(createNode(words));
        }
        nodes.append(blockNodes);
        labels.append(blockLabels);
    }
    // One line for the whole graph: a line per node or label would flood a log file.
    qCDebug(lcTools) << "DotGenerator::getDotText:" << blocks.size() << "instruments," << labelCount
                     << "labels";

    // One table for the whole orchestra: a name read in a later instrument takes its edge
    // from the writer in an earlier one.
    QMap<QString, QString> variables;
    for (int i = 0; i < blocks.size(); ++i) {
        text += QStringLiteral("subgraph cluster_") + QString::number(i)
                + QStringLiteral(" {\n    color=black\n fontsize=18\n") + QStringLiteral("label=\"")
                + quoted(QStringLiteral("instr ") + names.value(i)) + QStringLiteral("\"\n");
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

Node DotGenerator::createNode(QStringList words)
{
    static const QRegularExpression inputSplit(QStringLiteral("[,\\s]+"));
    static const QRegularExpression outputSplit(QStringLiteral("[\\s,]+"));
    Node node;
    int opcode = -1;
    if (m_opcodeTree) {
        for (int i = 0; i < words.size(); ++i) {
            if (m_opcodeTree->isOpcode(words.at(i))) {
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
    node.setName(words.at(opcode));
    // The words are joined without a separator: "a1," "a2" read "a1,a2".
    const QString outputText = words.mid(0, opcode).join(QString());
    QString inputText;
    for (int i = opcode + 1; i < words.size() && words.at(i) != QLatin1String(";"); ++i)
        inputText += words.at(i);
    const int comment = inputText.indexOf(QLatin1Char(';'));
    if (comment >= 0)
        inputText.truncate(comment);

    // A string constant cut by the split comes back as one port, its blanks lost and each
    // comma in it become one blank.
    QString accumulator;
    bool inString = false;
    const QStringList pieces = inputText.split(inputSplit, Qt::SkipEmptyParts);
    for (QString piece : pieces) {
        if (piece.startsWith(QLatin1Char('"')) || inString) {
            accumulator += piece + QLatin1Char(' ');
            inString = true;
        }
        if (piece.endsWith(QLatin1Char('"'))) {
            accumulator.chop(1);
            piece = accumulator;
            accumulator.clear();
            inString = false;
        } else if (inString) {
            continue;
        }
        Port port;
        port.name = piece;
        node.newInput(port);
    }
    const QStringList outputs = outputText.split(outputSplit, Qt::SkipEmptyParts);
    for (const QString &output : outputs) {
        Port port;
        port.name = output;
        node.newOutput(port);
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
    bool linked = false;
    const QStringList parts = port.name.split(operators, Qt::SkipEmptyParts);
    if (parts.size() >= 2 && !port.name.contains(QLatin1Char('"'))) {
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
