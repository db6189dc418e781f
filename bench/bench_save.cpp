// The file work of saving a large document, on the GUI thread: writing the file (a file of one
// name replaced by a synced new file, a hard-linked one written in place), stamping it, and the
// outside-change check the next save makes, while the stamp still reads the file back (a save
// within FileStamp::settleDelayMs of the last one) and once it has settled (the ordinary case).
//
//   build/bench/bench_save [megabytes, default 50]

#include "base/filewriting.h"
#include "document/filestamp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include <unistd.h>

namespace {

template <typename Work> double timedMs(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csd"));
    QByteArray bytes;
    bytes.reserve(qsizetype(megabytes) << 20);
    for (int line = 0; bytes.size() < (qsizetype(megabytes) << 20); ++line)
        bytes += "i 1 " + QByteArray::number(line) + " 0.5 440 0.3 ; a score line\n";
    std::printf("%d MB document\n", megabytes);
    for (const bool linked : {false, true}) {
        if (linked) {
            const QByteArray second = QFile::encodeName(dir.filePath(QStringLiteral("second")));
            if (::link(QFile::encodeName(path).constData(), second.constData()) != 0)
                return 1;
        }
        for (int round = 0; round < 3; ++round) {
            bytes[0] = char('a' + round); // each save writes other bytes
            bool written = false;
            const double write = timedMs([&] { written = writeRegularFile(path, bytes); });
            if (!written)
                return 1;
            FileStamp stamp;
            const double stamping = timedMs([&] { stamp = FileStamp::of(path, bytes); });
            bool changed = false;
            const double fresh = timedMs([&] { changed = stamp.isChangedOnDisk(); });
            QThread::msleep(FileStamp::settleDelayMs + 100);
            const FileStamp settled = stamp.settled(); // a worker thread's in the program
            const double ordinary =
                timedMs([&] { changed = changed || settled.isChangedOnDisk(); });
            std::printf("%s, round %d: write %7.1f ms, stamp %6.1f ms, check while fresh %6.1f "
                        "ms, check once settled %6.3f ms%s\n",
                        linked ? "hard link (in place)" : "one name (replaced)", round + 1, write,
                        stamping, fresh, ordinary, changed || settled.needsBytes() ? " (!)" : "");
        }
    }
    return 0;
}
