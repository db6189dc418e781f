/*
 * Reads and writes the connection marks of a node's ports by index. An index outside the list
 * reads as false and writes nothing but a log line.
 */
#include "node.h"
#include "language/languagelogging.h"

#include <QDebug>

bool Node::inputPortConnected(int index) const
{
    // The range tests come first because at() must not get an index outside the list.
    return index >= 0 && index < inputs.size() && inputs.at(index).connected;
}

bool Node::outputPortConnected(int index) const
{
    return index >= 0 && index < outputs.size() && outputs.at(index).connected;
}

void Node::setInputPortConnected(bool connected, int index)
{
    if (index < 0 || index >= inputs.size()) {
        qCDebug(lcLanguage) << "Node::setInputPortConnected port out of range";
        return;
    }
    inputs[index].connected = connected;
}

void Node::setOutputPortConnected(bool connected, int index)
{
    if (index < 0 || index >= outputs.size()) {
        qCDebug(lcLanguage) << "Node::setOutputPortConnected port out of range";
        return;
    }
    outputs[index].connected = connected;
}

void Node::clear()
{
    inputs.clear();
    outputs.clear();
    name.clear();
}
