#pragma once

#include <QWidget>

/// The floating box in which the editor view shows an opcode's syntax next to the text
/// cursor. It holds one label, made by the view. GUI thread only.
class HoverWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HoverWidget(QWidget *parent = nullptr);
};
