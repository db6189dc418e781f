#pragma once

#include "language/node.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>

class OpEntryParser;

/// Turns an orchestra text into the graphviz DOT text of its signal flow: one cluster per
/// instrument (and a grey sub-cluster per label), one record node per opcode statement with a
/// field for each input and output argument, an edge from the statement that last wrote a
/// variable to every later statement that reads it, and a box for every argument that no
/// statement produced. The reading is line based: an instrument is a line whose first word,
/// outside strings and comments, is "instr", through the line whose first word is "endin";
/// labels and statements are found with word splitting. A large orchestra's clusters are laid
/// out in rows. Every quoted text of the result is escaped, without
/// control characters and shortened when very long, so the text is always valid DOT. One generator
/// serves one graph, on any one thread at a time (the code graph makes it on a worker).
class DotGenerator
{
public:
    /// Keeps the document's file name (the graph's label), its orchestra text and the opcode
    /// catalogue (not owned; null knows no opcode).
    DotGenerator(QString fileName, QString orchestraText, OpEntryParser *opcodes);

    /// The orchestra of a csd text: the text between "<CsInstruments>" and
    /// "</CsInstruments>" (or to the end without the closing tag), or the whole text when it
    /// has no "<CsInstruments>".
    static QString orchestraOf(const QString &csdText);

    /// The whole graph text. It consumes the orchestra text, so a second call finds no
    /// instrument and returns the header and the closing line only.
    /// Once the cancel flag is set it stops at its next check and returns an empty text.
    QString getDotText();

    /// A flag that another thread may set to stop getDotText() early; it must outlive the
    /// generator's calls (null: never stopped).
    void setCancelFlag(const std::atomic<bool> *cancelled) { m_cancelled = cancelled; }

    /// One statement line: a node named after the first word the catalogue knows as an
    /// opcode, with an output port per name before it and an input port per argument after
    /// it, up to the line's comment (a string is text, kept as written, blanks and commas
    /// too), the formal names filled in by the catalogue. Without a known opcode: an empty
    /// node.
    Node createNode(const QString &statement);

    /// The record node statement "Node<instrument>_<node>" of one opcode statement.
    QString makeNodeText(int instrument, int node, QString name, QList<Port> &inputs,
                         QList<Port> &outputs);

    /// The edges for input `input` of a node: from the variable's last writer when `variables`
    /// (name -> "Node<i>_<j>:o<k>") knows it, else a box "ArgNode<i>_<j>_<input>" with an edge
    /// into the node, or, for an expression, edges from its variables' writers into the box.
    /// Without `ports` (a node drawn without fields) the edges end at the node itself.
    QString makeinputConnection(int instrument, int node, int input, Port port,
                                QMap<QString, QString> &variables, bool ports = true);

private:
    /// One instrument of the orchestra: the text after "instr" on its header line and the
    /// lines of its statements.
    struct Instrument
    {
        QString name;
        QStringList body;
    };
    /// Appends the orchestra's instruments, in order, and empties the orchestra text; false
    /// once the cancel flag is set.
    bool readInstruments(QList<Instrument> &instruments);
    bool isCancelled() const { return m_cancelled && m_cancelled->load(std::memory_order_relaxed); }

    QString m_fileName;
    QString m_orcText;
    OpEntryParser *m_opcodeTree = nullptr;
    const std::atomic<bool> *m_cancelled = nullptr;
};
