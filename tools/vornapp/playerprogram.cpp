#include "tools/vornapp/playerprogram.h"

#include "tools/vornapp/panelplayer.h"
#include "tools/vornapp/vornapplogging.h"

#include "base/consolecopy.h"
#include "base/quitsignals.h"
#include "base/userprompt.h"
#include "engine/csoundengine.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

#include <csound.h>

#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

constexpr int failedStatus = 1;

/// Csound's messages while a performance starts, kept for the reason of a start that fails.
/// Any thread.
class StartMessages
{
public:
    void add(const QString &text)
    {
        // Only the last lines are shown: what a start writes is kept within a bound.
        constexpr qsizetype keptCharacters = 65536;
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_keeping)
            return;
        m_text += text;
        if (m_text.size() > keptCharacters)
            m_text.remove(0, m_text.size() - keptCharacters);
    }
    /// The performance plays: what it writes from now on is no reason.
    void stopKeeping()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_keeping = false;
        m_text.clear();
    }
    /// The last lines that hold text before Csound's report of the performance's end, without
    /// the terminal's colour sequences.
    QString reason() const
    {
        constexpr qsizetype shownLines = 8;
        static const QRegularExpression escapes(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]"));
        static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
        QString text;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            text = m_text;
        }
        text.remove(escapes);
        QStringList lines;
        for (const QString &line : text.split(lineEnds, Qt::SkipEmptyParts)) {
            const QString trimmed = line.trimmed();
            // What follows is the same after any failure: the score's end and its counts.
            if (trimmed.startsWith(QLatin1String("inactive allocs returned"))
                || trimmed.startsWith(QLatin1String("end of score.")))
                break;
            if (!trimmed.isEmpty())
                lines << trimmed;
        }
        return lines.mid(qMax<qsizetype>(0, lines.size() - shownLines)).join(QLatin1Char('\n'));
    }

private:
    mutable std::mutex m_mutex;
    bool m_keeping = true;
    QString m_text;
};

/// Csound's message callback while the performance starts: writes each message where Csound
/// writes it (standard output for its messages of that kind, else standard error) and keeps it.
void onStartMessage(CSOUND *csound, int attributes, const char *format, va_list arguments)
{
    va_list again;
    va_copy(again, arguments);
    std::vector<char> buffer(1024);
    const int length = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    if (length >= 0 && static_cast<size_t>(length) >= buffer.size()) {
        buffer.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
    }
    va_end(again);
    if (length <= 0)
        return;
    std::FILE *out = (attributes & CSOUNDMSG_TYPE_MASK) == CSOUNDMSG_STDOUT ? stdout : stderr;
    std::fwrite(buffer.data(), 1, static_cast<size_t>(length), out);
    static_cast<StartMessages *>(csoundGetHostData(csound))
        ->add(QString::fromLocal8Bit(buffer.data(), length));
}

/// Csound alone, its messages on standard error as Csound writes them; 0 once the csd has
/// played, failedStatus (with the reason in *reason) when it does not compile or start. A quit
/// signal ends the performance between two cycles, so that its files are closed whole.
int playWithoutPanel(const QString &csd, QString *reason)
{
    StartMessages messages;
    CSOUND *csound = csoundCreate(&messages);
    if (!csound) {
        *reason = QCoreApplication::translate("VornApp", "Csound could not be made ready.");
        return failedStatus;
    }
    csoundSetMessageCallback(csound, onStartMessage);
    const QByteArray file = QFile::encodeName(csd);
    const char *arguments[] = {"VornApp", file.constData()};
    const int compiled = csoundCompile(csound, 2, arguments);
    if (compiled == 0) {
        messages.stopKeeping();
        csoundSetMessageCallback(csound, nullptr); // Csound's own again, colours and all
        while (QuitSignals::signalNumber() == 0 && csoundPerformKsmps(csound) == 0) {
        }
        csoundCleanup(csound);
    } else {
        *reason = messages.reason();
    }
    csoundDestroy(csound);
    return compiled == 0 ? 0 : failedStatus;
}

/// The application object, made unless one exists (the player's tests make their own); the
/// quit signals are read in its event loop from then on.
void makeApplication(std::optional<QApplication> &app, int &argc, char **argv,
                     QuitSignals &quitSignals)
{
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);
    quitSignals.start();
}

/// Says that the performance of `csd` cannot start, and why: on standard error and, with a
/// display, in a message box. The exit status: failedStatus, or that of a quit signal.
int reportFailure(int &argc, char **argv, const QString &csd, const QString &reason, bool display,
                  QuitSignals &quitSignals)
{
    // Csound's messages, the reason among them, went to standard error as they came.
    std::fprintf(stderr, "VornApp: the performance of %s cannot start.\n",
                 QFile::encodeName(csd).constData());
    if (display && QuitSignals::signalNumber() == 0) {
        std::optional<QApplication> app;
        makeApplication(app, argc, argv, quitSignals);
        QString text = QCoreApplication::translate("VornApp", "The performance cannot start.");
        if (!reason.isEmpty())
            text += QCoreApplication::translate("VornApp", " Csound says:\n\n") + reason;
        UserPrompt::critical(nullptr, QCoreApplication::translate("VornApp", "VornApp"), text);
    }
    return QuitSignals::exitStatus(failedStatus);
}

int playWithPanel(int &argc, char **argv, const QString &csd, const CsdPanel::WidgetText &text,
                  bool display, QuitSignals &quitSignals)
{
#ifdef Q_OS_LINUX
    // Without a display Qt could not start at all: the csd plays with its panel unseen, as it
    // plays in the program started without one.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("No display found: playing without a window (QT_QPA_PLATFORM=offscreen).\n",
                   stderr);
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    std::optional<QApplication> app;
    makeApplication(app, argc, argv, quitSignals);
    // The performance stops with the event loop; the player's destructor below joins it.
    QObject::connect(&quitSignals, &QuitSignals::received, &quitSignals, &QCoreApplication::quit);
    int status = 0;
    StartMessages messages;
    {
        PanelPlayer player;
        ConsoleCopy copy(stderr); // the lines the console shows
        QObject::connect(&player, &PanelPlayer::message, qApp,
                         [&messages, &copy](const QString &line) {
                             (void)copy.write(line);
                             messages.add(line);
                         });
        // Queued: a performance that ends before the event loop runs still ends it.
        QObject::connect(&player, &PanelPlayer::finished, qApp, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        player.loadPanel(text);
        if (player.play(csd) == 0) {
            messages.stopKeeping();
            if (QuitSignals::signalNumber() == 0) // else it came while the run started
                QCoreApplication::exec();
        } else {
            status = failedStatus;
        }
    }
    // The stopped instance closes its output files on a thread of its own: wait for it, as
    // Csound destroys what is left at exit under that thread.
    CsoundEngine::waitForAbandonedRuns(std::chrono::seconds(3));
    if (status == failedStatus)
        return reportFailure(argc, argv, csd, messages.reason(), display, quitSignals);
    return QuitSignals::exitStatus(status);
}

/// The csd played without an argument: data/vornapp.csd beside the folder of the program.
QString defaultCsd()
{
    const QString fallback = QStringLiteral("../data/vornapp.csd");
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return fallback;
    const QString program = QFile::decodeName(QByteArray(path, static_cast<int>(length)));
    const qsizetype slash = program.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return fallback;
    return program.left(slash + 1) + fallback;
}

/// Whether the player may show a window the user sees.
bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
#ifdef Q_OS_LINUX
    return !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

namespace PlayerProgram {

int run(int &argc, char **argv)
{
    // A standard error nobody reads any more (the terminal's pipe into `tee`, which Ctrl+C
    // ended too) ends nothing: the quit goes on to its end and the files are closed whole.
    QuitSignals::keepBrokenPipesFromEnding();
    // From here on Ctrl+C, SIGTERM and SIGHUP end the performance and the player with 128 +
    // the signal's number.
    QuitSignals quitSignals;
    // Nobody is there to answer a message box once a signal has come.
    QObject::connect(&quitSignals, &QuitSignals::received, &quitSignals, [](int) {
        UserPrompt::setUnattended(true);
        UserPrompt::closeWaiting();
    });
    const bool display = hasDisplay(); // before the player chooses a platform for itself
    const QString csd = argc > 1 ? QFile::decodeName(argv[1]) : defaultCsd();
    csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
    const CsdPanel::WidgetText text = PanelPlayer::readPanelText(csd);
    if (CsdPanel::holdsWidgets(text))
        return playWithPanel(argc, argv, csd, text, display, quitSignals);
    QString reason;
    const int status = playWithoutPanel(csd, &reason);
    if (status == failedStatus)
        return reportFailure(argc, argv, csd, reason, display, quitSignals);
    qCDebug(lcVornApp) << "played" << csd << "without a panel";
    return QuitSignals::exitStatus(status);
}

} // namespace PlayerProgram
