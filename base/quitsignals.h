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
    /// From now on, for the rest of the process, a write to a pipe or socket that nobody reads
    /// (standard output into `tee` that a Ctrl+C ended) fails with EPIPE instead of ending the
    /// program with SIGPIPE. The programs it starts get SIGPIPE's default action; one the
    /// program was started with ignored stays ignored. Elsewhere than on a Unix system it does
    /// nothing. Any thread.
    static void keepBrokenPipesFromEnding();

signals:
    /// The first signal has come: the program is to end as if with `128 + number`.
    void received(int number);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    bool m_installed = false;
};
