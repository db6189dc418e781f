#include "app/documentrecovery.h"

#include "app/applogging.h"
#include "app/privatetemp.h"
#include "app/tonelith.h"
#include "base/documenttext.h"
#include "base/fileencoding.h"
#include "base/filenames.h"
#include "base/filereading.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/filestamp.h"
#include "engine/options.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <sys/stat.h>

namespace {

// A file's size and modification time, in ns; false when there is no file to stat.
bool statFile(const QString &fileName, qint64 *size, qint64 *timeNs)
{
    struct stat info = {};
    if (fileName.isEmpty() || ::stat(encodeFileName(fileName).constData(), &info) != 0)
        return false;
    *size = info.st_size;
    *timeNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

// The name a copy's document is shown by: its file, or "untitled.csd".
QString shownName(const QString &fileName)
{
    return fileName.isEmpty() ? QStringLiteral("untitled.csd") : QDir::toNativeSeparators(fileName);
}

} // namespace

DocumentRecovery::DocumentRecovery(Tonelith *window, const QString &root)
    : QObject(window)
    , m_window(window)
    , m_store(root)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DocumentRecovery::onTimeout);
}

DocumentRecovery::~DocumentRecovery() = default;

void DocumentRecovery::watch(DocumentPage *page)
{
    if (!page || m_pages.contains(page))
        return;
    Watched &watched = m_pages[page];
    watched.id = m_store.newId();
    takeBase(page, watched);
    // Every edit, and an undo back to the text saved, reports one of these.
    connect(page, &BaseDocument::modified, this, [this, page] { onEdited(page); });
    connect(page, &BaseDocument::unmodified, this, [this, page] { onEdited(page); });
    connect(page, &QObject::destroyed, this, [this, page] { onPageGone(page); });
    // A document that starts modified (a joined orchestra and score) is copied too.
    if (page->isModified())
        onEdited(page);
}

void DocumentRecovery::takeBase(DocumentPage *page, Watched &watched)
{
    if (!statFile(page->getFileName(), &watched.baseSize, &watched.baseTimeNs)) {
        watched.baseSize = -1;
        watched.baseTimeNs = -1;
    }
}

void DocumentRecovery::onEdited(DocumentPage *page)
{
    const auto found = m_pages.find(page);
    if (found == m_pages.end())
        return;
    found->changedMs = m_clock();
    found->due = true;
    // One timer for all the documents, started once for a pause: a key only notes its time.
    m_sinceEdit.start();
    if (!m_timer.isActive() && !m_keeping) {
        m_sinceFirstDue.start();
        m_timer.start(m_intervalMs);
    }
}

void DocumentRecovery::onTimeout()
{
    const qint64 quiet = m_sinceEdit.elapsed();
    if (quiet < m_intervalMs && m_sinceFirstDue.elapsed() < maxDelayMs) {
        m_timer.start(int(m_intervalMs - quiet)); // the edits go on
        return;
    }
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        if (it->due)
            update(it.key());
    }
}

void DocumentRecovery::update(DocumentPage *page)
{
    Watched &watched = m_pages[page];
    watched.due = false;
    const QString name = page->getFileName();
    const bool untitledRun = PrivateTemp::isUntitledRunPath(name);
    if (page->isModified() || untitledRun) {
        RecoveryStore::Header header;
        header.fileName = untitledRun ? QString() : name;
        header.changedMs = watched.changedMs != 0 ? watched.changedMs : m_clock();
        header.encoding = page->fileEncoding.kind();
        header.byteOrderMark = page->fileEncoding.hasByteOrderMark();
        header.baseSize = watched.baseSize;
        header.baseTimeNs = watched.baseTimeNs;
        // The text Save would write: its parts are taken here, at the cost of one copy of the
        // editors' characters; the store's worker joins them and writes the copy.
        m_store.write(watched.id, header, [parts = page->fileTextParts()] {
            return BaseDocument::joinFileText(parts);
        });
        watched.copied = true;
    } else if (watched.copied) {
        m_store.remove(watched.id);
        watched.copied = false;
    }
}

void DocumentRecovery::documentSaved(DocumentPage *page)
{
    const auto found = m_pages.find(page);
    if (found == m_pages.end())
        return;
    takeBase(page, *found);
    update(page);
}

void DocumentRecovery::onPageGone(DocumentPage *page)
{
    const Watched watched = m_pages.take(page);
    // Closed answering No, reloaded, or closed by a quit that asked. A quit on a signal keeps
    // the copy for the next start.
    if (watched.copied && !m_keeping)
        m_store.remove(watched.id);
}

void DocumentRecovery::keepAll()
{
    m_timer.stop();
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
        update(it.key());
    m_keeping = true;
    m_store.waitForWrites();
}

bool DocumentRecovery::isKept(DocumentPage *page) const
{
    const auto found = m_pages.constFind(page);
    return found != m_pages.constEnd() && found->copied && m_store.isKept(found->id);
}

void DocumentRecovery::finish()
{
    m_timer.stop();
    m_store.close();
}

void DocumentRecovery::offer()
{
    const QList<RecoveryStore::Copy> copies = m_store.leftovers();
    if (copies.isEmpty()) {
        m_store.releaseLeftovers();
        return;
    }
    const QLocale locale;
    QStringList lines;
    for (const RecoveryStore::Copy &copy : copies) {
        lines << tr("%1, last changed %2")
                     .arg(shownName(copy.header.fileName),
                          locale.toString(QDateTime::fromMSecsSinceEpoch(copy.header.changedMs),
                                          QLocale::ShortFormat));
    }
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.title = tr("Tonelith");
    request.text =
        tr("Tonelith ended without saving these documents, and kept their unsaved text:\n\n%1\n\n"
           "Restore opens each as a modified document, to be saved or closed: its file stays as "
           "it is until you save it. Discard throws the unsaved text away.")
            .arg(lines.join(QLatin1Char('\n')));
    request.buttons = QMessageBox::Yes | QMessageBox::Discard;
    request.defaultButton = QMessageBox::Yes;
    request.buttonTexts = {{QMessageBox::Yes, tr("Restore")},
                           {QMessageBox::Discard, tr("Discard")}};
    const QMessageBox::StandardButton answer = UserPrompt::message(m_window, request);
    if (answer == QMessageBox::Discard) {
        for (const RecoveryStore::Copy &copy : copies) {
            if (!m_store.discard(copy))
                qCDebug(lcApp) << "DocumentRecovery: cannot remove" << copy.path;
        }
    } else if (answer == QMessageBox::Yes) {
        // The empty untitled document of a start gives way to the documents restored, as it
        // does to the last session's.
        const QList<DocumentPage *> &pages = m_window->documents();
        DocumentPage *blank = pages.size() == 1 && pages.first()->getFileName().isEmpty()
                                      && !pages.first()->isModified()
                                  ? pages.first()
                                  : nullptr;
        QList<RecoveryStore::Copy> restored;
        QStringList left;
        // Of two copies of one file (of two instances that ended), the newest takes its name;
        // the others open untitled beside it (the copies come oldest first).
        QHash<QString, qint64> newest;
        for (const RecoveryStore::Copy &copy : copies)
            newest[copy.header.fileName] = copy.header.changedMs;
        for (const RecoveryStore::Copy &copy : copies) {
            const bool untitled = newest.value(copy.header.fileName) != copy.header.changedMs;
            if (restore(copy, untitled))
                restored << copy;
            else
                left << shownName(copy.header.fileName);
        }
        // A copy goes once the restored document's own copy is on disk.
        m_store.waitForWrites();
        for (const RecoveryStore::Copy &copy : std::as_const(restored))
            m_store.discard(copy);
        const int blankIndex = static_cast<int>(pages.indexOf(blank));
        if (!restored.isEmpty() && blankIndex >= 0) {
            m_window->deleteTab(blankIndex);
            m_window->changePage(m_window->currentIndex());
        }
        if (!left.isEmpty()) {
            UserPrompt::warning(m_window, tr("Tonelith"),
                                tr("These documents could not be restored:\n\n%1\n\nTheir text "
                                   "is kept and offered again at the next start.")
                                    .arg(left.join(QLatin1Char('\n'))));
        }
    }
    // Without an answer (the question closed, a signal) the copies wait for a later start.
    m_store.releaseLeftovers();
}

bool DocumentRecovery::restore(const RecoveryStore::Copy &copy, bool untitled)
{
    if (m_window->documents().size() >= Tonelith::maxDocuments)
        return false;
    QString saved;
    if (!RecoveryStore::readText(copy.path, &saved)) {
        qCDebug(lcApp) << "DocumentRecovery: cannot read" << copy.path;
        return false;
    }
    // The copy holds what Save would have written: it opens as that file would.
    const QString text = readDocumentText(FileEncoding(FileEncoding::Utf8, true).encode(saved));
    const RecoveryStore::Header &header = copy.header;
    QString name = untitled ? QString() : header.fileName;
    if (!name.isEmpty()) {
        // A file open already (the last session's documents reopen first) takes the copy in
        // its place; one with changes of its own keeps them, and the copy opens untitled.
        const int open = m_window->isOpen(name);
        if (open >= 0 && m_window->documents().at(open)->isModified()) {
            name.clear();
        } else if (open >= 0) {
            m_window->deleteTab(open);
            m_window->setCurrentIndex(open - 1);
        }
    }
    const int kind =
        qBound(int(FileEncoding::Utf8), header.encoding, int(FileEncoding::Windows1252));
    FileEncoding encoding(FileEncoding::Kind(kind), header.byteOrderMark);
    FileStamp stamp;
    qint64 size = -1;
    qint64 timeNs = -1;
    if (!name.isEmpty() && statFile(name, &size, &timeNs)) {
        // The file is read as Open reads it, for its encoding and its stamp; it is not
        // written. Changed since the copy's document read it (or unreadable now), a save
        // first asks whether to replace it.
        QFile file;
        QString problem;
        const bool same = size == header.baseSize && timeNs == header.baseTimeNs;
        if (size <= Tonelith::maxFileBytes && openRegularFile(name, &file, &problem)) {
            const QByteArray bytes = file.readAll();
            encoding = FileEncoding::detect(bytes);
            stamp = same ? FileStamp::of(name, bytes) : FileStamp::outdated(name);
        } else {
            stamp = FileStamp::outdated(name);
        }
    }
    if (!m_window->makeNewPage(name, text))
        return false;
    DocumentPage *page = m_window->currentPage();
    page->fileEncoding = encoding;
    page->fileStamp = stamp;
    if (isProtectedFile(name, m_window->options()->csdocdir))
        page->saveAsOnNextSave = true;
    // Based on the file as the copy's document read it, and changed when it was.
    Watched &watched = m_pages[page];
    watched.baseSize = name == header.fileName ? header.baseSize : -1;
    watched.baseTimeNs = name == header.fileName ? header.baseTimeNs : -1;
    page->setModified(true);
    watched.changedMs = header.changedMs;
    update(page);
    return true;
}
