#pragma once

// Reads back the header of a WAV file a run wrote, as a sound-file reader would.

#include <QByteArray>
#include <QString>
#include <QtEndian>

/// Empty when `bytes` is a whole WAV file: "RIFF" whose size is the file's size less 8, and a
/// "data" chunk that is not empty and reaches to the end of the file in whole frames (the
/// block size of its "fmt " chunk). Otherwise what is wrong.
inline QString wavDefect(const QByteArray &bytes)
{
    const auto word = [&bytes](qsizetype at) {
        return qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return QStringLiteral("no WAV header (%1 bytes)").arg(bytes.size());
    if (word(4) != quint32(bytes.size() - 8))
        return QStringLiteral("RIFF size %1 in a file of %2 bytes").arg(word(4)).arg(bytes.size());
    quint16 blockAlign = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = word(at + 4);
        if (id == "fmt " && at + 8 + 14 <= bytes.size())
            blockAlign = qFromLittleEndian<quint16>(bytes.constData() + at + 8 + 12);
        if (id == "data") {
            if (size == 0)
                return QStringLiteral("data size 0 in a file of %1 bytes").arg(bytes.size());
            if (at + 8 + qsizetype(size) != bytes.size())
                return QStringLiteral("data size %1 from byte %2 in a file of %3 bytes")
                    .arg(size)
                    .arg(at + 8)
                    .arg(bytes.size());
            if (blockAlign == 0 || size % blockAlign != 0)
                return QStringLiteral("data size %1 in frames of %2 bytes")
                    .arg(size)
                    .arg(blockAlign);
            return QString();
        }
        at += 8 + qsizetype(size) + (size & 1);
    }
    return QStringLiteral("no data chunk");
}
