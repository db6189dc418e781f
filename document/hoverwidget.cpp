#include "hoverwidget.h"

HoverWidget::HoverWidget(QWidget *parent)
    : QWidget(parent)
{}
