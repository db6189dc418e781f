#pragma once

#include <QString>

class OpEntryParser;

/// Bridge to the Risset plugin manager. Finds the "risset" program; without it the bridge
/// reports the manager as not installed and the built-in catalogue stands alone.
class Risset
{
public:
    explicit Risset(QString pythonExecutable);

    /// Runs the plugin manager to write its opcodes.xml; non-zero on failure.
    int generateOpcodesXml();
    /// Marks each plugin opcode of the catalogue as installed or not.
    void markOpcodeTree(OpEntryParser *tree);

    bool isInstalled = false;
    QString opcodesXmlPath;
    QString pythonExecutable;
    QString rissetPath;
};
