// VornApp: the player of a standalone application. It plays one csd to its end with the
// options written in it and prints Csound's messages. A csd whose panel holds widgets plays
// through that panel, shown in a window, as it plays in the program's window (PanelPlayer);
// closing the window ends the performance (without a display it plays unseen). Any other csd
// plays without Qt, as a console program. The csd is the first argument, by default
// data/vornapp.csd beside the folder of this program. Exit status 0 once the csd has played,
// 1 when it does not compile.

#include "tools/vornapp/panelplayer.h"

#include "base/consolecopy.h"
#include "engine/csoundengine.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <csound.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

std::string vornappDefaultCsd()
{
    const std::string fallback = "../data/vornapp.csd";
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return fallback;
    const std::string program(path, static_cast<std::string::size_type>(length));
    const std::string::size_type slash = program.rfind('/');
    if (slash == std::string::npos)
        return fallback;
    return program.substr(0, slash) + "/" + fallback;
}

// Csound alone, its messages on standard error as Csound writes them.
int playWithoutPanel(const std::string &csd)
{
    CSOUND *csound = csoundCreate(nullptr);
    if (!csound)
        return 1;
    const char *arguments[] = {"VornApp", csd.c_str()};
    const int compiled = csoundCompile(csound, 2, arguments);
    if (compiled == 0) {
        while (csoundPerformKsmps(csound) == 0) {
        }
        csoundCleanup(csound);
    }
    csoundDestroy(csound);
    return compiled == 0 ? 0 : 1;
}

int playWithPanel(int &argc, char **argv, const std::string &csd,
                  const PanelPlayer::PanelText &text)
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
    QApplication app(argc, argv);
    int status = 0;
    {
        PanelPlayer player;
        ConsoleCopy copy(stderr); // the lines the console shows
        QObject::connect(&player, &PanelPlayer::message, &app,
                         [&copy](const QString &message) { (void)copy.write(message); });
        // Queued: a performance that ends before the event loop runs still ends it.
        QObject::connect(&player, &PanelPlayer::finished, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        player.loadPanel(text);
        if (player.play(QFile::decodeName(csd.c_str())) == 0)
            app.exec();
        else
            status = 1;
    }
    // The stopped instance closes its output files on a thread of its own: wait for it, as
    // Csound destroys what is left at exit under that thread.
    CsoundEngine::waitForAbandonedRuns(std::chrono::seconds(3));
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string csd = argc > 1 ? std::string(argv[1]) : vornappDefaultCsd();
    csoundInitialize(CSOUNDINIT_NO_SIGNAL_HANDLER | CSOUNDINIT_NO_ATEXIT);
    const PanelPlayer::PanelText text = PanelPlayer::readPanelText(QFile::decodeName(csd.c_str()));
    if (!PanelPlayer::hasWidgets(text.panel))
        return playWithoutPanel(csd);
    return playWithPanel(argc, argv, csd, text);
}
