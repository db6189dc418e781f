#pragma once

#include <cstddef>

/// The bytes of a UTF-8 character that starts with `lead`: 2 to 4 for a lead byte (0xC2 to
/// 0xF4), 1 for an ASCII byte, a continuation byte or a byte no UTF-8 character starts with
/// (0xC0 and 0xC1, which only an overlong form would start, and 0xF5 to 0xFF, past U+10FFFF).
/// Any thread.
constexpr std::size_t utf8SequenceLength(unsigned char lead)
{
    return lead >= 0xf0 && lead <= 0xf4  ? 4
           : lead >= 0xe0 && lead < 0xf0 ? 3
           : lead >= 0xc2 && lead < 0xe0 ? 2
                                         : 1;
}

/// Whether `second` may follow the lead byte `lead` in a UTF-8 character: a continuation byte,
/// and after 0xE0, 0xED, 0xF0 and 0xF4 one of the range that makes no overlong form, no
/// surrogate and nothing past U+10FFFF. Any thread.
constexpr bool fitsUtf8Lead(unsigned char lead, unsigned char second)
{
    switch (lead) {
    case 0xe0:
        return second >= 0xa0 && second <= 0xbf;
    case 0xed:
        return second >= 0x80 && second <= 0x9f;
    case 0xf0:
        return second >= 0x90 && second <= 0xbf;
    case 0xf4:
        return second >= 0x80 && second <= 0x8f;
    default:
        return (second & 0xc0) == 0x80;
    }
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
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t needed = utf8SequenceLength(lead);
    if (needed == 1)
        return length; // an ASCII byte, or a byte no UTF-8 character starts with
    if (start < length && !fitsUtf8Lead(lead, static_cast<unsigned char>(text[start])))
        return length; // the byte after the lead rules out a character: not UTF-8
    return length - (start - 1) < needed ? start - 1 : length;
}

/// The bytes of the character that text starts with, at most length (at least 1): its lead
/// byte and the continuation bytes that follow it. A byte that is not UTF-8 is a character of
/// its own. Any thread; allocates nothing.
inline std::size_t utf8CharacterLength(const char *text, std::size_t length)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t needed = utf8SequenceLength(lead);
    if (needed == 1 || length < 2 || !fitsUtf8Lead(lead, static_cast<unsigned char>(text[1])))
        return 1;
    std::size_t bytes = 2;
    while (bytes < needed && bytes < length
           && (static_cast<unsigned char>(text[bytes]) & 0xc0) == 0x80)
        ++bytes;
    return bytes;
}
