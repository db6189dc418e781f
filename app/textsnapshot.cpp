#include "app/textsnapshot.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

TextSnapshot::TextSnapshot(QObject *parent)
    : QObject(parent)
{
    m_slice.setSingleShot(true);
    connect(&m_slice, &QTimer::timeout, this, &TextSnapshot::copySlice);
}

void TextSnapshot::start(QTextDocument *document)
{
    cancel();
    if (!document)
        return;
    m_document = document;
    restart(0);
}

void TextSnapshot::restart(int delayMs)
{
    m_revision = m_document->revision();
    m_nextBlock = 0;
    m_text.clear();
    m_text.reserve(m_document->characterCount());
    m_slice.start(delayMs);
}

void TextSnapshot::cancel()
{
    m_slice.stop();
    m_document = nullptr;
    m_text = QString();
}

void TextSnapshot::copySlice()
{
    if (!m_document) {
        cancel();
        return;
    }
    // An edit since the copy began: what was copied is not that text any more. The copy starts
    // again once the edits pause: while keys follow one another, each would only start it over
    // again, and every key would wait behind a slice of it.
    if (m_document->revision() != m_revision) {
        restart(restartDelayMs);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = m_document->findBlockByNumber(m_nextBlock);
    // The clock is read every 64 lines: reading it costs more than a line.
    while (block.isValid()) {
        if (m_nextBlock > 0)
            m_text += QLatin1Char('\n');
        m_text += block.text();
        block = block.next();
        ++m_nextBlock;
        if ((m_nextBlock & 63) == 0 && block.isValid() && clock.nsecsElapsed() >= sliceNs) {
            m_slice.start(0);
            return;
        }
    }
    const QString text = m_text;
    cancel();
    emit finished(text);
}
