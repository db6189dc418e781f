#pragma once

// What the highlighter made of a line: the format each character is shown in.

#include <QList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextLayout>

/// The format of each character of `block` (a default format where none was set).
inline QList<QTextCharFormat> blockCharFormats(const QTextBlock &block)
{
    QList<QTextCharFormat> formats(block.text().size());
    const QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
    for (const QTextLayout::FormatRange &range : ranges) {
        for (int i = range.start; i < range.start + range.length && i < formats.size(); ++i)
            formats[i] = range.format;
    }
    return formats;
}
