#pragma once

#include <QDockWidget>
#include <QPointer>
#include <QRect>

class QCloseEvent;
class QScrollArea;
class WidgetLayout;

/// The widget dock: shows the panel of the current document inside a scroll area. The main
/// window hands the panel over on every change of the current document. GUI thread only.
class WidgetPanel : public QDockWidget
{
    Q_OBJECT
public:
    explicit WidgetPanel(QWidget *parent = nullptr);
    ~WidgetPanel() override;

    /// Shows the panel in the dock (inside a new scroll area), marks it as contained and takes
    /// over its stored outer geometry.
    void addWidgetLayout(WidgetLayout *panel);
    /// Takes the current panel out of the dock, stores `outerGeometry` in it and marks it as
    /// not contained. Null when the dock is empty.
    WidgetLayout *takeWidgetLayout(QRect outerGeometry);
    /// The panel shown, or null.
    WidgetLayout *widgetLayout() const;

public slots:
    /// Shows and raises the dock (true) or hides it (false).
    void showAndRaise(bool show);

signals:
    /// The user closed the dock.
    void Close(bool visible);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<QWidget> m_panel; // a WidgetLayout
    QScrollArea *m_scrollArea = nullptr;
};
