#include "dotgenerator.h"

#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace {

/// A text usable inside a double-quoted dot label.
QString dotLabel(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return text;
}

} // namespace

DotGenerator::DotGenerator(QString fileName, QString orchestraText, OpEntryParser *opcodes)
    : m_fileName(std::move(fileName))
    , m_orchestraText(std::move(orchestraText))
    , m_opcodes(opcodes)
{}

QString DotGenerator::getDotText()
{
    // A plain outline: one cluster per instrument with one node per code line. The edges
    // of the signal flow come with the full orchestra analysis.
    static const QRegularExpression instrHead(QStringLiteral("^\\s*instr\\s+(.+)$"));
    static const QRegularExpression instrEnd(QStringLiteral("^\\s*endin\\b"));
    QString dot = QStringLiteral("digraph csd {\n");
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
        if (inInstrument)
            dot += QStringLiteral("    n%1 [label=\"%2\"];\n").arg(node++).arg(dotLabel(line));
    }
    if (inInstrument)
        dot += QStringLiteral("  }\n");
    dot += QStringLiteral("}\n");
    return dot;
}
