#pragma once

#include <QWidget>

class QMouseEvent;

/// The floating box in which the editor view shows an opcode's syntax next to the text
/// cursor. It holds one label, made by the view; a click hides it. GUI thread only.
class HoverWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HoverWidget(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
