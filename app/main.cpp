#include "app/applogging.h"
#include "app/commandline.h"
#include "app/fileopeneater.h"
#include "app/mainactions.h"
#include "app/singleinstance.h"
#include "app/tonelith.h"
#include "base/filereading.h"
#include "base/quitsignals.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "engine/csoundengine.h"
#include "engine/options.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QSettings>
#include <QSplashScreen>
#include <QTextStream>
#include <QTranslator>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

const char *const programVersion = "7.0.0-beta1";

// Without a display (QT_QPA_PLATFORM=offscreen) a "--play" run is the whole job: its
// console goes to standard output, and the program ends with the run.
void followHeadlessRun(Tonelith *window, const QString &audioModule)
{
    if (window->currentIndex() < 0 || window->currentIndex() >= window->documents().size())
        return;
    DocumentPage *page = window->documents()[window->currentIndex()];
    // Standard output may be a pipe whose reader has gone (Ctrl+C to "tonelith --play x.csd |
    // tee log" ends tee too): the copying stops at the first write that fails, and the run
    // and the quit go on to their end.
    auto copying = std::make_shared<QMetaObject::Connection>();
    *copying = QObject::connect(
        page->getConsole(), &Console::logMessage, qApp, [copying](const QString &text) {
            const QByteArray bytes = text.toLocal8Bit();
            const auto size = static_cast<size_t>(bytes.size());
            if (std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0)
                return;
            qCDebug(lcApp) << "main: standard output takes no more of the console:"
                           << qt_error_string(errno);
            QObject::disconnect(*copying);
        });
    // The module was replaced for this run only: the stored settings keep the user's.
    QObject::connect(
        page, &DocumentPage::stopSignal, qApp,
        [window, audioModule] {
            if (window->options())
                window->options()->rtAudioModule = audioModule;
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

// Why a file named on the command line cannot be read, as the window would find when it
// opens it; empty when it can.
QString unreadableReason(const QString &fileName)
{
    QFile file;
    QString problem;
    return openRegularFile(fileName, &file, &problem) ? QString() : problem;
}

} // namespace

int main(int argc, char *argv[])
{
    // The message pattern, handler and rules first. Debug lines of our categories reach the
    // terminal only when the logging rules ask for them (see base/logging.h).
    AppLogging::install();
    // A write to a standard output or error nobody reads any more fails; the program goes on.
    QuitSignals::keepBrokenPipesFromEnding();
    // The HTML dock's web engine, made after the application object, shares its contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The application object.
    QApplication app(argc, argv);
    // From here on Ctrl+C, SIGTERM and SIGHUP end the program with 128 + the signal's number.
    // Until the window exists nobody is there to answer: a start-up question that waits (a
    // logout, a run without a display) is closed unanswered and the start ends after it. Once
    // the window exists, it quits without a question, closing what the program writes.
    QuitSignals quitSignals;
    bool signalSeen = false;
    const QMetaObject::Connection beforeWindow =
        QObject::connect(&quitSignals, &QuitSignals::received, &app, [&signalSeen](int) {
            signalSeen = true;
            UserPrompt::setUnattended(true);
            UserPrompt::closeWaiting();
        });
    quitSignals.start();
    // No Csound instance exists before the main window: its constructor sets the library up.
    if (csoundGetVersion() <= 6089) {
        qCDebug(lcApp) << "Csound version too old: "
                       << "7.0";
        UserPrompt::warning(nullptr, QCoreApplication::translate("main", "Csound version mismatch"),
                            QCoreApplication::translate(
                                "main", "This version of Tonelith requires Csound 6.09 or newer. "
                                        "Please download it from <br>")
                                + QStringLiteral("<a href=\"https://csound.com/download.html\">"
                                                 "https://csound.com/download.html</a>"));
        return QuitSignals::exitStatus(0);
    }
    // The command line: help and version end here.
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments().mid(1));
    if (commandLine.help) {
        QTextStream out(stdout);
        out << commandLineHelpText();
        out.flush();
        return 0;
    }
    // A file to play that cannot be read ends the start here, with the reason on the
    // terminal: the window's message box about it may be seen by nobody (no display).
    if (commandLine.play) {
        bool readable = true;
        for (const QString &file : commandLine.files) {
            const QString reason = unreadableReason(file);
            if (reason.isEmpty())
                continue;
            QTextStream(stderr) << QCoreApplication::translate("main", "Cannot read file %1: %2.")
                                       .arg(QDir::toNativeSeparators(file), reason)
                                << "\n";
            readable = false;
        }
        if (!readable)
            return 1;
    }
    // Hand the files to a running instance of this user on this display: this start ends with
    // 0 once that instance has taken them, with 1 when it has not (said on the terminal). A
    // run asked for on the command line is this process's own: its files are never handed
    // over, and it leaves the server name to an instance that answers.
    const QString serverName = SingleInstance::serverName();
    const bool ownRun = commandLine.play && !commandLine.files.isEmpty();
    bool otherInstance = false;
    switch (SingleInstance::handOver(serverName, ownRun ? QStringList() : commandLine.files)) {
    case SingleInstance::ClientResult::HandedOver:
        return QuitSignals::exitStatus(0);
    case SingleInstance::ClientResult::WriteFailed:
        QTextStream(stderr) << QCoreApplication::translate(
            "main", "Could not hand the files over to the running "
                    "Tonelith.")
                            << "\n";
        return 1;
    case SingleInstance::ClientResult::Refused:
        QTextStream(stderr) << QCoreApplication::translate(
            "main", "The running Tonelith did not take the files.")
                            << "\n";
        return 1;
    case SingleInstance::ClientResult::NoAnswer:
        QTextStream(stderr) << QCoreApplication::translate(
            "main", "The running Tonelith did not answer: it may open the files later, or not "
                    "at all.")
                            << "\n";
        return 1;
    case SingleInstance::ClientResult::Connected: {
        otherInstance = true;
        if (ownRun)
            break;
        const auto answer = UserPrompt::warning(
            nullptr, QCoreApplication::translate("main", "Tonelith"),
            QCoreApplication::translate("main", "Another instance is already running. Are you "
                                                "sure you want to open a new window?"),
            QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return QuitSignals::exitStatus(0);
        break;
    }
    case SingleInstance::ClientResult::NoInstance:
        break;
    }
    if (QuitSignals::signalNumber() != 0)
        return QuitSignals::exitStatus(0); // no window to close yet
    // Files the desktop asks to open before the window exists are kept.
    FileOpenEater fileOpenEater;
    app.installEventFilter(&fileOpenEater);
    // The splash screen.
    const QPixmap pixmap(QStringLiteral(":/images/splashscreen.png"));
    auto splash = std::make_unique<QSplashScreen>(pixmap);
    splash->showMessage(QStringLiteral("Version %1").arg(QLatin1String(programVersion)),
                        Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
    splash->show();
    splash->raise();
    QCoreApplication::processEvents();
    // The interface language of the settings.
    QSettings settings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
    settings.beginGroup(QStringLiteral("GUI"));
    const QString language =
        settings.value(QStringLiteral("language"), QLocale::system().name()).toString();
    settings.endGroup();
    QTranslator translator;
    if (translator.load(QStringLiteral(":/translations/tonelith_") + language))
        app.installTranslator(&translator);
    else
        qCDebug(lcApp) << "main: could not load the translator for" << language;
    // The main window. A signal while it is made closes the questions it asks.
    auto *window = new Tonelith(commandLine.files);
    // Other starts of the program hand their files to this one.
    window->setServerName(serverName);
    if (ownRun && otherInstance)
        qCDebug(lcApp) << "main: another instance keeps the local server";
    else if (!window->startServer())
        qCDebug(lcApp) << "Could not start local server.";
    // The window is shown first: the splash screen waits for it to appear.
    window->show();
    splash->finish(window);
    splash.reset();
    qCDebug(lcApp) << "main: the window is shown"; // bench/bench_startup.py waits for this line
    // A run asked for on the command line.
    const bool headlessRun = commandLine.play && !commandLine.files.isEmpty()
                             && QGuiApplication::platformName() == QLatin1String("offscreen");
    const QString audioModule = window->options()->rtAudioModule;
    // A signal closes the window without a question, nobody being there to answer one. The
    // audio module replaced for a run without a display is put back before the settings are
    // written.
    const auto quitWindow = [window, headlessRun, audioModule](int number) {
        if (headlessRun && window->options())
            window->options()->rtAudioModule = audioModule;
        window->forceQuit(128 + number);
    };
    QObject::disconnect(beforeWindow);
    if (signalSeen) {
        quitWindow(QuitSignals::signalNumber());
    } else {
        QObject::connect(&quitSignals, &QuitSignals::received, window, quitWindow);
        if (commandLine.play && !commandLine.files.isEmpty()) {
            if (headlessRun) {
                // No sound device to expect without a display.
                followHeadlessRun(window, audioModule);
                window->options()->rtAudioModule = QStringLiteral("null");
            }
            window->play(true, -1);
            if (headlessRun && !window->mainActions()->runAct->isChecked())
                return 1;
        }
    }
    // Kept file-open requests go to the window; the event loop.
    fileOpenEater.setMainWindow(window);
    const int status = app.exec();
    // A run stuck in a cycle when its document closed ends on its own reaper, and the
    // instances of stopped runs are destroyed (their output files closed) off the GUI thread:
    // give them a moment, as Csound destroys what is left at exit.
    CsoundEngine::waitForAbandonedRuns(std::chrono::seconds(3));
    // A program ended by a signal says which (a second one ends it at once, the same way).
    return QuitSignals::exitStatus(status);
}
