#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class TextEditLineNumbers;
class QPaintEvent;

/// The gutter of a TextEditLineNumbers: line numbers (the cursor's line bold), debug markers
/// and the current debugger line. A child of its editor. GUI thread only.
class LineNumberArea : public QWidget
{
    Q_OBJECT
public:
    explicit LineNumberArea(TextEditLineNumbers *editor);

    QSize sizeHint() const override;

    TextEditLineNumbers *editor;
    /// Copy of the editor's marked lines, replaced at every change.
    QList<int> debugLines;
    /// 1-based line of the current debugger stop; negative: none.
    int currentDebugLine = -1;
    /// Space right of the numbers, counted twice in the width.
    int numberMargin = 8;
    /// Size of the number font relative to the editor's font.
    double fontScale = 0.8;
    QColor backgroundColor = QColor("#A0A0A0");
    QColor numberColor = QColor("#303030");

protected:
    void paintEvent(QPaintEvent *event) override;
};
