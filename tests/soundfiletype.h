#pragma once

// Whether a sound file is of the type a render was asked for, read from its own bytes (the
// tests need no libsndfile of their own).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

/// True when the file at `path` begins as a file of Csound's type `type` ("wav", "aiff",
/// "ogg", ...) does. A headerless raw file need only hold samples; a Sound Designer II file
/// keeps its header in the resource fork libsndfile writes beside it ("._name").
inline bool isSoundFileOfType(const QString &path, const QString &type)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64);
    if (head.size() < 16)
        return false;
    const auto at = [&head](int offset, const char *text) {
        return head.mid(offset, qsizetype(qstrlen(text))) == text;
    };
    // The format tag of a RIFF file's first chunk, "fmt " as libsndfile writes it.
    const auto riffTag = [&head] {
        return static_cast<unsigned char>(head.at(20))
               | static_cast<unsigned char>(head.at(21)) << 8;
    };
    if (type == QLatin1String("wav"))
        return at(0, "RIFF") && at(8, "WAVEfmt ") && riffTag() != 0xfffe;
    if (type == QLatin1String("wavex"))
        return at(0, "RIFF") && at(8, "WAVEfmt ") && riffTag() == 0xfffe;
    if (type == QLatin1String("aiff"))
        return at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"));
    if (type == QLatin1String("au"))
        return at(0, ".snd");
    if (type == QLatin1String("avr"))
        return at(0, "2BIT");
    if (type == QLatin1String("caf"))
        return at(0, "caff");
    if (type == QLatin1String("flac"))
        return at(0, "fLaC");
    if (type == QLatin1String("htk"))
        return head.size() >= 12; // a header of counts only: four numbers
    if (type == QLatin1String("ircam"))
        return (static_cast<unsigned char>(head.at(0)) == 0x64
                && static_cast<unsigned char>(head.at(1)) == 0xa3)
               || (static_cast<unsigned char>(head.at(2)) == 0xa3
                   && static_cast<unsigned char>(head.at(3)) == 0x64);
    if (type == QLatin1String("mat4"))
        return head.indexOf("samplerate") == 20; // the first matrix, after its header
    if (type == QLatin1String("mat5"))
        return at(0, "MATLAB 5.0 MAT-file");
    if (type == QLatin1String("nist"))
        return at(0, "NIST_1A");
    if (type == QLatin1String("paf"))
        return at(0, " paf") || at(0, "fap ");
    if (type == QLatin1String("pvf"))
        return at(0, "PVF1");
    if (type == QLatin1String("raw"))
        return true;
    if (type == QLatin1String("sd2")) {
        const QFileInfo info(path);
        return QFileInfo(info.dir().filePath(QStringLiteral("._") + info.fileName())).size() > 0;
    }
    if (type == QLatin1String("sds"))
        return static_cast<unsigned char>(head.at(0)) == 0xf0
               && static_cast<unsigned char>(head.at(1)) == 0x7e;
    if (type == QLatin1String("svx"))
        return at(0, "FORM") && (at(8, "8SVX") || at(8, "16SV"));
    if (type == QLatin1String("voc"))
        return at(0, "Creative Voice File");
    if (type == QLatin1String("w64"))
        return at(0, "riff");
    if (type == QLatin1String("ogg"))
        return at(0, "OggS");
    return false;
}
