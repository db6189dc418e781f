#pragma once

#include <cstddef>

/// The bytes of a UTF-8 character that starts with `lead`: 2 to 4 for a lead byte, 1 for an
/// ASCII byte, a continuation byte or a byte no UTF-8 character starts with. Any thread.
constexpr std::size_t utf8SequenceLength(unsigned char lead)
{
    return lead >= 0xf0 && lead < 0xf8   ? 4
           : lead >= 0xe0 && lead < 0xf0 ? 3
           : lead >= 0xc0 && lead < 0xe0 ? 2
                                         : 1;
}

/// The length of the longest start of text, at most length bytes, that does not end inside
/// a UTF-8 character: where a text cut to a byte limit may end. Bytes that are not UTF-8 are
/// kept as they are. Any thread; allocates nothing.
inline std::size_t wholeUtf8Length(const char *text, std::size_t length)
{
    // The last character's first byte: at most three continuation bytes (10xxxxxx) follow it.
    std::size_t start = length;
    while (start > 0 && length - start < 3
           && (static_cast<unsigned char>(text[start - 1]) & 0xc0) == 0x80)
        --start;
    if (start == 0)
        return length; // continuation bytes only: not UTF-8
    const std::size_t needed = utf8SequenceLength(static_cast<unsigned char>(text[start - 1]));
    if (needed == 1)
        return length; // an ASCII byte, or a byte no UTF-8 character starts with
    return length - (start - 1) < needed ? start - 1 : length;
}

/// The bytes of the character that text starts with, at most length (at least 1): its lead
/// byte and the continuation bytes that follow it. A byte that is not UTF-8 is a character of
/// its own. Any thread; allocates nothing.
inline std::size_t utf8CharacterLength(const char *text, std::size_t length)
{
    const std::size_t needed = utf8SequenceLength(static_cast<unsigned char>(text[0]));
    std::size_t bytes = 1;
    while (bytes < needed && bytes < length
           && (static_cast<unsigned char>(text[bytes]) & 0xc0) == 0x80)
        ++bytes;
    return bytes;
}
