#include "mysyntaxmenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>

namespace {

/// Text a key may type into the editor: no shortcut (Ctrl, Alt, Meta) and no control
/// character, so that Ctrl+S or Escape-like keys never write invisible characters.
bool isTypedText(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    }
    return true;
}

/// The popup's look, light or dark as the editor it completes, its entries in the font the
/// rule gives.
QString menuSheet(const QString &fontRule, bool dark)
{
    const QString ground = dark ? QStringLiteral("#31363b") : QStringLiteral("#f8f8f8");
    const QString text = dark ? QStringLiteral("#b4b4f0") : QStringLiteral("#5050A0");
    return QStringLiteral("QMenu { background-color: %1; color: %2 !important; border-radius: 4px;"
                          " menu-scrollable: 1; padding: 4px; }"
                          "QMenu::item { ")
               .arg(ground, text)
           + fontRule
           + QStringLiteral(" padding: 0px 4px 0px 4px; }"
                            "QMenu::item:selected { color: %1; background-color: #3daee9; }"
                            "QMenu::separator { background-color: #7070c0; }")
                 .arg(dark ? QStringLiteral("#fcfcfc") : ground);
}

} // namespace

MySyntaxMenu::MySyntaxMenu(QWidget *parent)
    : QMenu(parent)
    , m_target(parent)
{
    setStyleSheet(menuSheet(QStringLiteral("font-family: monospace; font-size: 12px;"), false));
}

void MySyntaxMenu::setEntryFont(const QFont &font, bool dark)
{
    setFont(font);
    // The sheet decides the entries' font: the editor's goes into it.
    const QString size = font.pointSizeF() > 0
                             ? QString::number(font.pointSizeF()) + QStringLiteral("pt")
                             : QString::number(font.pixelSize()) + QStringLiteral("px");
    QString family = font.family();
    family.remove(QLatin1Char('"'));
    const QString sheet =
        menuSheet(QStringLiteral("font-family: \"%1\"; font-size: %2;").arg(family, size), dark);
    if (styleSheet() != sheet) // a new sheet polishes the popup again
        setStyleSheet(sheet);
}

void MySyntaxMenu::passToTarget(QKeyEvent *event)
{
    close();
    if (m_target)
        QCoreApplication::sendEvent(m_target, event);
}

void MySyntaxMenu::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        hide();
        return;
    case Qt::Key_Return:
        // A list that came by itself, with no entry chosen in it (by the arrows or the
        // mouse): the Return was meant for the text, as the user typed it.
        if (!m_askedFor && !activeAction()) {
            passToTarget(event);
            return;
        }
        [[fallthrough]];
    case Qt::Key_Tab: {
        QAction *action = activeAction() ? activeAction() : defaultAction();
        returnPressed = event->key() == Qt::Key_Return;
        close();
        if (action)
            action->trigger();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        QMenu::keyPressEvent(event);
        returnPressed = false;
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Enter:
        passToTarget(event);
        return;
    default:
        // Typing goes on in the editor as if the popup had not been there (a blank or a comma
        // there opens no new list, a comma and a blank show the parameter hint).
        if (isTypedText(event))
            passToTarget(event);
        else
            close();
        return;
    }
}
