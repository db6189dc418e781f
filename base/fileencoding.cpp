#include "base/fileencoding.h"

#include <QList>
#include <QStringDecoder>

#include <array>

namespace {

// Characters the editors' documents use for their own structure, and the private-use
// characters (plane 16) that stand in for them inside the program.
constexpr std::array<std::pair<char32_t, char32_t>, 3> standIns{{
    {0x2029, 0x10F029}, // paragraph separator: a block break in the editors
    {0xFDD0, 0x10FDD0}, // beginning of a frame
    {0xFDD1, 0x10FDD1}, // end of a frame
}};

// Windows-1252 bytes 0x80 to 0x9F. The five bytes it leaves undefined keep their Latin-1
// meaning (C1 controls), so every byte reads and writes back unchanged.
constexpr std::array<char16_t, 32> windows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const QByteArray utf8ByteOrderMark("\xEF\xBB\xBF");

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text)
    return !decoder.hasError();
}

// Marks that the next character is the file's own, not a stand-in: put before a stand-in, or
// this mark, that the file itself holds.
constexpr char32_t ownCharacter = 0x10FFFD;

// A stand-in, or the mark.
bool needsMark(char32_t codePoint)
{
    if (codePoint == ownCharacter)
        return true;
    for (const auto &pair : standIns) {
        if (codePoint == pair.second)
            return true;
    }
    return false;
}

void appendCodePoint(QString &text, char32_t codePoint)
{
    // Appended as code units: a decoder would take a U+FEFF for a byte-order mark.
    if (QChar::requiresSurrogates(codePoint)) {
        text += QChar(QChar::highSurrogate(codePoint));
        text += QChar(QChar::lowSurrogate(codePoint));
    } else {
        text += QChar(char16_t(codePoint));
    }
}

QString withStandIns(const QString &text)
{
    QString result;
    result.reserve(text.size() + 16);
    for (const uint codePoint : text.toUcs4()) {
        char32_t out = codePoint;
        for (const auto &[original, standIn] : standIns) {
            if (codePoint == original)
                out = standIn;
        }
        if (out == codePoint && needsMark(codePoint))
            appendCodePoint(result, ownCharacter);
        appendCodePoint(result, out);
    }
    return result;
}

QString withOriginals(const QString &text)
{
    QString result;
    result.reserve(text.size());
    const QList<uint> codePoints = text.toUcs4();
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        char32_t out = codePoints[i];
        if (out == ownCharacter && i + 1 < codePoints.size()) {
            appendCodePoint(result, codePoints[++i]);
            continue;
        }
        for (const auto &[original, standIn] : standIns) {
            if (out == standIn)
                out = original;
        }
        appendCodePoint(result, out);
    }
    return result;
}

// Whether the text holds a character to replace: an original, or one of plane 16 (a
// stand-in, or the file's own character of that range).
bool needsReplacing(const QString &text, bool toStandIn)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xDBC0 && u <= 0xDBFF) // the high surrogates of plane 16
            return true;
        if (toStandIn && (u == 0x2029 || u == 0xFDD0 || u == 0xFDD1))
            return true;
    }
    return false;
}

} // namespace

FileEncoding FileEncoding::detect(const QByteArray &bytes)
{
    // A byte-order mark says UTF-8 only when the bytes are UTF-8: otherwise the file is read
    // as any other 8-bit file, its first three bytes included, and comes back unchanged.
    if (isValidUtf8(bytes))
        return FileEncoding(Utf8, bytes.startsWith(utf8ByteOrderMark));
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte <= 0x9F)
            return FileEncoding(Windows1252);
    }
    return FileEncoding(Latin1);
}

QString FileEncoding::decode(const QByteArray &bytes) const
{
    QString text;
    switch (m_kind) {
    case Utf8: {
        // A U+FEFF that starts the bytes given here is a character (a line may begin with
        // one); only the file's own mark is left out.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        text = decoder.decode(m_byteOrderMark && bytes.startsWith(utf8ByteOrderMark)
                                  ? bytes.mid(utf8ByteOrderMark.size())
                                  : bytes);
        break;
    }
    case Latin1:
        text = QString::fromLatin1(bytes);
        break;
    case Windows1252:
        text.reserve(bytes.size());
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            text +=
                QChar(byte >= 0x80 && byte <= 0x9F ? windows1252High[byte - 0x80] : char16_t(byte));
        }
        break;
    }
    return protectCharacters(text);
}

QByteArray FileEncoding::encode(const QString &text, bool *complete) const
{
    const QString original = restoreCharacters(text);
    if (complete)
        *complete = true;
    QByteArray bytes;
    switch (m_kind) {
    case Utf8:
        if (m_byteOrderMark)
            bytes = utf8ByteOrderMark;
        bytes += original.toUtf8();
        return bytes;
    case Latin1:
    case Windows1252:
        bytes.reserve(original.size());
        for (const QChar c : original) {
            const char16_t u = c.unicode();
            int byte = -1;
            if (m_kind == Windows1252) {
                for (int i = 0; i < 32 && byte < 0; ++i) {
                    if (windows1252High[i] == u)
                        byte = 0x80 + i;
                }
                if (byte < 0 && u <= 0xFF && !(u >= 0x80 && u <= 0x9F))
                    byte = u;
            } else if (u <= 0xFF) {
                byte = u;
            }
            if (byte < 0) {
                if (complete)
                    *complete = false;
                byte = '?';
            }
            bytes += static_cast<char>(byte);
        }
        return bytes;
    }
    return bytes;
}

bool FileEncoding::canEncode(const QString &text) const
{
    bool complete = true;
    encode(text, &complete);
    return complete;
}

QString FileEncoding::restoreCharacters(QString text)
{
    return needsReplacing(text, false) ? withOriginals(text) : text;
}

QString FileEncoding::protectCharacters(QString text)
{
    return needsReplacing(text, true) ? withStandIns(text) : text;
}

QString FileEncoding::name() const
{
    switch (m_kind) {
    case Latin1:
        return QStringLiteral("Latin-1 (ISO 8859-1)");
    case Windows1252:
        return QStringLiteral("Windows-1252");
    case Utf8:
        break;
    }
    return QStringLiteral("UTF-8");
}
