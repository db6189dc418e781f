#include "app/fileopeneater.h"

#include "app/applogging.h"
#include "app/tonelith.h"

#include <QDebug>
#include <QFileOpenEvent>

FileOpenEater::FileOpenEater(QObject *parent)
    : QObject(parent)
{}

bool FileOpenEater::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FileOpen)
        return QObject::eventFilter(watched, event);
    const QString path = static_cast<QFileOpenEvent *>(event)->file();
    if (mainWindow)
        mainWindow->loadFileFromSystem(path);
    else
        pendingFiles.append(path);
    qCDebug(lcApp) << "FileOpenEater::eventFilter " << path;
    return true;
}

void FileOpenEater::setMainWindow(Tonelith *window)
{
    mainWindow = window;
    while (!pendingFiles.isEmpty()) {
        const QString path = pendingFiles.takeFirst();
        qCDebug(lcApp) << "FileOpenEater::setMainWindow  opening file" << path;
        if (mainWindow)
            mainWindow->loadFileFromSystem(path);
    }
}
