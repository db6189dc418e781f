#pragma once

#include <QKeyEvent>
#include <QKeySequence>

/// What a key asks of an editor's history.
enum class UndoKey { None, Undo, Redo };

/// The history step `event` asks for: the platform's Undo and Redo keys, and on every platform
/// Ctrl+Z and Ctrl+Shift+Z (the keypad's modifier aside). GUI thread.
inline UndoKey undoKeyOf(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool z = event->key() == Qt::Key_Z;
    if (event->matches(QKeySequence::Redo)
        || (z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)))
        return UndoKey::Redo;
    if (event->matches(QKeySequence::Undo) || (z && modifiers == Qt::ControlModifier))
        return UndoKey::Undo;
    return UndoKey::None;
}
