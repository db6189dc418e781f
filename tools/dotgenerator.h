#pragma once

#include <QString>

class OpEntryParser;

/// Turns an orchestra text into the graphviz dot text of its signal flow: a "digraph csd" with
/// one cluster per instrument and one node per opcode line. GUI thread.
class DotGenerator
{
public:
    /// Keeps the document's file name, its orchestra text and the opcode catalogue (not owned,
    /// may be null).
    DotGenerator(QString fileName, QString orchestraText, OpEntryParser *opcodes);

    /// The dot text of the orchestra.
    QString getDotText();

private:
    QString m_fileName;
    QString m_orchestraText;
    OpEntryParser *m_opcodes = nullptr;
};
