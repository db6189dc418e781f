#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns SIGINT, SIGTERM and SIGHUP (Ctrl+C, `kill`, a closed terminal or a logout) into a
/// quit through the event loop. The handler only writes the signal's number into a pipe; a
/// notifier on the GUI thread reads it and emits received(). A second signal ends the program
/// at once, with the status 128 + its number. A signal the program was started with ignored
/// (`nohup`, a background job) stays ignored. Csound's own handlers stay off (every instance
/// is made through createCsound()). Elsewhere than on a Unix system it does nothing. GUI
/// thread only; one object at a time.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    /// Installs the handlers. A signal that comes before start() waits for it.
    explicit QuitSignals(QObject *parent = nullptr);
    /// Puts the handlers that were there before back.
    ~QuitSignals() override;

    /// From now on a signal is read in the event loop and reported by received().
    void start();
    /// True when the handlers are in place.
    bool isInstalled() const { return m_installed; }
    /// The number of the first signal received in this process, 0 while none has come. Any
    /// thread.
    static int signalNumber();
    /// The exit status of a program ended by that signal (128 + its number), or `status`
    /// while none has come.
    static int exitStatus(int status);

signals:
    /// The first signal has come: the program is to end as if with `128 + number`.
    void received(int number);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};
