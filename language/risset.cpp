#include "language/risset.h"

#include <QStandardPaths>

Risset::Risset(QString pythonExecutable)
    : pythonExecutable(std::move(pythonExecutable))
{
    rissetPath = QStandardPaths::findExecutable(QStringLiteral("risset"));
    // Asking the manager for its report comes with the plugin-manager support.
    isInstalled = false;
}

int Risset::generateOpcodesXml()
{
    return -1;
}

void Risset::markOpcodeTree(OpEntryParser *tree)
{
    Q_UNUSED(tree)
}
