#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>

class QFont;
class QKeyEvent;

/// The completion popup of the editor view: one entry per candidate, whose data holds the
/// text to insert. Tab and Return accept the active entry (the default one when none is
/// active); printable keys close it and go on as typing; Backspace closes it and reaches the
/// editor. GUI thread only.
class MySyntaxMenu : public QMenu
{
    Q_OBJECT
public:
    /// `parent` is the editor the popup completes in.
    explicit MySyntaxMenu(QWidget *parent = nullptr);

    /// The editor that gets Backspace (the parent until set).
    void setTarget(QWidget *target) { m_target = target; }
    /// Shows the entries in font (the editor's: the list reads like the text it completes).
    void setEntryFont(const QFont &font);

    /// The last entry was accepted with Return (not Tab or a click).
    bool returnPressed = false;

signals:
    /// The printable text of a key typed while the popup had the focus; the editor inserts it.
    void keyPressed(QString text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<QWidget> m_target;
};
