#include "inspector.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFocusEvent>
#include <QFont>
#include <QMutexLocker>
#include <QTreeWidget>

#include <array>

namespace {

// Shared by every inspector, built on first use.
const QRegularExpression &instrumentsTagRegex()
{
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
    static const QRegularExpression regex(QStringLiteral("[\\s]+def "));
    return regex;
}

const QRegularExpression &pythonImportRegex()
{
    static const QRegularExpression regex(QStringLiteral("\\bimport\\b"));
    return regex;
}

TreeItem *addChild(TreeItem *parent, const QString &text, int line)
{
    auto *item = new TreeItem(parent, QStringList(text));
    item->line = line;
    return item;
}

// The first child of a group gives the group its line.
void takeFirstChildLine(TreeItem *group, int line)
{
    if (group->childCount() == 1)
        group->line = line;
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
    connect(treeWidget, &QTreeWidget::currentItemChanged, this, &Inspector::itemChanged);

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

    udoRegex.setPattern(QStringLiteral("\\bopcode\\s+(\\w+),\\s*\\w+\\s*,\\s*\\w+"));
    xinRegex.setPattern(QStringLiteral("\\bxin\\b"));
    xoutRegex.setPattern(QStringLiteral("\\bxout\\s+"));
    ftgenRegex.setPattern(QStringLiteral("^\\w*\\s*ftgen"));
}

Inspector::~Inspector() = default;

TreeItem *Inspector::addGroup(const QString &text)
{
    return new TreeItem(treeWidget, QStringList(text));
}

void Inspector::parseText(const QString &text)
{
    udoHash.clear();
    QMutexLocker locker(&mutex);

    // Keep what the user opened or closed across the rebuild.
    const std::array<TreeItem *, 5> oldGroups{opcodeItem, macroItem, instrItem, ftableItem,
                                              scoreItem};
    std::array<bool, 5> expanded{};
    for (std::size_t i = 0; i < oldGroups.size(); ++i)
        expanded[i] = opcodeItem == nullptr || (oldGroups[i] && oldGroups[i]->isExpanded());
    QHash<QString, bool> instrumentExpanded;
    if (instrItem) {
        for (int i = 0; i < instrItem->childCount(); ++i) {
            const QTreeWidgetItem *child = instrItem->child(i);
            instrumentExpanded.insert(child->text(0), child->isExpanded());
        }
    }

    treeWidget->clear();
    opcodeItem = addGroup(tr("Opcodes"));
    macroItem = addGroup(tr("Preprocessor"));
    instrItem = addGroup(tr("Instruments"));
    ftableItem = addGroup(tr("F-tables"));
    scoreItem = addGroup(tr("Score"));

    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype orchestraStart = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (instrumentsTagRegex().match(lines.at(i)).hasMatch()) {
            orchestraStart = i;
            break;
        }
    }

    if (orchestraStart >= 0) {
        instrItem->line = int(orchestraStart + 1);
        bool inInstrument = false;
        bool inBlockComment = false;
        TreeItem *udoItem = nullptr; // the open user-defined opcode, if any
        QString udoName;
        qsizetype orchestraEnd = -1;
        for (qsizetype i = orchestraStart + 1; i < lines.size(); ++i) {
            const QString line = lines.at(i).trimmed();
            const int lineNumber = int(i + 1);
            if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
                || line.startsWith(QLatin1String("//")))
                continue;
            if (inBlockComment) {
                if (line.contains(QLatin1String("*/")))
                    inBlockComment = false;
                continue;
            }
            const qsizetype commentStart = line.indexOf(QLatin1String("/*"));
            if (commentStart >= 0) {
                if (line.indexOf(QLatin1String("*/"), commentStart) < 0)
                    inBlockComment = true;
                continue;
            }
            if (line.startsWith(QLatin1Char('<'))) {
                if (!line.startsWith(QLatin1String("</CsInstruments>")))
                    qDebug().noquote() << "parseText"
                                       << ":"
                                       << "Malformed orchestra, tag" << line << "is invalid";
                orchestraEnd = i;
                break;
            }
            if (udoItem) {
                if (line == QLatin1String("endop")) {
                    udoItem = nullptr;
                    continue;
                }
                Opcode &udo = udoHash[udoName];
                QRegularExpressionMatch match;
                if (udo.inArgs.isEmpty() && (match = xinRegex.match(line)).hasMatch()) {
                    udo.inArgs = line.left(match.capturedStart()).simplified();
                    addChild(udoItem, udo.inArgs + QLatin1String(" xin"), lineNumber);
                } else if (udo.outArgs.isEmpty() && (match = xoutRegex.match(line)).hasMatch()) {
                    udo.outArgs = line.mid(match.capturedEnd()).simplified();
                    addChild(udoItem, QLatin1String("xout ") + udo.outArgs, lineNumber);
                }
                continue;
            }
            if (inInstrument) {
                if (line == QLatin1String("endin"))
                    inInstrument = false;
                continue;
            }
            if (line.startsWith(QLatin1String("instr "))) {
                addChild(instrItem, line.mid(6).trimmed(), lineNumber);
                inInstrument = true;
                continue;
            }
            if (line.startsWith(QLatin1String("opcode "))) {
                const QRegularExpressionMatch header = udoRegex.match(line);
                if (header.hasMatch()) {
                    udoItem = addChild(opcodeItem, line.mid(7), lineNumber);
                    takeFirstChildLine(opcodeItem, lineNumber);
                    udoName = header.captured(1);
                    Opcode udo;
                    udo.opcodeName = udoName;
                    udoHash.insert(udoName, udo);
                    continue;
                }
            }
            if (line.startsWith(QLatin1Char('#'))) {
                if (line.startsWith(QLatin1String("#define"))) {
                    addChild(macroItem, line.mid(8), lineNumber);
                    takeFirstChildLine(macroItem, lineNumber);
                } else if (line.startsWith(QLatin1String("#include"))) {
                    addChild(macroItem, line, lineNumber);
                    takeFirstChildLine(macroItem, lineNumber);
                }
                continue;
            }
            if (ftgenRegex.match(line).hasMatch()) {
                addChild(ftableItem, line, lineNumber);
                takeFirstChildLine(ftableItem, lineNumber);
            }
        }
        if (orchestraEnd >= 0) {
            for (qsizetype i = orchestraEnd; i < lines.size(); ++i) {
                if (scoreTagRegex().match(lines.at(i)).hasMatch()) {
                    scoreItem->line = int(i + 1);
                    break;
                }
            }
        }
    }

    const std::array<TreeItem *, 5> groups{opcodeItem, macroItem, instrItem, ftableItem, scoreItem};
    for (std::size_t i = 0; i < groups.size(); ++i)
        groups[i]->setExpanded(expanded[i]);
    for (int i = 0; i < instrItem->childCount(); ++i) {
        QTreeWidgetItem *child = instrItem->child(i);
        const auto remembered = instrumentExpanded.constFind(child->text(0));
        if (remembered != instrumentExpanded.constEnd())
            child->setExpanded(remembered.value());
    }
}

void Inspector::parsePythonText(const QString &text)
{
    QMutexLocker locker(&mutex);
    treeWidget->clear();
    opcodeItem = addGroup(tr("Imports"));
    macroItem = addGroup(tr("Classes"));
    instrItem = addGroup(tr("Functions"));
    ftableItem = nullptr;
    scoreItem = nullptr;

    const QStringList lines = text.split(pythonLineBreakRegex());
    TreeItem *currentClass = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QString trimmed = line.trimmed();
        const int lineNumber = int(i + 1);
        if (trimmed.startsWith(QLatin1String("class "))) {
            currentClass = addChild(macroItem, line.simplified(), lineNumber);
            currentClass->setExpanded(true);
            QFont font = currentClass->font(0);
            font.setBold(true);
            currentClass->setFont(0, font);
        } else if (pythonMethodRegex().match(line).hasMatch()) {
            if (currentClass)
                addChild(currentClass, line.simplified(), lineNumber);
        } else if (pythonImportRegex().match(trimmed).hasMatch()) {
            addChild(opcodeItem, line.simplified(), lineNumber);
        } else if (trimmed.startsWith(QLatin1String("def "))) {
            addChild(instrItem, line.simplified(), lineNumber);
        } else if (line.contains(QLatin1String("##"))) {
            addChild(instrItem, line.simplified(), lineNumber);
        }
    }
    opcodeItem->setExpanded(true);
    macroItem->setExpanded(true);
    instrItem->setExpanded(true);
}

void Inspector::itemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    Q_UNUSED(previous)
    // Every item of the tree is a TreeItem: the tree only holds what this class made.
    const auto *item = static_cast<TreeItem *>(current);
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
    emit Close(false);
    event->accept();
}
