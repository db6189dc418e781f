/*
 * Queues the paths of file-open events and passes them to the main window in batches. Events and
 * setMainWindow() both lead to openPending(), which keeps the queue intact until a window exists
 * and no modal dialog is active.
 */
#include "app/fileopeneater.h"

#include "app/applogging.h"
#include "app/tonelith.h"

#include <QApplication>
#include <QDebug>
#include <QFileOpenEvent>

#include <utility>

namespace {

/// How often files that wait for a dialog to close look again, in ms.
constexpr int dialogRetryMs = 200;

} // namespace

FileOpenEater::FileOpenEater(QObject *parent)
    : QObject(parent)
{
    m_openTimer.setSingleShot(true);
    connect(&m_openTimer, &QTimer::timeout, this, &FileOpenEater::openPending);
}

bool FileOpenEater::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FileOpen)
        return QObject::eventFilter(watched, event);
    const QString path = static_cast<QFileOpenEvent *>(event)->file();
    qCDebug(lcApp) << "FileOpenEater::eventFilter " << path;
    pendingFiles.append(path);
    // A zero timeout fires only after the events already queued, so their paths join this batch. A
    // timer already running, perhaps a dialog retry, is not restarted.
    if (mainWindow && !m_openTimer.isActive())
        m_openTimer.start(0);
    return true;
}

void FileOpenEater::setMainWindow(Tonelith *window)
{
    mainWindow = window;
    openPending();
}

void FileOpenEater::openPending()
{
    if (!mainWindow || pendingFiles.isEmpty())
        return;
    if (QApplication::activeModalWidget()) {
        m_openTimer.start(dialogRetryMs);
        return;
    }
    // Emptied before the call, so a path arriving during it starts a new batch.
    const QStringList files = std::exchange(pendingFiles, {});
    qCDebug(lcApp) << "FileOpenEater::openPending opening" << files;
    mainWindow->loadFilesFromSystem(files);
}
