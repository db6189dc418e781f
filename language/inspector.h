#pragma once

#include "opentryparser.h"
#include "treeitem.h"

#include <QDockWidget>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

class QCloseEvent;
class QFocusEvent;
class QTreeWidget;
class QTreeWidgetItem;

/// The "Inspector" dock: an outline of the current document as a tree (user-defined
/// opcodes, preprocessor lines, instruments, global function tables and the score of a
/// Csound text; imports, classes, functions and "##" lines of a Python text). Selecting an
/// item emits jumpToLine. Building a Csound outline also fills udoHash, the table of the
/// document's user-defined opcodes that the opcode catalogue consults. GUI thread only.
class Inspector : public QDockWidget
{
    Q_OBJECT

public:
    explicit Inspector(QWidget *parent = nullptr);
    ~Inspector() override;

    /// Rebuilds the Csound outline and udoHash from a snapshot of a document's text.
    void parseText(const QString &text);
    /// Rebuilds the tree as a Python outline; udoHash is left as it was.
    void parsePythonText(const QString &text);

    QTreeWidget *treeWidget = nullptr; ///< the dock's widget; owns every item
    TreeItem *opcodeItem = nullptr;    ///< first group ("Opcodes" / "Imports")
    TreeItem *macroItem = nullptr;     ///< second group ("Preprocessor" / "Classes")
    TreeItem *instrItem = nullptr;     ///< third group ("Instruments" / "Functions")
    TreeItem *ftableItem = nullptr;    ///< fourth group ("F-tables"); none in a Python outline
    TreeItem *scoreItem = nullptr;     ///< fifth group ("Score"); none in a Python outline
    QMutex mutex;                      ///< held for the whole of each rebuild
    QStringList parsedUdoNames;        ///< user-defined opcode names for the main window
    QRegularExpression udoRegex;
    /// The document's user-defined opcodes by name, from the last Csound outline; the
    /// catalogue's inspectorUdos points here.
    QHash<QString, Opcode> udoHash;
    QRegularExpression xinRegex;
    QRegularExpression xoutRegex;
    QRegularExpression ftgenRegex;

public slots:
    /// Emits jumpToLine with the new current item's line when it has one (0 or more).
    void itemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    /// Emits jumpToLine with the item's line when it has one (0 or more).
    void itemActivated(QTreeWidgetItem *item, int column = 0);

signals:
    /// Asks for the editor's cursor to move to this 1-based line.
    void jumpToLine(int line);
    /// Emitted with false when the dock is closed.
    void Close(bool visible);
    /// Announces new parsedUdoNames.
    void parsedUDOs();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TreeItem *addGroup(const QString &text);
};
