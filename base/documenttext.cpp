#include "base/documenttext.h"

#include "base/fileencoding.h"

#include <QIODevice>

#include <utility>

namespace {

// One line of text outside embedded-file blocks: line ends normalised, decoded in the file's
// encoding, ended by "\n".
void appendTextLine(QString &text, QByteArray line, const FileEncoding &encoding)
{
    changeNewLines(line);
    text += encoding.decode(line);
    if (!line.endsWith('\n'))
        text += QLatin1Char('\n');
}

} // namespace

QString readDocumentFile(QIODevice *device, FileEncoding *encoding)
{
    return readDocumentText(device->readAll(), encoding);
}

QString readDocumentText(const QByteArray &bytes, FileEncoding *encoding)
{
    const FileEncoding found = FileEncoding::detect(bytes);
    if (encoding)
        *encoding = found;
    // The file's byte-order mark is skipped here, once: a U+FEFF that starts a line is text.
    const FileEncoding lines(found.kind());
    QString text;
    bool insideBlock = false;
    qsizetype start = found.hasByteOrderMark() ? 3 : 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        QByteArray line = bytes.mid(start, end - start);
        start = end;
        if (line.contains("<CsFileB "))
            insideBlock = true;
        if (insideBlock) {
            text += lines.decode(line);
            if (line.contains("</CsFileB>") && !line.contains("<CsFileB "))
                insideBlock = false;
            continue;
        }
        appendTextLine(text, std::move(line), lines);
    }
    return text;
}

void changeNewLines(QByteArray &line)
{
    // Every line end counts once: CR LF, LF, or a lone CR ("\r\r\n" is two of them).
    line.replace("\r\n", "\n");
    line.replace('\r', '\n');
}
