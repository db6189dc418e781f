// The virtual keyboard's latency: from a key press in its window to the MIDI instrument's
// print in the document's console, through a running performance (audio module "null",
// ksmps 32, the default buffers). Prints the median and the worst of 50 presses.

#include "app/mainactions.h"
#include "app/tonelith.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "engine/consolewidget.h"
#include "engine/options.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QQuickWidget>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// sendEvent delivers straight to the widget and returns once its handler has run, so the handling
// of the press falls inside the caller's timed span.
void keyboardBenchKey(QWidget *widget, QEvent::Type type)
{
    QKeyEvent event(type, Qt::Key_Z, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

/// Runs the event loop until `done` holds or `limitMs` pass; false on time-out.
template <typename Done> bool keyboardBenchWait(Done done, qint64 limitMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds without running
    // any events. The limit is checked only between passes: a long event handler can overrun it.
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    // Test mode and the redirected settings paths have to be in place before the main window is
    // built, so that the run neither reads nor changes the user's own configuration.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir config;
    QTemporaryDir files;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    // Prompts are answered with Ok at once; nobody is there to close a dialog, which would hold up
    // the run.
    UserPrompt::setHandler([](const PromptRequest &) { return QVariant(int(QMessageBox::Ok)); });

    QFile fixture(QStringLiteral(TONELITH_FIXTURES "/virtualmidi.csd"));
    if (!fixture.open(QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(fixture.readAll());
    const QString path = files.filePath(QStringLiteral("virtualmidi.csd"));
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(text.toUtf8()) < 0)
        return 1;
    copy.close();

    auto *window = new Tonelith({});
    window->options()->rtAudioModule = QStringLiteral("null");
    if (!window->makeNewPage(path, text))
        return 1;
    DocumentPage *page = window->documents().value(window->currentIndex());
    window->play();
    if (!keyboardBenchWait([page] { return page->isRunning(); }, 10000))
        return 1;
    window->mainActions()->virtualKeyboardAct->setChecked(true);
    QQuickWidget *keyboard = qobject_cast<QQuickWidget *>(window->virtualKeyboardWindow());
    keyboard->activateWindow();
    keyboard->setFocus();
    if (!QTest::qWaitForWindowExposed(keyboard))
        return 1;

    // Has to match the text the fixture's instrument prints for the Z key, or the first press
    // times out.
    const QString line = QStringLiteral("note 60 velocity 64");
    std::vector<double> latencies;
    for (int press = 0; press < 50; ++press) {
        // The console keeps earlier prints, so a press is recognised by the count growing: with 3
        // matches before it, the wait ends at the fourth. Counting before the timer starts keeps
        // this scan out of the latency.
        const int before = page->getConsole()->toPlainText().count(line);
        QElapsedTimer timer;
        timer.start();
        keyboardBenchKey(keyboard, QEvent::KeyPress);
        if (!keyboardBenchWait(
                [&] { return page->getConsole()->toPlainText().count(line) > before; }, 5000)) {
            std::fprintf(stderr, "press %d: no print within 5 s\n", press);
            return 1;
        }
        latencies.push_back(timer.nsecsElapsed() / 1e6);
        // Released only after the latency is stored, so the release is not timed and the next
        // press finds the key up.
        keyboardBenchKey(keyboard, QEvent::KeyRelease);
    }
    std::sort(latencies.begin(), latencies.end());
    // With 50 sorted values the median is the mean of the 25th and 26th, at indexes 24 and 25;
    // these depend on the loop's count of presses.
    std::printf("key press to console print, 50 presses: median %.2f ms, worst %.2f ms\n",
                (latencies[24] + latencies[25]) / 2, latencies.back());
    window->stopAll();
    // Gives the performance up to 10 s to end before the window is destroyed; a time-out is
    // ignored and closing goes ahead.
    keyboardBenchWait([page] { return !page->isRunning(); }, 10000);
    window->close();
    delete window;
    return 0;
}
