#pragma once

#include <QByteArray>
#include <QString>

class FileEncoding;
class QIODevice;

/// A document file's text in the file's own encoding (stored in *encoding when given): the
/// lines of embedded-file blocks ("<CsFileB " to "</CsFileB>") byte for byte; every other line
/// with its line end made "\n" (one added where the last line has none). The program's window
/// and the standalone application's player read a document this one way. Any thread.
QString readDocumentFile(QIODevice *device, FileEncoding *encoding = nullptr);
/// readDocumentFile() of a file's bytes already read.
QString readDocumentText(const QByteArray &bytes, FileEncoding *encoding = nullptr);
/// Replaces every "\r\n" by "\n", then every remaining "\r" by "\n": each line end counts once,
/// so "\r\r\n" (a lone carriage return, then a pair) becomes two "\n".
void changeNewLines(QByteArray &line);
