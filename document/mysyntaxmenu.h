#pragma once

#include <QMenu>
#include <QString>

/// The completion popup of the editor view: one entry per candidate, whose data holds the
/// text to insert. GUI thread only.
class MySyntaxMenu : public QMenu
{
    Q_OBJECT
public:
    /// `parent` is the editor the popup completes in.
    explicit MySyntaxMenu(QWidget *parent = nullptr);

    /// The last entry was accepted with Return (not Tab or a click).
    bool returnPressed = false;

signals:
    /// The text of a key typed while the popup had the focus; the editor inserts it.
    void keyPressed(QString text);
};
