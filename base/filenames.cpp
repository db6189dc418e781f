#include "base/filenames.h"

#include <QByteArrayView>
#include <QFile>

#include <unistd.h>

namespace {

constexpr char16_t byteEscape = 0xdc00;

/// The bytes of the UTF-8 character `text` begins with, taken whole; 0 when it begins none
/// (a stray byte, a character cut short, an overlong form, a surrogate, beyond U+10FFFF).
qsizetype wholeCharacterLength(QByteArrayView text)
{
    const auto lead = static_cast<unsigned char>(text.front());
    const qsizetype length = lead < 0x80                    ? 1
                             : lead >= 0xc2 && lead <= 0xdf ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
    return length > 0 && length <= text.size() && text.first(length).isValidUtf8() ? length : 0;
}

} // namespace

QString decodeFileName(const QByteArray &bytes)
{
    if (QByteArrayView(bytes).isValidUtf8())
        return QFile::decodeName(bytes);
    QString name;
    qsizetype run = 0; // where the UTF-8 not decoded yet begins
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = wholeCharacterLength(QByteArrayView(bytes).sliced(at));
        if (length > 0) {
            at += length;
            continue;
        }
        name += QFile::decodeName(bytes.sliced(run, at - run));
        name += QChar(char16_t(byteEscape + static_cast<unsigned char>(bytes.at(at))));
        run = ++at;
    }
    return name + QFile::decodeName(bytes.sliced(run));
}

int fileNameByteAt(const QString &name, qsizetype at)
{
    // A low surrogate after a high one is half of a character, not a byte.
    const char16_t c = name.at(at).unicode();
    if (c < byteEscape + 0x80 || c > byteEscape + 0xff
        || (at > 0 && name.at(at - 1).isHighSurrogate()))
        return -1;
    return c - byteEscape;
}

bool isUtf8FileName(const QString &name)
{
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (fileNameByteAt(name, at) >= 0)
            return false;
    }
    return true;
}

QByteArray encodeFileName(const QString &name)
{
    QByteArray bytes;
    qsizetype run = 0; // where the characters not encoded yet begin
    for (qsizetype at = 0; at < name.size(); ++at) {
        const int byte = fileNameByteAt(name, at);
        if (byte < 0)
            continue;
        bytes += QFile::encodeName(name.sliced(run, at - run));
        bytes += char(byte);
        run = at + 1;
    }
    return run == 0 ? QFile::encodeName(name) : bytes + QFile::encodeName(name.sliced(run));
}

bool setCurrentFolder(const QString &folder)
{
    return ::chdir(encodeFileName(folder).constData()) == 0;
}
