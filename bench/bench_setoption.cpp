// What a page's csound.setOption costs the GUI thread: `count` distinct flags (options Csound
// takes, options it refuses, bare words), then forty flags of 1 MB, through an .html
// document's bridge with its own Csound instance. Prints the total time, the slowest call and
// how much the program's resident memory grew over each part,
//
//   build/bench/bench_setoption [count] [hostile]
//
// With a second argument it also times options that name files, devices, a FIFO, a library
// or a utility (each must be refused without being acted on).

#include "engine/configlists.h"
#include "engine/csoundoptions.h"
#include "html/csoundhtmlonlywrapper.h"
#include "tests/engine/enginetesting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace {

// The program's resident memory in MB, from the kernel's account of it.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

void measure(CsoundHtmlOnlyWrapper &bridge, const char *what, const QStringList &flags)
{
    const double before = residentMegabytes();
    double worst = 0.0;
    int refused = 0;
    QElapsedTimer total;
    total.start();
    for (const QString &flag : flags) {
        QElapsedTimer call;
        call.start();
        if (bridge.setOption(flag) != 0)
            ++refused;
        worst = std::max(worst, call.nsecsElapsed() / 1e6);
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    std::printf("%-28s %5lld calls (%d refused): %8.3f s in all, slowest call %8.3f ms, "
                "memory %+7.1f MB\n",
                what, static_cast<long long>(flags.size()), refused, seconds, worst,
                residentMegabytes() - before);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const bool hostile = argc > 2;

    ConfigLists lists;
    CsoundOptions options = realTimeOptions(&lists, QString()); // as the bridge's tests run
    CsoundHtmlOnlyWrapper bridge;
    bridge.createInstance();
    bridge.setOptions(&options);

    // A page's loop over distinct flags, taken and refused ones mixed.
    QStringList distinct;
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        switch (i % 6) {
        case 0:
            distinct << QStringLiteral("-m") + n;
            break;
        case 1:
            distinct << QStringLiteral("--no-such-flag-") + n;
            break;
        case 2:
            distinct << QStringLiteral("-+id_title=t") + n;
            break;
        case 3:
            distinct << QStringLiteral("--omacro:M") + n + QStringLiteral("=1");
            break;
        case 4:
            distinct << QStringLiteral("word") + n;
            break;
        default:
            distinct << QStringLiteral("-b") + n;
            break;
        }
    }
    measure(bridge, "distinct flags", distinct);

    QStringList large;
    for (int i = 0; i < 40; ++i)
        large << QStringLiteral("-o") + QString(1 << 20, QLatin1Char('a' + i % 26));
    measure(bridge, "flags of 1 MB", large);

    if (hostile) {
        QTemporaryDir folder;
        const QString fifo = folder.filePath(QStringLiteral("fifo"));
        if (mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) {
            std::fprintf(stderr, "no FIFO\n");
            return 1;
        }
        const QStringList named = {QStringLiteral("-@/dev/zero"),
                                   QStringLiteral("/dev/zero"),
                                   QStringLiteral("-@") + fifo,
                                   QStringLiteral("-i") + fifo,
                                   QStringLiteral("--opcode-lib=") + fifo,
                                   fifo,
                                   QStringLiteral("-L") + fifo,
                                   QStringLiteral("-F") + fifo,
                                   QStringLiteral("-x") + fifo,
                                   QStringLiteral("--opcode-dir=") + folder.path(),
                                   QStringLiteral("-Usndinfo"),
                                   QStringLiteral("--devices"),
                                   QStringLiteral("--midi-devices"),
                                   QStringLiteral("--get-system-sr"),
                                   QStringLiteral("-o|true")};
        measure(bridge, "options that act", named);
    }
    return 0;
}
