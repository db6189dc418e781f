/*
 * Reads a text line by line into an InspectorOutline and shows that outline as a tree whose items
 * jump to their lines. The two static scanners, one for Csound and one for Python, touch no
 * widget; showOutline() takes their result and is the one that changes the tree. It builds new
 * groups when the kind of outline changes, and otherwise lets syncItems() replace just the entries
 * that differ. While it works m_showing is set, so a change of the current item caused by the
 * update is not taken for a selection by the user.
 */
#include "inspector.h"
#include "language/csoundline.h"
#include "language/languagelogging.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFocusEvent>
#include <QFont>
#include <QMutexLocker>
#include <QScopedValueRollback>
#include <QTreeWidget>

#include <algorithm>
#include <array>

namespace {

// Shared by every inspector, built on first use.
const QRegularExpression &instrumentsTagRegex()
{
    // csoundOutline() matches this against untrimmed lines, hence the leading blanks in the
    // pattern. The tag is matched case-sensitively and must be the first thing on its line.
    static const QRegularExpression regex(QStringLiteral("^\\s*<CsInstruments>"));
    return regex;
}

const QRegularExpression &scoreTagRegex()
{
    static const QRegularExpression regex(QStringLiteral("^\\s*<CsScore>"));
    return regex;
}

const QRegularExpression &pythonLineBreakRegex()
{
    static const QRegularExpression regex(QStringLiteral("[\\n\\r]"));
    return regex;
}

const QRegularExpression &pythonMethodRegex()
{
    // The blank before "def" tells a method from a function: "    def run(self):" matches, while
    // "def main():" at the start of a line does not and falls through to the later tests.
    static const QRegularExpression regex(QStringLiteral("[\\s]+def "));
    return regex;
}

const QRegularExpression &pythonImportRegex()
{
    // Not anchored, so that "from os import path" is found as well as "import os".
    static const QRegularExpression regex(QStringLiteral("\\bimport\\b"));
    return regex;
}

const QRegularExpression &udoRegex()
{
    // Needs all three comma-separated parts of the header: "opcode Gain, a, ak" matches and
    // captures "Gain", the key used for InspectorOutline::udos.
    static const QRegularExpression regex(
        QStringLiteral("\\bopcode\\s+(\\w+),\\s*\\w+\\s*,\\s*\\w+"));
    return regex;
}

const QRegularExpression &xinRegex()
{
    static const QRegularExpression regex(QStringLiteral("\\bxin\\b"));
    return regex;
}

const QRegularExpression &xoutRegex()
{
    static const QRegularExpression regex(QStringLiteral("\\bxout\\s+"));
    return regex;
}

const QRegularExpression &ftgenRegex()
{
    static const QRegularExpression regex(QStringLiteral("^\\w*\\s*ftgen"));
    return regex;
}

// The returned reference points into the list and holds only until that list is next appended to.
OutlineEntry &addEntry(QList<OutlineEntry> &entries, const QString &text, int line)
{
    entries.append(OutlineEntry{text, line, false, {}});
    return entries.last();
}

// The first entry of a group gives the group its line.
void addGroupEntry(InspectorOutline &outline, int group, const QString &text, int line)
{
    if (outline.groups[group].isEmpty())
        outline.groupLines[group] = line;
    addEntry(outline.groups[group], text, line);
}

// Declared ahead because makeItems() and makeItem() call each other to build nested entries.
TreeItem *makeItem(const OutlineEntry &entry);

// Builds items for the half-open range from..to. They have no parent yet, so the caller must
// insert them into the tree, which then owns them.
QList<QTreeWidgetItem *> makeItems(const QList<OutlineEntry> &entries, qsizetype from, qsizetype to)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        items.append(makeItem(entries[i]));
    return items;
}

TreeItem *makeItem(const OutlineEntry &entry)
{
    auto *item = new TreeItem(QStringList(entry.text));
    item->line = entry.line;
    if (entry.bold) {
        // Starts from the item's own font so that only the weight changes. syncItems() later reads
        // this bold flag to know which items to open.
        QFont font = item->font(0);
        font.setBold(true);
        item->setFont(0, font);
    }
    item->addChildren(makeItems(entry.children, 0, entry.children.size()));
    return item;
}

// Brings the children of `parent` in line with `entries`. The items before and after the
// entries that changed stay as they are (with their expansion); they only take their new
// lines. The ones in between are made again: an edit touches a few lines, and the tree of
// a large document is not made again for it.
void syncItems(QTreeWidgetItem *parent, const QList<OutlineEntry> &entries)
{
    const qsizetype oldCount = parent->childCount();
    const qsizetype newCount = entries.size();
    const qsizetype common = std::min(oldCount, newCount);
    qsizetype head = 0;
    // Entries are compared by text alone; a line that merely moved still counts as unchanged.
    // Example: old A B C D and new A X C D give head 1 and tail 2, so only B is deleted and only X
    // is made.
    while (head < common && parent->child(int(head))->text(0) == entries[head].text)
        ++head;
    qsizetype tail = 0;
    // The limit common - head keeps an entry from being counted in both head and tail. Going from
    // A A to A gives head 1 and tail 0, and the second A is deleted.
    while (tail < common - head
           && parent->child(int(oldCount - 1 - tail))->text(0) == entries[newCount - 1 - tail].text)
        ++tail;
    // Runs backwards so that the remaining indexes stay valid. takeChild() only detaches the item
    // and hands it over, so it must be deleted here.
    for (qsizetype i = oldCount - tail - 1; i >= head; --i)
        delete parent->takeChild(int(i));
    if (newCount - tail > head) {
        const QList<QTreeWidgetItem *> made = makeItems(entries, head, newCount - tail);
        parent->insertChildren(int(head), made);
        // A Python class opens once it is in the tree.
        for (QTreeWidgetItem *item : made) {
            if (item->font(0).bold())
                item->setExpanded(true);
        }
    }
    for (qsizetype i = 0; i < newCount; ++i) {
        auto *item = static_cast<TreeItem *>(parent->child(int(i)));
        item->line = entries[i].line;
        // Only kept items need the descent; those just made already got their children, with their
        // lines, from makeItem().
        if (i < head || i >= newCount - tail)
            syncItems(item, entries[i].children);
    }
}

} // namespace

Inspector::Inspector(QWidget *parent)
    : QDockWidget(parent)
{
    setWindowTitle(tr("Inspector"));
    treeWidget = new QTreeWidget(this);
    treeWidget->setColumnCount(1);
    treeWidget->setHeaderHidden(true);
    treeWidget->show();
    setWidget(treeWidget);
    // Connected once for the life of the tree widget: showOutline() replaces the items but never
    // the widget.
    connect(treeWidget, &QTreeWidget::currentItemChanged, this, &Inspector::itemChanged);

    // These groups last until the first outline is shown. The open or closed state set below is
    // read by showOutline() and carried over to the first Csound groups.
    opcodeItem = addGroup(tr("Opcodes"));
    macroItem = addGroup(tr("Macros"));
    instrItem = addGroup(tr("Instruments"));
    ftableItem = addGroup(tr("F-tables"));
    scoreItem = addGroup(tr("Score"));
    opcodeItem->setExpanded(true);
    macroItem->setExpanded(false);
    instrItem->setExpanded(true);
    ftableItem->setExpanded(false);
    scoreItem->setExpanded(false);
}

Inspector::~Inspector() = default;

TreeItem *Inspector::addGroup(const QString &text)
{
    return new TreeItem(treeWidget, QStringList(text));
}

InspectorOutline Inspector::csoundOutline(const QString &text)
{
    // Indexes into groups and groupLines; the order must match the order in which showOutline()
    // lists its group items.
    enum { Opcodes, Preprocessor, Instruments, FTables, Score };
    InspectorOutline outline;
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype orchestraStart = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (instrumentsTagRegex().match(lines.at(i)).hasMatch()) {
            orchestraStart = i;
            break;
        }
    }
    // Without the tag the outline stays empty with every group line at -1, and showing it empties
    // the groups.
    if (orchestraStart < 0)
        return outline;
    outline.groupLines[Instruments] = int(orchestraStart + 1);
    bool inInstrument = false;
    // Read as Csound reads it: a "/*" or "}}" inside a string is text, and the lines inside a
    // comment or a "{{ }}" string hold no outline.
    CsoundLineState state = CsoundLineState::Code;
    QList<CsoundLinePiece> pieces;
    OutlineEntry *udoEntry = nullptr; // the open user-defined opcode, if any
    QString udoName;
    qsizetype orchestraEnd = -1;
    for (qsizetype i = orchestraStart + 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        const int lineNumber = int(i + 1);
        const CsoundLineState before = state;
        pieces.clear();
        // Must run for each line before any of the skips below, since the state it returns is what
        // the next line starts from.
        state = readCsoundLine(line, before, true, &pieces);
        if (before != CsoundLineState::Code)
            continue;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1String("//")))
            continue;
        const bool blockComment =
            std::any_of(pieces.cbegin(), pieces.cend(), [](const CsoundLinePiece &piece) {
                return piece.kind == CsoundLinePiece::BlockComment;
            });
        if (blockComment)
            continue;
        // Any line that begins with "<" ends the orchestra; one other than the closing tag is
        // logged as well.
        if (line.startsWith(QLatin1Char('<'))) {
            if (!line.startsWith(QLatin1String("</CsInstruments>")))
                qCDebug(lcLanguage).noquote() << "parseText"
                                              << ":"
                                              << "Malformed orchestra, tag" << line << "is invalid";
            orchestraEnd = i;
            break;
        }
        if (udoEntry) {
            if (line == QLatin1String("endop")) {
                udoEntry = nullptr;
                continue;
            }
            // Refers to the record inserted when the header was read. The isEmpty() tests below
            // let the first arguments found stand.
            Opcode &udo = outline.udos[udoName];
            QRegularExpressionMatch match;
            if (udo.inArgs.isEmpty() && (match = xinRegex().match(line)).hasMatch()) {
                // Takes what stands before the word: "ain, kamp xin" gives inArgs "ain, kamp". For
                // xout it is what follows: "xout aout" gives outArgs "aout".
                udo.inArgs = line.left(match.capturedStart()).simplified();
                addEntry(udoEntry->children, udo.inArgs + QLatin1String(" xin"), lineNumber);
            } else if (udo.outArgs.isEmpty() && (match = xoutRegex().match(line)).hasMatch()) {
                udo.outArgs = line.mid(match.capturedEnd()).simplified();
                addEntry(udoEntry->children, QLatin1String("xout ") + udo.outArgs, lineNumber);
            }
            continue;
        }
        // Nothing inside an instrument is listed, so an ftgen in its body does not appear among
        // the global tables.
        if (inInstrument) {
            if (line == QLatin1String("endin"))
                inInstrument = false;
            continue;
        }
        if (line.startsWith(QLatin1String("instr "))) {
            // Uses addEntry() rather than addGroupEntry(), because this group's line is already
            // that of the section tag.
            addEntry(outline.groups[Instruments], line.mid(6).trimmed(), lineNumber);
            inInstrument = true;
            continue;
        }
        if (line.startsWith(QLatin1String("opcode "))) {
            const QRegularExpressionMatch header = udoRegex().match(line);
            if (header.hasMatch()) {
                addGroupEntry(outline, Opcodes, line.mid(7), lineNumber);
                // The pointer stays valid while the opcode is open: until "endop" clears it, no
                // path reaches another append to this list.
                udoEntry = &outline.groups[Opcodes].last();
                udoName = header.captured(1);
                Opcode udo;
                udo.opcodeName = udoName;
                // A second definition of the same name replaces the record here, though both
                // headers remain as entries in the tree.
                outline.udos.insert(udoName, udo);
                continue;
            }
        }
        if (line.startsWith(QLatin1Char('#'))) {
            if (line.startsWith(QLatin1String("#define")))
                addGroupEntry(outline, Preprocessor, line.mid(8), lineNumber);
            else if (line.startsWith(QLatin1String("#include")))
                addGroupEntry(outline, Preprocessor, line, lineNumber);
            continue;
        }
        // Matches an optional result name before the opcode, as in "giSine ftgen 0, 0, 1024, 10,
        // 1".
        if (ftgenRegex().match(line).hasMatch())
            addGroupEntry(outline, FTables, line, lineNumber);
    }
    if (orchestraEnd >= 0) {
        // Starts at the ending line itself, because that line may already be the score tag when
        // the closing orchestra tag is absent.
        for (qsizetype i = orchestraEnd; i < lines.size(); ++i) {
            if (scoreTagRegex().match(lines.at(i)).hasMatch()) {
                outline.groupLines[Score] = int(i + 1);
                break;
            }
        }
    }
    return outline;
}

InspectorOutline Inspector::pythonOutline(const QString &text)
{
    // Only three of the five groups are used. No group line is set for them, so the Python group
    // headings have no line to jump to.
    enum { Imports, Classes, Functions };
    InspectorOutline outline;
    outline.python = true;
    const QStringList lines = text.split(pythonLineBreakRegex());
    OutlineEntry *currentClass = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QString trimmed = line.trimmed();
        const int lineNumber = int(i + 1);
        if (trimmed.startsWith(QLatin1String("class "))) {
            // The pointer survives the appends to the other groups, and each new class line, the
            // only append to this list, sets it afresh.
            currentClass = &addEntry(outline.groups[Classes], line.simplified(), lineNumber);
            currentClass->bold = true;
        } else if (pythonMethodRegex().match(line).hasMatch()) {
            // An indented "def" before the first class is left out.
            if (currentClass)
                addEntry(currentClass->children, line.simplified(), lineNumber);
        } else if (pythonImportRegex().match(trimmed).hasMatch()) {
            addEntry(outline.groups[Imports], line.simplified(), lineNumber);
        } else if (trimmed.startsWith(QLatin1String("def "))) {
            addEntry(outline.groups[Functions], line.simplified(), lineNumber);
        } else if (line.contains(QLatin1String("##"))) {
            addEntry(outline.groups[Functions], line.simplified(), lineNumber);
        }
    }
    return outline;
}

void Inspector::showOutline(const InspectorOutline &outline)
{
    if (!outline.python)
        udoHash = outline.udos;
    QMutexLocker locker(&mutex);
    // Restores the flag on the early return as well as at the end.
    const QScopedValueRollback<bool> showing(m_showing, true);
    const bool firstOfItsKind =
        opcodeItem == nullptr || m_python != outline.python || treeWidget->topLevelItemCount() == 0;
    // The label test catches the tree made by the constructor, whose second group is "Macros", so
    // the first Csound outline always gets new groups.
    if (firstOfItsKind || (!outline.python && macroItem->text(0) != tr("Preprocessor"))) {
        // A new kind of outline: new groups, each Csound one open as the one before it was.
        std::array<bool, 5> expanded{true, true, true, true, true};
        if (opcodeItem) {
            const std::array<TreeItem *, 5> old{opcodeItem, macroItem, instrItem, ftableItem,
                                                scoreItem};
            // Read before clear() deletes the items. Coming from a Python tree the last two
            // pointers are null, so F-tables and Score start closed.
            for (std::size_t i = 0; i < old.size(); ++i)
                expanded[i] = old[i] && old[i]->isExpanded();
        }
        treeWidget->clear();
        if (outline.python) {
            opcodeItem = addGroup(tr("Imports"));
            macroItem = addGroup(tr("Classes"));
            instrItem = addGroup(tr("Functions"));
            ftableItem = nullptr;
            scoreItem = nullptr;
        } else {
            opcodeItem = addGroup(tr("Opcodes"));
            macroItem = addGroup(tr("Preprocessor"));
            instrItem = addGroup(tr("Instruments"));
            ftableItem = addGroup(tr("F-tables"));
            scoreItem = addGroup(tr("Score"));
        }
        m_python = outline.python;
        const std::array<TreeItem *, 5> groups{opcodeItem, macroItem, instrItem, ftableItem,
                                               scoreItem};
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (!groups[i])
                continue;
            groups[i]->line = outline.groupLines[i];
            syncItems(groups[i], outline.groups[i]);
            groups[i]->setExpanded(outline.python || expanded[i]);
        }
        return;
    }
    const std::array<TreeItem *, 5> groups{opcodeItem, macroItem, instrItem, ftableItem, scoreItem};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!groups[i])
            continue;
        // A group that has lost its last entry goes back to -1 here, which keeps it from jumping
        // to an outdated line.
        groups[i]->line = outline.groupLines[i];
        syncItems(groups[i], outline.groups[i]);
    }
}

void Inspector::itemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    Q_UNUSED(previous)
    if (m_showing)
        return;
    // Every item of the tree is a TreeItem: the tree only holds what this class made.
    const auto *item = static_cast<TreeItem *>(current);
    // The current item is null when the tree has none, and a line of -1 marks an item without a
    // place in the text.
    if (item && item->line >= 0)
        emit jumpToLine(item->line);
}

void Inspector::itemActivated(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column)
    const auto *treeItem = static_cast<TreeItem *>(item);
    if (treeItem && treeItem->line >= 0)
        emit jumpToLine(treeItem->line);
}

void Inspector::focusInEvent(QFocusEvent *event)
{
    QDockWidget::focusInEvent(event);
}

void Inspector::closeEvent(QCloseEvent *event)
{
    // Sent before the event is accepted, so directly connected receivers run while the dock is
    // still closing.
    emit Close(false);
    event->accept();
}
