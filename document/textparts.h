#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QTextDocument;

/// The raw text (QTextDocument::toRawText()) of an editor's document, as a caller of
/// BaseView::textParts() gives it: a copy taken beforehand, in slices (the recovery copies).
using RawTextOf = std::function<QString(QTextDocument *document)>;

/// The parts of a view's whole text (BaseView::getFullText()), as BaseView::textParts() takes
/// them on the GUI thread: the main editor's text as its document holds it (its raw text, line
/// ends still the editor's own separators), one copy of its characters. BaseView::joinFullText()
/// makes the text of them on any thread.
struct ViewTextParts
{
    QString main;    // the main editor's, which holds the text in every view mode
    QString files;   // the embedded files' blocks
    QString appText; // the application section
};

/// The parts of the text a document's file gets (BaseDocument::composeFileText()), as
/// BaseDocument::fileTextParts() takes them on the GUI thread; BaseDocument::joinFileText()
/// makes the text of them on any thread.
struct FileTextParts
{
    bool hasView = false;
    ViewTextParts view;
    bool panel = false; // the name carries a panel: its widgets and presets follow the text
    QString widgets;
    QString presets;
    bool legacy = false; // old format: the legacy blocks follow
    QStringList macOptions;
    QString macWidgets;
    QString macPresets;
    int lineEnding = 0;
};
