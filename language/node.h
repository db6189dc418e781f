#pragma once

#include <QList>
#include <QString>

/// One argument of a code-graph statement. A plain copyable record.
struct Port
{
    QString name;    ///< the argument as written on the line (variable, constant, ...)
    QString argName; ///< the synopsis's formal name for this position, filled by the catalogue
    bool optional = false;  ///< true when argName comes from the bracketed part of the synopsis
    bool connected = false; ///< connection mark, read and written through Node
};

/// One opcode statement of the code graph: the opcode and its argument ports. Built by the
/// graph generator, named by OpEntryParser::getOpcodeArgNames. A plain copyable value.
class Node
{
public:
    Node() = default;

    void setName(QString newName) { name = newName; }
    QString getName() const { return name; }
    void setComment(QString newComment) { comment = newComment; }
    QString getComment() const { return comment; }

    /// Appends a copy of the port to the inputs / outputs.
    void newInput(Port port) { inputs.append(port); }
    void newOutput(Port port) { outputs.append(port); }
    QList<Port> getInputs() const { return inputs; }
    QList<Port> getOutputs() const { return outputs; }
    void setInputs(QList<Port> ports) { inputs = ports; }
    void setOutputs(QList<Port> ports) { outputs = ports; }

    /// The port's connected flag; false for an index outside the list.
    bool inputPortConnected(int index) const;
    bool outputPortConnected(int index) const;
    /// Sets the port's connected flag; an index outside the list changes nothing (logged).
    void setInputPortConnected(bool connected, int index);
    void setOutputPortConnected(bool connected, int index);

    /// Empties the ports and the name; the comment stays.
    void clear();

private:
    // Field names as the graph's design documents them.
    QString name;        ///< the statement's opcode; empty when the line holds none
    QString comment;     ///< free comment text
    QList<Port> inputs;  ///< input arguments, in the order after the opcode
    QList<Port> outputs; ///< output arguments, in the order before the opcode
};
