#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class Tonelith;

/// Application-wide event filter that turns desktop file-open requests into opened documents.
/// Requests that arrive before the main window exists are queued and opened, oldest first,
/// by setMainWindow().
class FileOpenEater : public QObject
{
    Q_OBJECT
public:
    explicit FileOpenEater(QObject *parent = nullptr);

    /// Consumes file-open events (opening or queueing the path); every other event goes on.
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// Stores the window and opens the queued requests.
    void setMainWindow(Tonelith *window);

    QStringList pendingFiles;
    QPointer<Tonelith> mainWindow;
};
