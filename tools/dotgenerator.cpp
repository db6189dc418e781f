#include "dotgenerator.h"

#include "language/opentryparser.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

/// A text usable inside a double-quoted dot label.
QString dotLabel(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return text;
}

/// Whether `word` reads as a Csound variable name (type letter, optional global prefix).
bool isVariable(const QString &word)
{
    static const QRegularExpression variable(QStringLiteral("^g?[aikSfw][A-Za-z0-9_]*$"));
    return variable.match(word).hasMatch();
}

} // namespace

DotGenerator::DotGenerator(QString fileName, QString orchestraText, OpEntryParser *opcodes)
    : m_fileName(std::move(fileName))
    , m_orchestraText(std::move(orchestraText))
    , m_opcodes(opcodes)
{}

QString DotGenerator::getDotText()
{
    // One cluster per instrument with one node per code line; an edge runs from the line
    // that last wrote a variable to each later line that reads it, labelled with its name.
    static const QRegularExpression instrHead(QStringLiteral("^\\s*instr\\s+(.+)$"));
    static const QRegularExpression instrEnd(QStringLiteral("^\\s*endin\\b"));
    static const QRegularExpression words(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*"));
    static const QRegularExpression strings(QStringLiteral("\"[^\"]*\""));
    QString dot = QStringLiteral("digraph csd {\n");
    QString edges;
    QHash<QString, int> writers; // variable -> node that wrote it last
    const QStringList lines = m_orchestraText.split(QLatin1Char('\n'));
    int cluster = 0;
    int node = 0;
    bool inInstrument = false;
    for (const QString &rawLine : lines) {
        const QString line = rawLine.section(QLatin1Char(';'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch head = instrHead.match(line);
        if (head.hasMatch()) {
            dot += QStringLiteral("  subgraph cluster_%1 {\n    label=\"instr %2\";\n")
                       .arg(cluster++)
                       .arg(dotLabel(head.captured(1).trimmed()));
            inInstrument = true;
            continue;
        }
        if (instrEnd.match(line).hasMatch()) {
            if (inInstrument)
                dot += QStringLiteral("  }\n");
            inInstrument = false;
            continue;
        }
        if (!inInstrument)
            continue;
        dot += QStringLiteral("    n%1 [label=\"%2\"];\n").arg(node).arg(dotLabel(line));

        // The outputs are the names before the opcode: the first word the catalogue knows,
        // or, without one, the second word when the first is a list of variables ("=" too).
        QString code = line;
        code.replace(strings, QStringLiteral("\"\""));
        const QStringList parts =
            code.simplified().replace(QStringLiteral(", "), QStringLiteral(",")).split(' ');
        int opcodeIndex = 0;
        if (parts.size() > 1) {
            const QStringList names = parts.first().split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (!names.isEmpty() && std::all_of(names.cbegin(), names.cend(), isVariable))
                opcodeIndex = 1;
        }
        if (m_opcodes) {
            for (int i = 0; i < parts.size(); ++i) {
                if (m_opcodes->isOpcode(parts.at(i))) {
                    opcodeIndex = i;
                    break;
                }
            }
        }
        QStringList outputs;
        for (int i = 0; i < opcodeIndex; ++i)
            outputs += parts.at(i).split(QLatin1Char(','), Qt::SkipEmptyParts);
        QStringList inputs;
        for (int i = opcodeIndex + 1; i < parts.size(); ++i) {
            QRegularExpressionMatchIterator it = words.globalMatch(parts.at(i));
            while (it.hasNext())
                inputs << it.next().captured(0);
        }
        QStringList linked;
        for (const QString &input : std::as_const(inputs)) {
            if (!isVariable(input) || linked.contains(input) || !writers.contains(input))
                continue;
            linked << input;
            edges += QStringLiteral("  n%1 -> n%2 [label=\"%3\"];\n")
                         .arg(writers.value(input))
                         .arg(node)
                         .arg(dotLabel(input));
        }
        for (const QString &output : std::as_const(outputs)) {
            if (isVariable(output))
                writers.insert(output, node);
        }
        ++node;
    }
    if (inInstrument)
        dot += QStringLiteral("  }\n");
    dot += edges;
    dot += QStringLiteral("}\n");
    return dot;
}
