#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class Tonelith;

/// Application-wide event filter that turns desktop file-open requests into opened documents.
/// The requests that arrive together (in one turn of the event loop: a desktop hands several
/// files over as one event each) are opened together, as the command line's files are: those
/// beyond the document limit are named in one message. Requests that arrive before the main
/// window exists are queued and opened by setMainWindow(); those that arrive while a dialog
/// is open wait until it has closed (it serves the document it was opened for).
class FileOpenEater : public QObject
{
    Q_OBJECT
public:
    explicit FileOpenEater(QObject *parent = nullptr);

    /// Consumes file-open events (queueing the path); every other event goes on.
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// Stores the window and opens the queued requests.
    void setMainWindow(Tonelith *window);

    QStringList pendingFiles;
    QPointer<Tonelith> mainWindow;

private:
    /// Opens the queued requests together, unless a dialog is open.
    void openPending();

    QTimer m_openTimer; // the end of the turn of the event loop the requests came in
};
