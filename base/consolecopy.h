#pragma once

#include "base/boundedlines.h"

#include <QString>

#include <cstdio>

/// A copy of a console's text for a standard stream (the standard output of a run without a
/// window, the player's standard error), in the local 8-bit encoding. A terminal takes the
/// text as it comes, and shows each line as the console does: growing until it ends, written
/// over after a "\r". Another stream (a pipe, a file) takes the lines the console shows, each
/// once it has ended, whole up to BoundedLines::maxShownLineBytes: the file holds what each
/// line of the console holds. Not thread-safe: its one owner uses it.
class ConsoleCopy
{
public:
    explicit ConsoleCopy(std::FILE *stream);

    /// Copies `text`, one message of the console; false when the stream takes no more
    /// (nobody reads it), errno then saying why.
    [[nodiscard]] bool write(const QString &text);

private:
    std::FILE *m_stream;
    bool m_terminal;
    BoundedLines m_lines{BoundedLines::maxShownLineBytes}; // for a stream that is no terminal
};
