#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTimer>

/// Copies the plain text of a document ("\n" between lines, as plainTextOf gives it) in
/// slices of half a millisecond, so that neither a large document nor a key typed meanwhile
/// waits behind it. An edit during the copy starts it again once the edits pause. GUI thread
/// only.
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
    /// The GUI thread's time one slice may take, in nanoseconds (the highlighter's and the word
    /// index's slices take as long: a key due meanwhile waits behind each zero timer of a turn).
    static constexpr qint64 sliceNs = 500000;
    /// How long the text must stay unedited before a copy an edit interrupted starts again.
    static constexpr int restartDelayMs = 250;

signals:
    /// The whole text of the document, as it was after the last edit.
    void finished(const QString &text);

private:
    void copySlice();
    /// Starts the copy of m_document over, its first slice `delayMs` from now.
    void restart(int delayMs);
    QPointer<QTextDocument> m_document;
    int m_revision = 0;
    int m_nextBlock = 0;
    QString m_text;
    QTimer m_slice;
};
