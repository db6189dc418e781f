#include "vornlineedit.h"

VornLineEdit::VornLineEdit(QWidget *parent)
    : VornText(parent, QStringLiteral("BSBLineEdit"), QStringLiteral("edit"), nullptr)
{}

VornLineEdit::~VornLineEdit() = default;
