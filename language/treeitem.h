#pragma once

#include <QStringList>
#include <QTreeWidgetItem>

/// One item of the structure inspector's tree: a standard tree item that also knows the
/// 1-based line, in the parsed text, of what it stands for (-1 for none). Owned by its
/// tree or parent item. GUI thread only.
class TreeItem : public QTreeWidgetItem
{
public:
    TreeItem(QTreeWidget *tree, const QStringList &texts)
        : QTreeWidgetItem(tree, texts)
    {}
    TreeItem(QTreeWidgetItem *parent, const QStringList &texts)
        : QTreeWidgetItem(parent, texts)
    {}
    /// An item of no tree yet, to be inserted.
    explicit TreeItem(const QStringList &texts)
        : QTreeWidgetItem(texts)
    {}
    ~TreeItem() override = default;

    int line = -1;
};
