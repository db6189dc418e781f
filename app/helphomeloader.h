#pragma once

#include <QObject>

class DockHelp;
class QEvent;

/// Loads the help dock's first page, the manual's index (half a megabyte of HTML), once the
/// dock has first been painted: neither the window's construction nor its first frame waits
/// for it, and a dock that stays hidden never loads it. A page the dock shows by then (a
/// help lookup) stays. Lives as a child of the dock; GUI thread.
class HelpHomeLoader : public QObject
{
    Q_OBJECT
public:
    explicit HelpHomeLoader(DockHelp *dock);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void load();

    DockHelp *m_dock;
    bool m_asked = false;
};
