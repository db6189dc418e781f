#pragma once

#include "document/texteditor.h"

#include <QColor>
#include <QList>

class LineNumberArea;
class QResizeEvent;

/// The main editor of a view: a TextEditor with a line-number gutter on its left, which also
/// shows debugger markers and the current debugger line. Numbers start hidden.
/// GUI thread only.
class TextEditLineNumbers : public TextEditor
{
    Q_OBJECT
public:
    explicit TextEditLineNumbers(QWidget *parent = nullptr);

    /// Shows or hides the numbers; the text's left margin follows at once.
    void setLineAreaVisible(bool visible);
    /// Whether the numbers are shown.
    bool isLineAreaVisible() const { return lineAreaVisible; }
    /// Width of the gutter in pixels: room for four digits of the scaled number font.
    int getAreaWidth() const;
    /// Colours of the numbers and of the gutter's background; no repaint of its own.
    void setLineAreaColors(QColor numbers, QColor background);
    /// The 1-based lines that carry a debug marker, in the order marked.
    QList<int> getDebugLines() const { return debugLines; }
    /// The gutter widget (owned by this editor).
    LineNumberArea *getLineArea() const { return lineArea; }

public slots:
    /// Adds a debug marker on a 1-based line; it shows at the gutter's next repaint.
    void markDebugLine(int line);
    /// Removes the first marker on a line (a debug line is logged when there is none).
    void unmarkDebugLine(int line);
    /// The line of the current debugger stop; a negative value removes the arrow.
    void setCurrentDebugLine(int line);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void updateLineArea(int);
    /// The editor repaints `rect` of its viewport (scrolled by `dy` pixels first).
    void onUpdateRequest(const QRect &rect, int dy);

private:
    friend class LineNumberArea;

    LineNumberArea *lineArea = nullptr;
    bool lineAreaVisible = false;
    int leftMargin = 6;
    int cursorLine = 0; // the block the cursor was in at its last move
    QList<int> debugLines;
};
