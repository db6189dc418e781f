#include "app/applogging.h"
#include "app/commandline.h"
#include "app/crashsignals.h"
#include "app/documentrecovery.h"
#include "app/fileopeneater.h"
#include "app/mainactions.h"
#include "app/singleinstance.h"
#include "app/tonelith.h"
#include "base/consolecopy.h"
#include "base/filenames.h"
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
#include <QSet>
#include <QSettings>
#include <QSplashScreen>
#include <QTextStream>
#include <QTranslator>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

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
    auto copy = std::make_shared<ConsoleCopy>(stdout); // the lines the console shows
    *copying = QObject::connect(
        page->getConsole(), &Console::logMessage, qApp, [copying, copy](const QString &text) {
            if (copy->write(text))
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

/// Writes one line on standard error, its control characters made visible (its own line ends
/// kept): a file name or an answer in it never acts on the terminal.
void sayOnTerminal(const QString &line)
{
    QTextStream(stderr) << terminalText(line, true) << "\n";
}

/// A file's name as a terminal line shows it, whatever characters it holds.
QString shownOnTerminal(const QString &file)
{
    return file.isEmpty() ? QStringLiteral("\"\"") : terminalText(QDir::toNativeSeparators(file));
}

// Without a display nobody sees a question: in a "--play" run it is answered as if its box
// were closed, its text on standard error, so that the run never waits for an answer.
QVariant answerUnseenQuestion(const PromptRequest &request)
{
    switch (request.kind) {
    case PromptRequest::Information:
    case PromptRequest::Warning:
    case PromptRequest::Critical:
    case PromptRequest::Question:
        sayOnTerminal(request.title + QStringLiteral(": ") + request.text);
        return int(UserPrompt::dismissalAnswer(request.buttons));
    default:
        return QVariant(); // a file or number dialog, cancelled
    }
}

// Why a file named on the command line cannot be read, as the window would find when it
// opens it (a file larger than a document can hold is refused there too); empty when it can,
// with its size in *size.
QString unreadableReason(const QString &fileName, qint64 *size)
{
    QFile file;
    QString problem;
    if (!openRegularFile(fileName, &file, &problem))
        return problem;
    *size = file.size();
    if (file.size() > Tonelith::maxFileBytes) {
        return QCoreApplication::translate("main", "it holds %1 bytes, more than a document can "
                                                   "hold")
            .arg(file.size());
    }
    return QString();
}

// From here on Ctrl+C, SIGTERM and SIGHUP end the program with 128 + the signal's number.
// Until the window exists nobody is there to answer: a start-up question that waits (a
// logout, a run without a display) is closed unanswered and the start ends after it. The
// connection that does so goes once the window exists (it then quits without a question).
QMetaObject::Connection closeQuestionsOnSignal(QuitSignals *quitSignals, bool *signalSeen)
{
    const QMetaObject::Connection beforeWindow =
        QObject::connect(quitSignals, &QuitSignals::received, qApp, [signalSeen](int) {
            *signalSeen = true;
            UserPrompt::setUnattended(true);
            UserPrompt::closeWaiting();
        });
    quitSignals->start();
    return beforeWindow;
}

// The command line (the arguments the application object left, every byte of a file name
// kept: QCoreApplication::arguments() has lost those of a name that is no UTF-8). Its help,
// and what is wrong with it, end the start here: the exit status is returned then.
std::optional<int> readCommandLine(CommandLine *commandLine, int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << decodeFileName(QByteArray(argv[i]));
    *commandLine = parseCommandLine(arguments);
    if (commandLine->help) {
        QTextStream out(stdout);
        out << commandLineHelpText();
        out.flush();
        return 0;
    }
    if (!commandLine->error.isEmpty()) {
        sayOnTerminal(commandLine->error);
        return 1;
    }
    return std::nullopt;
}

// Files to play that the window could not open without asking end the start here, with the
// reason on the terminal: the window's message box about them may be seen by nobody (no
// display). Returns false then.
bool mayPlay(const CommandLine &commandLine, bool headless)
{
    bool playable = true;
    if (commandLine.files.size() > Tonelith::maxDocuments) {
        sayOnTerminal(QCoreApplication::translate("main", "Cannot play %1 files: at most %2 "
                                                          "documents can be open at once.")
                          .arg(commandLine.files.size())
                          .arg(Tonelith::maxDocuments));
        playable = false;
    }
    for (const QString &file : commandLine.files) {
        qint64 size = 0;
        QString reason = unreadableReason(file, &size);
        // A large file opens in the window only when the user says so: nobody can without a
        // display.
        if (reason.isEmpty() && headless && size > Tonelith::largeFileBytes) {
            reason =
                QCoreApplication::translate("main", "it holds %1 bytes, and a file larger than "
                                                    "%2 MB opens only when the user says so, "
                                                    "which nobody can without a display")
                    .arg(size)
                    .arg(Tonelith::largeFileBytes >> 20);
        }
        if (reason.isEmpty())
            continue;
        sayOnTerminal(QCoreApplication::translate("main", "Cannot read file %1: %2.")
                          .arg(shownOnTerminal(file), reason));
        playable = false;
    }
    return playable;
}

// Hands the files to a running instance of this user on this display: this start ends with
// 0 once that instance has taken them, with 1 when it has not (said on the terminal), and the
// status is returned then. A run asked for on the command line is this process's own: its
// files are never handed over, and it leaves the server name to an instance that answers.
// *otherInstance tells whether one answered.
std::optional<int> handOverToRunningInstance(const QString &serverName,
                                             const CommandLine &commandLine, bool *otherInstance)
{
    const bool ownRun = commandLine.play;
    QStringList notTaken;
    const SingleInstance::ClientResult result =
        SingleInstance::handOver(serverName, ownRun ? QStringList() : commandLine.files, 500,
                                 SingleInstance::answerTimeoutMs, &notTaken);
    switch (result) {
    case SingleInstance::ClientResult::HandedOver:
        return QuitSignals::exitStatus(0);
    case SingleInstance::ClientResult::WriteFailed:
        sayOnTerminal(QCoreApplication::translate(
            "main", "Could not hand the files over to the running Tonelith."));
        return 1;
    case SingleInstance::ClientResult::Refused:
        sayOnTerminal(
            QCoreApplication::translate("main", "The running Tonelith did not take the files."));
        return 1;
    case SingleInstance::ClientResult::PartlyTaken: {
        // Only the files this start sent are named, each once, as many as the window's own
        // message names: whatever else the answer holds is no file of this start's. An answer
        // that names none of them refuses the files.
        QSet<QString> named(notTaken.cbegin(), notTaken.cend());
        QStringList left;
        for (const QString &file : commandLine.files) {
            if (named.remove(file))
                left << file;
        }
        if (left.isEmpty()) {
            sayOnTerminal(QCoreApplication::translate(
                "main", "The running Tonelith did not take the files."));
            return 1;
        }
        QStringList names;
        for (qsizetype i = 0; i < std::min(left.size(), Tonelith::maxNamesShown); ++i)
            names << shownOnTerminal(left.at(i));
        if (left.size() > Tonelith::maxNamesShown) {
            names << QCoreApplication::translate("main", "and %n more", nullptr,
                                                 int(left.size() - Tonelith::maxNamesShown));
        }
        sayOnTerminal(QCoreApplication::translate("main", "The running Tonelith did not open "
                                                          "these files: %1.")
                          .arg(names.join(QStringLiteral(", "))));
        return 1;
    }
    case SingleInstance::ClientResult::NoAnswer:
        sayOnTerminal(QCoreApplication::translate(
            "main", "The running Tonelith did not answer: it may open the files later, or not "
                    "at all."));
        return 1;
    case SingleInstance::ClientResult::Connected: {
        *otherInstance = true;
        if (ownRun)
            return std::nullopt;
        const auto answer = UserPrompt::warning(
            nullptr, QCoreApplication::translate("main", "Tonelith"),
            QCoreApplication::translate("main", "Another instance is already running. Are you "
                                                "sure you want to open a new window?"),
            QMessageBox::Open | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return QuitSignals::exitStatus(0);
        return std::nullopt;
    }
    case SingleInstance::ClientResult::NoInstance:
        break;
    }
    return std::nullopt;
}

// Starts the run asked for on the command line, of the file named last (the current
// document). Without a display it is the whole job (followHeadlessRun()), and it plays
// through Csound's "null" audio module. Returns the exit status when it could not start there.
std::optional<int> startCommandLineRun(Tonelith *window, bool headless, const QString &audioModule)
{
    if (headless) {
        followHeadlessRun(window, audioModule);
        window->options()->rtAudioModule = QStringLiteral("null");
    }
    window->play(true, -1);
    if (headless && !window->mainActions()->runAct->isChecked())
        return 1;
    return std::nullopt;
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
    // The application object; it takes Qt's own options from the arguments.
    QApplication app(argc, argv);
    QuitSignals quitSignals;
    bool signalSeen = false;
    const QMetaObject::Connection beforeWindow = closeQuestionsOnSignal(&quitSignals, &signalSeen);
    // A fault (of Csound's, mostly) still ends the program: it says so, and that the unsaved
    // documents will be offered back.
    CrashSignals::install();
    // No Csound instance exists before the main window: its constructor sets the library up.
    if (csoundGetVersion() <= 6089) {
        qCDebug(lcApp) << "Csound version too old: "
                       << "7.0";
        UserPrompt::warning(nullptr, QCoreApplication::translate("main", "Tonelith"),
                            QCoreApplication::translate(
                                "main", "This version of Tonelith requires Csound 6.09 or newer. "
                                        "Please download it from <br>")
                                + QStringLiteral("<a href=\"https://csound.com/download.html\">"
                                                 "https://csound.com/download.html</a>"));
        return QuitSignals::exitStatus(0);
    }
    // The command line: help, version and its errors end here.
    CommandLine commandLine;
    if (const std::optional<int> status = readCommandLine(&commandLine, argc, argv))
        return *status;
    const bool headless = QGuiApplication::platformName() == QLatin1String("offscreen");
    if (commandLine.play) {
        if (!mayPlay(commandLine, headless))
            return 1;
        if (headless)
            UserPrompt::setHandler(answerUnseenQuestion);
    }
    // A second start hands its files over and ends.
    const QString serverName = SingleInstance::serverName();
    bool otherInstance = false;
    if (const std::optional<int> status =
            handOverToRunningInstance(serverName, commandLine, &otherInstance))
        return *status;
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
    if (commandLine.play && otherInstance)
        qCDebug(lcApp) << "main: another instance keeps the local server";
    else if (!window->startServer())
        qCDebug(lcApp) << "Could not start local server.";
    // The window is shown first: the splash screen waits for it to appear.
    window->show();
    splash->finish(window);
    splash.reset();
    qCDebug(lcApp) << "main: the window is shown"; // bench/bench_startup.py waits for this line
    // What an earlier run could not save, offered back; without a display nobody would see
    // the question, and the copies wait for a start with one.
    if (!headless)
        window->recovery()->offer();
    const bool headlessRun = commandLine.play && headless;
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
        if (commandLine.play) {
            if (const std::optional<int> status =
                    startCommandLineRun(window, headless, audioModule))
                return *status;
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
