#pragma once

#include <QDockWidget>
#include <QRect>

class QCloseEvent;
class QContextMenuEvent;
class QMouseEvent;
class QScrollArea;
class QStackedWidget;
class WidgetLayout;

/// The "Widgets" dock: shows the panel of the current document inside a scroll area (one
/// page of its stack), tells the panel whether it is docked and where it is scrolled, and
/// passes its own mouse and context-menu events on to the panel. The main window hands the
/// panel over on every change of the current document. GUI thread only.
class WidgetPanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit WidgetPanel(QWidget *parent = nullptr);
    /// A panel still inside is handed back to nobody but not deleted: it belongs to its
    /// document.
    ~WidgetPanel() override;

    /// Shows the panel in the dock inside a new scroll area, marks it contained and fits it to
    /// its widgets without reporting a change; the dock keeps its own place and size.
    void addWidgetLayout(WidgetLayout *panel);
    /// Takes the current panel out (the caller owns it, without a parent), stores
    /// outerGeometry in it and marks it free; the page goes. Null when the dock is empty.
    WidgetLayout *takeWidgetLayout(QRect outerGeometry);
    /// The dock's geometry while it shows a panel and sits at no negative coordinate, else
    /// an empty rectangle at (0, 0).
    QRect getOuterGeometry();
    /// The panel shown, or null.
    WidgetLayout *widgetLayout() const;

public slots:
    /// Shows and raises the dock (true) or hides it (false).
    void showAndRaise(bool show);

signals:
    /// The user closed the dock (always false).
    void Close(bool visible);

protected:
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    /// Either scroll bar of the page moved: the panel corrects its mouse positions.
    void scrollBarMoved(int value);

private:
    QScrollArea *currentPage() const;

    QStackedWidget *m_stack;
};
