#pragma once

#include <QByteArray>
#include <QString>

/// How the bytes of a document file became text, and how that text becomes the same kind of
/// bytes again: UTF-8 (with or without a byte-order mark), or, for files that are not valid
/// UTF-8, Latin-1 or Windows-1252. A plain value; any thread.
///
/// The text editors turn a few characters into line ends (the paragraph separator U+2029 and
/// the non-characters U+FDD0 and U+FDD1 mark blocks and frames inside them). Decoded text
/// holds stand-ins for them instead (characters of plane 16), and encode() writes the original
/// characters back. A character of plane 16 that the file itself holds is kept behind a mark
/// (U+10FFFD) that says so, and so no character of a file is lost between opening and saving.
class FileEncoding
{
public:
    enum Kind { Utf8, Latin1, Windows1252 };

    FileEncoding() = default;
    explicit FileEncoding(Kind kind, bool byteOrderMark = false)
        : m_kind(kind)
        , m_byteOrderMark(byteOrderMark)
    {}

    /// The encoding of a file's bytes: UTF-8 when they are valid UTF-8 (a leading byte-order
    /// mark is noted; before bytes that are not UTF-8 it is none), else Windows-1252 when they use
    /// its printable bytes 0x80 to 0x9F, else Latin-1.
    static FileEncoding detect(const QByteArray &bytes);

    /// The bytes as text (a byte-order mark left out), with stand-ins for the characters the
    /// editors cannot hold.
    QString decode(const QByteArray &bytes) const;
    /// The text as bytes of this encoding, stand-ins turned back into their characters and the
    /// byte-order mark written first when the file had one. *complete (when given) becomes
    /// false when a character has no byte in this encoding; it is then written as '?'.
    QByteArray encode(const QString &text, bool *complete = nullptr) const;

    /// Whether every character of the text can be written in this encoding.
    bool canEncode(const QString &text) const;

    /// Text of the editors with the original characters in place of the stand-ins.
    static QString restoreCharacters(QString text);
    /// Text with stand-ins for the characters the editors turn into line ends.
    static QString protectCharacters(QString text);

    Kind kind() const { return m_kind; }
    bool hasByteOrderMark() const { return m_byteOrderMark; }
    /// "UTF-8", "Latin-1 (ISO 8859-1)" or "Windows-1252".
    QString name() const;

    bool operator==(const FileEncoding &other) const
    {
        return m_kind == other.m_kind && m_byteOrderMark == other.m_byteOrderMark;
    }
    bool operator!=(const FileEncoding &other) const { return !(*this == other); }

private:
    Kind m_kind = Utf8;
    bool m_byteOrderMark = false;
};
