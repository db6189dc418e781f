#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTimer>

/// Copies the plain text of a document ("\n" between lines, as plainTextOf gives it) in
/// slices of a few milliseconds, so that a large document never holds the GUI thread for a
/// frame. An edit during the copy starts it again. GUI thread only.
class TextSnapshot : public QObject
{
    Q_OBJECT

public:
    explicit TextSnapshot(QObject *parent = nullptr);

    /// Starts copying `document` (a copy under way is dropped). `finished` follows, on a
    /// later turn of the event loop, unless cancelled or the document is destroyed.
    void start(QTextDocument *document);
    /// Drops the copy under way, if any.
    void cancel();
    /// True while a copy is under way.
    bool isRunning() const { return m_document != nullptr; }
    /// The longest time one slice may take, in milliseconds.
    static constexpr int sliceMs = 4;

signals:
    /// The whole text of the document, as it was after the last edit.
    void finished(const QString &text);

private:
    void copySlice();
    QPointer<QTextDocument> m_document;
    int m_revision = 0;
    int m_nextBlock = 0;
    QString m_text;
    QTimer m_slice;
};
