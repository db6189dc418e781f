#pragma once

#include "opentryparser.h"
#include "treeitem.h"

#include <QDockWidget>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

#include <array>

/// One line of an outline: what the tree shows, the 1-based line it stands for (-1 for none)
/// and its own entries (a user-defined opcode's xin and xout, a Python class's methods).
struct OutlineEntry
{
    QString text;
    int line = -1;
    bool bold = false; // a Python class
    QList<OutlineEntry> children;
};

/// The outline of one text, made on any thread from a snapshot of the text and shown by
/// Inspector::showOutline on the GUI thread.
struct InspectorOutline
{
    static constexpr int groupCount = 5;
    bool python = false;
    /// The groups' entries, in the tree's order (a Python outline uses the first three).
    std::array<QList<OutlineEntry>, groupCount> groups;
    std::array<int, groupCount> groupLines{-1, -1, -1, -1, -1};
    /// The text's user-defined opcodes by name (a Csound outline only).
    QHash<QString, Opcode> udos;
};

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

    /// The Csound outline of `text`. Any thread: it touches nothing shared.
    static InspectorOutline csoundOutline(const QString &text);
    /// The Python outline of `text`. Any thread.
    static InspectorOutline pythonOutline(const QString &text);
    /// Shows `outline`: items whose text and place stay are kept (with their expansion and
    /// the current item) and only take their new lines; a group whose entries changed is
    /// made again. A Csound outline also replaces udoHash. Never emits jumpToLine.
    void showOutline(const InspectorOutline &outline);
    /// Shows the Csound outline of a snapshot of a document's text (and fills udoHash).
    void parseText(const QString &text) { showOutline(csoundOutline(text)); }
    /// Shows the tree as a Python outline; udoHash is left as it was.
    void parsePythonText(const QString &text) { showOutline(pythonOutline(text)); }

    QTreeWidget *treeWidget = nullptr; ///< the dock's widget; owns every item
    TreeItem *opcodeItem = nullptr;    ///< first group ("Opcodes" / "Imports")
    TreeItem *macroItem = nullptr;     ///< second group ("Preprocessor" / "Classes")
    TreeItem *instrItem = nullptr;     ///< third group ("Instruments" / "Functions")
    TreeItem *ftableItem = nullptr;    ///< fourth group ("F-tables"); none in a Python outline
    TreeItem *scoreItem = nullptr;     ///< fifth group ("Score"); none in a Python outline
    QMutex mutex;                      ///< held for the whole of each rebuild
    QStringList parsedUdoNames;        ///< user-defined opcode names for the main window
    /// The document's user-defined opcodes by name, from the last Csound outline; the
    /// catalogue's inspectorUdos points here.
    QHash<QString, Opcode> udoHash;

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
    bool m_showing = false; // showOutline is changing the tree: no jumps
    bool m_python = false;  // the tree shows a Python outline
};
