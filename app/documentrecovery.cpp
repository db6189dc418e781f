#include "app/documentrecovery.h"

#include "app/applogging.h"
#include "app/privatetemp.h"
#include "app/rawtextcopy.h"
#include "app/textsnapshot.h"
#include "app/tonelith.h"
#include "base/documenttext.h"
#include "base/fileencoding.h"
#include "base/filenames.h"
#include "base/filereading.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/filestamp.h"
#include "engine/options.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QStringList>
#include <QTextDocument>

#include <sys/stat.h>

namespace {

// A regular file's size and modification time, in ns; false when there is none: a name that
// leads to no file, a folder, a FIFO or a device (which opening could wait for or act on).
bool statRegularFile(const QString &fileName, qint64 *size, qint64 *timeNs)
{
    struct stat info = {};
    if (fileName.isEmpty() || ::stat(encodeFileName(fileName).constData(), &info) != 0
        || !S_ISREG(info.st_mode))
        return false;
    *size = info.st_size;
    *timeNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

// `text` with its control characters, and the line and paragraph separators, made visible as
// escapes (\n, \x1b, \u2028), which every font shows: a name from a copy's header holds what its
// file's name held, or what was planted there.
QString withVisibleControls(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == '\n')
            shown += QLatin1String("\\n");
        else if (code == '\r')
            shown += QLatin1String("\\r");
        else if (code == '\t')
            shown += QLatin1String("\\t");
        else if (code < 0x20 || code == 0x7f)
            shown += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        else if (c.category() == QChar::Other_Control || code == 0x2028 || code == 0x2029)
            shown += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// The name a copy's document is shown by: its file, or "untitled.csd".
QString shownName(const QString &fileName)
{
    return fileName.isEmpty() ? QStringLiteral("untitled.csd")
                              : withVisibleControls(QDir::toNativeSeparators(fileName));
}

// When a copy's document was last changed; empty for a time no copy can have been made at
// (before 1970, after the year 9999: a header of another making).
QString changeTime(qint64 ms)
{
    constexpr qint64 lastMs = 253402300799999; // 9999-12-31 23:59:59.999 UTC
    if (ms <= 0 || ms > lastMs)
        return QString();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
}

// Names in a box: the first namedCopies, then "and N more", so that it fits the screen.
QString namedList(const QStringList &names)
{
    QStringList lines = names.mid(0, DocumentRecovery::namedCopies);
    if (names.size() > lines.size())
        lines << DocumentRecovery::tr("and %n more", nullptr, int(names.size() - lines.size()));
    return lines.join(QLatin1Char('\n'));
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
    m_slices.setSingleShot(true);
    connect(&m_slices, &QTimer::timeout, this, &DocumentRecovery::onSlice);
    m_store.setReporter(this, [this](const QString &problem) { onKeepingChanged(problem); });
}

DocumentRecovery::~DocumentRecovery()
{
    for (Watched &watched : m_pages)
        delete std::exchange(watched.copier, nullptr);
}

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
    if (!statRegularFile(page->getFileName(), &watched.baseSize, &watched.baseTimeNs)) {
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

bool DocumentRecovery::needsCopy(DocumentPage *page) const
{
    return page->isModified() || PrivateTemp::isUntitledRunPath(page->getFileName());
}

void DocumentRecovery::update(DocumentPage *page)
{
    if (m_keeping) {
        updateNow(page);
        return;
    }
    Watched &watched = m_pages[page];
    watched.due = false;
    if (!needsCopy(page)) {
        stopTaking(watched);
        if (watched.copied) {
            m_store.remove(watched.id);
            watched.copied = false;
        }
        return;
    }
    // A text being taken goes on: it follows the edits made meanwhile. The copier follows the
    // editors the view has now (the split view turned on or off changes them).
    const QList<QTextDocument *> documents = page->getView()->rawTextDocuments();
    if (!watched.copier || !watched.copier->isValid() || watched.copier->documents() != documents) {
        delete watched.copier;
        watched.copier = new RawTextCopy(documents, this);
    }
    if (!watched.copier->isTaking()) {
        watched.copier->start();
        m_slices.start(0);
    }
}

void DocumentRecovery::onSlice()
{
    // A slice of one document's text at a time.
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        Watched &watched = it.value();
        RawTextCopy *copier = watched.copier;
        if (!copier || !copier->isTaking())
            continue;
        DocumentPage *page = it.key();
        if (!copier->copySlice(TextSnapshot::sliceNs))
            break; // more of it at the next turn
        // Taken whole: the text as it stands now, whatever was edited meanwhile, unless the
        // view changed its editors or lost one.
        if (copier->isValid() && copier->documents() == page->getView()->rawTextDocuments()) {
            watched.due = false;
            if (needsCopy(page))
                write(
                    page, watched,
                    [copier](QTextDocument *document) { return copier->take(document); }, copier);
            else
                copier->cancel();
        } else {
            copier->cancel();
            update(page);
        }
        break;
    }
    for (const Watched &watched : std::as_const(m_pages)) {
        if (watched.copier && watched.copier->isTaking()) {
            m_slices.start(0);
            return;
        }
    }
}

void DocumentRecovery::updateNow(DocumentPage *page)
{
    Watched &watched = m_pages[page];
    watched.due = false;
    stopTaking(watched);
    if (needsCopy(page)) {
        write(page, watched, [](QTextDocument *document) { return document->toRawText(); });
    } else if (watched.copied) {
        m_store.remove(watched.id);
        watched.copied = false;
    }
}

void DocumentRecovery::write(DocumentPage *page, Watched &watched, const RawTextOf &rawText,
                             RawTextCopy *copier)
{
    const QString name = page->getFileName();
    RecoveryStore::Header header;
    header.fileName = PrivateTemp::isUntitledRunPath(name) ? QString() : name;
    header.changedMs = watched.changedMs != 0 ? watched.changedMs : m_clock();
    header.encoding = page->fileEncoding.kind();
    header.byteOrderMark = page->fileEncoding.hasByteOrderMark();
    header.baseSize = watched.baseSize;
    header.baseTimeNs = watched.baseTimeNs;
    // The text Save would write: its parts are taken here; the store's worker joins them and
    // writes the copy. The copier's last copy goes there too: freeing it would hold the GUI
    // thread as long as a slice of many.
    FileTextParts parts = page->fileTextParts(rawText);
    QList<QString> spent = copier ? copier->releaseSpent() : QList<QString>();
    m_store.write(watched.id, header,
                  [parts = std::move(parts), spent = std::move(spent)]() mutable {
                      spent.clear();
                      return BaseDocument::joinFileText(parts);
                  });
    watched.copied = true;
}

void DocumentRecovery::stopTaking(Watched &watched)
{
    if (watched.copier)
        watched.copier->cancel();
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
    Watched watched = m_pages.take(page);
    delete watched.copier;
    // Closed answering No, reloaded, or closed by a quit that asked: its changes are thrown
    // away. A quit on a signal keeps the copy for the next start.
    if (watched.copied && !m_keeping)
        m_store.remove(watched.id);
}

void DocumentRecovery::keepAll()
{
    m_timer.stop();
    m_slices.stop();
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
        updateNow(it.key());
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
    m_slices.stop();
    for (Watched &watched : m_pages)
        stopTaking(watched);
    m_store.close();
}

void DocumentRecovery::onKeepingChanged(const QString &problem)
{
    if (problem.isEmpty()) {
        if (m_note)
            m_note->hide();
        return;
    }
    if (!m_note) {
        m_note = new QLabel(m_window->statusBar());
        m_note->setObjectName(QStringLiteral("recoveryNote"));
        m_window->statusBar()->addPermanentWidget(m_note);
    }
    // Where the user looks while typing, without taking the keys: the status bar, until a
    // copy is written again. A long problem loses the start of its path, the reason at its
    // end stays; the tip holds it whole.
    const QString said = tr("Unsaved changes cannot be kept for recovery: %1");
    m_note->setToolTip(said.arg(problem));
    m_note->setText(said.arg(m_note->fontMetrics().elidedText(
        problem, Qt::ElideLeft, 60 * m_note->fontMetrics().averageCharWidth())));
    m_note->show();
}

void DocumentRecovery::offer()
{
    const QList<RecoveryStore::Copy> copies = m_store.leftovers();
    if (copies.isEmpty()) {
        m_store.releaseLeftovers();
        return;
    }
    QStringList lines;
    for (const RecoveryStore::Copy &copy : copies) {
        const QString name = shownName(copy.header.fileName);
        const QString time = changeTime(copy.header.changedMs);
        lines << (time.isEmpty() ? tr("%1, last changed at an unknown time").arg(name)
                                 : tr("%1, last changed %2").arg(name, time));
    }
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.title = tr("Tonelith");
    request.text =
        tr("Tonelith ended without saving these documents, and kept their unsaved text:\n\n%1\n\n"
           "Restore opens each as a modified document, to be saved or closed: its file stays as "
           "it is until you save it. Discard throws the unsaved text away.")
            .arg(namedList(lines));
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
        restoreAll(copies);
    }
    // Without an answer (the question closed, a signal) the copies wait for a later start.
    m_store.releaseLeftovers();
}

void DocumentRecovery::restoreAll(const QList<RecoveryStore::Copy> &copies)
{
    // The empty untitled document of a start gives way to the documents restored, as it does
    // to the last session's.
    const QList<DocumentPage *> &pages = m_window->documents();
    DocumentPage *blank =
        pages.size() == 1 && pages.first()->getFileName().isEmpty() && !pages.first()->isModified()
            ? pages.first()
            : nullptr;
    int restored = 0;
    QStringList failed;
    QStringList beyond; // past the document limit
    // Copies that stay where they were although restored: each goes once the copy of its
    // document is on disk.
    QList<std::pair<RecoveryStore::Copy, DocumentPage *>> stayed;
    // Of two copies of one file (of two instances that ended), the newest takes its name;
    // the others open untitled beside it (the copies come oldest first).
    QHash<QString, qint64> newest;
    for (const RecoveryStore::Copy &copy : copies)
        newest[copy.header.fileName] = copy.header.changedMs;
    for (const RecoveryStore::Copy &copy : copies) {
        if (m_window->documents().size() >= Tonelith::maxDocuments) {
            beyond << shownName(copy.header.fileName);
            continue;
        }
        const bool untitled = newest.value(copy.header.fileName) != copy.header.changedMs;
        bool moved = false;
        if (!restore(copy, untitled, &moved)) {
            failed << shownName(copy.header.fileName);
            continue;
        }
        ++restored;
        if (!moved)
            stayed.append({copy, m_window->currentPage()});
    }
    if (!stayed.isEmpty()) {
        m_store.waitForWrites();
        for (const auto &[copy, page] : std::as_const(stayed)) {
            if (isKept(page))
                m_store.discard(copy);
        }
    }
    const int blankIndex = static_cast<int>(pages.indexOf(blank));
    if (restored > 0 && blankIndex >= 0) {
        m_window->deleteTab(blankIndex);
        m_window->changePage(m_window->currentIndex());
    }
    if (!beyond.isEmpty()) {
        UserPrompt::warning(m_window, tr("Tonelith"),
                            tr("At most %1 documents can be open at once. These documents were "
                               "not restored:\n\n%2\n\nTheir text is kept and offered again at the "
                               "next start.")
                                .arg(Tonelith::maxDocuments)
                                .arg(namedList(beyond)));
    }
    if (!failed.isEmpty()) {
        UserPrompt::warning(m_window, tr("Tonelith"),
                            tr("These documents could not be restored:\n\n%1\n\nTheir text "
                               "is kept and offered again at the next start.")
                                .arg(namedList(failed)));
    }
}

bool DocumentRecovery::restore(const RecoveryStore::Copy &copy, bool untitled, bool *copyTaken)
{
    // A copy is read as File > Open reads a file: a large one only when the user says so, one
    // too large for a document never; the question names the copy.
    QString saved;
    if (!m_window->mayReadIntoDocument(copy.path, copy.size))
        return false;
    if (!RecoveryStore::readText(copy.path, &saved, copy.size)) {
        qCDebug(lcApp) << "DocumentRecovery: cannot read" << copy.path;
        return false;
    }
    // The copy holds what Save would have written: it opens as that file would.
    const QString text = readDocumentText(FileEncoding(FileEncoding::Utf8, true).encode(saved));
    saved = QString();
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
    if (!name.isEmpty() && statRegularFile(name, &size, &timeNs)) {
        // The file is read as Open reads it, for its encoding and its stamp, when it is no
        // large one; it is not written. Changed since the copy's document read it (or
        // unreadable now, or large), a save first asks whether to replace it.
        QFile file;
        QString problem;
        const bool same = size == header.baseSize && timeNs == header.baseTimeNs;
        if (size <= Tonelith::largeFileBytes && openRegularFile(name, &file, &problem)) {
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
    // The copy becomes the document's own, on disk as it was until the document's next copy
    // replaces it: a failure to write that one, then a crash, loses nothing.
    *copyTaken = m_store.adopt(watched.id, copy);
    watched.copied = *copyTaken;
    page->setModified(true);
    watched.changedMs = header.changedMs;
    if (*copyTaken)
        update(page);
    else
        updateNow(page);
    return true;
}
