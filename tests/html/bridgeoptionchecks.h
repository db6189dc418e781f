#pragma once

// Options a page may not set, checked the same way through either bridge: each names a FIFO,
// /dev/zero, a library that leaves a file when it is loaded, or a program that would leave
// one, so that reading, loading or running what it names shows.

#include "html/csoundpagebridge.h"
#include "tests/testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/// A FIFO that tells whether anyone opened it to read, and the file the marker library and
/// the programs named in the options would write. While it lives, a watcher opens the FIFO's
/// writing end whenever a reader waits on it: the reader sees the end of the file instead of
/// waiting for ever, and the watcher counts it.
class OptionTraps
{
public:
    OptionTraps()
    {
        fifo = m_folder.filePath(QStringLiteral("fifo"));
        mark = m_folder.filePath(QStringLiteral("mark"));
        m_made = mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0;
        qputenv("TONELITH_MARKER_FILE", QFile::encodeName(mark));
        m_watcher = std::thread([this] { watch(); });
    }
    ~OptionTraps()
    {
        m_done = true;
        m_watcher.join();
        qunsetenv("TONELITH_MARKER_FILE");
    }
    OptionTraps(const OptionTraps &) = delete;
    OptionTraps &operator=(const OptionTraps &) = delete;

    /// Whether the FIFO was made.
    bool isValid() const { return m_made && m_folder.isValid(); }
    /// How often a reader opened the FIFO.
    int readers() const { return m_readers; }

    /// Each option with a part of the reason its refusal gives.
    QList<QPair<QString, QString>> options() const
    {
        const QString library = QStringLiteral(TONELITH_MARKER_LIBRARY);
        const QString libraryFolder = QFileInfo(library).absolutePath();
        const QString touch = QStringLiteral("|touch ") + mark;
        // clang-format off
        return {
            {QStringLiteral("-@/dev/zero"), QStringLiteral("reads more options")},
            {QStringLiteral("/dev/zero"), QStringLiteral("not an option")},
            {QStringLiteral("-@") + fifo, QStringLiteral("reads more options")},
            {QStringLiteral("-dm0@") + fifo, QStringLiteral("reads more options")},
            {fifo, QStringLiteral("not an option")},
            {QStringLiteral("-i") + fifo, QStringLiteral("only real-time input")},
            {QStringLiteral("--input=") + fifo, QStringLiteral("only real-time input")},
            {QStringLiteral("-i") + touch, QStringLiteral("only real-time input")},
            {QStringLiteral("-o") + touch, QStringLiteral("runs a program")},
            {QStringLiteral("--output=") + touch, QStringLiteral("runs a program")},
            {QStringLiteral("--opcode-lib=") + fifo, QStringLiteral("loads the code of a library")},
            {QStringLiteral("--opcode-lib=") + library, QStringLiteral("loads the code of a library")},
            {QStringLiteral("--opcode-dir=") + libraryFolder, QStringLiteral("every library in a folder")},
            {QStringLiteral("-L") + fifo, QStringLiteral("reads score lines")},
            {QStringLiteral("-L") + touch, QStringLiteral("reads score lines")},
            {QStringLiteral("--score-in=") + fifo, QStringLiteral("reads score lines")},
            {QStringLiteral("-F") + fifo, QStringLiteral("reads a MIDI file")},
            {QStringLiteral("--midifile=") + fifo, QStringLiteral("reads a MIDI file")},
            {QStringLiteral("-x") + fifo, QStringLiteral("extract file")},
            {QStringLiteral("--extract-score=") + fifo, QStringLiteral("extract file")},
            {QStringLiteral("-O") + fifo, QStringLiteral("log file")},
            {QStringLiteral("--logfile=") + fifo, QStringLiteral("log file")},
            {QStringLiteral("-Usndinfo"), QStringLiteral("runs a utility")},
            {QStringLiteral("--utility=sndinfo"), QStringLiteral("runs a utility")},
            {QStringLiteral("--devices"), QStringLiteral("lists the audio devices")},
            {QStringLiteral("--midi-devices=in"), QStringLiteral("lists the MIDI devices")},
            {QStringLiteral("--get-system-sr"), QStringLiteral("opens the audio output")},
            {QStringLiteral("-z"), QStringLiteral("list of opcodes")},
            {QStringLiteral("--port=40123"), QStringLiteral("listens on the network")},
            {QStringLiteral("--udp-console=127.0.0.1:9"), QStringLiteral("network address")},
            {QStringLiteral("-+rtmidi=devfile"), QStringLiteral("files that -M and -Q name")},
            {QStringLiteral("-odac\n-@") + fifo, QStringLiteral("control character")},
            {QStringLiteral("-o") + QString(1 << 20, QLatin1Char('a')), QStringLiteral("longer than any option")},
        };
        // clang-format on
    }

    QString fifo;
    QString mark;

private:
    void watch()
    {
        const QByteArray path = QFile::encodeName(fifo);
        while (!m_done) {
            // Opening the writing end without waiting succeeds only while a reader has it open.
            const int end = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (end >= 0) {
                ++m_readers;
                ::close(end);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    QTemporaryDir m_folder;
    bool m_made = false;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_readers{0};
    std::thread m_watcher; // goes last: it reads the members above
};

/// Gives bridge each option of OptionTraps: each answers -1, and console (the text the page's
/// console has shown so far) says why. Nothing opens the FIFO or leaves the mark. A failed
/// check fails the calling test function (check QTest::currentTestFailed() after the call).
inline void refuseOptionsThatAct(CsoundPageBridge *bridge, const OptionTraps &traps,
                                 const std::function<QString()> &console)
{
    QVERIFY(traps.isValid());
    for (const auto &option : traps.options()) {
        const QString &flag = option.first;
        const QString shown = flag.size() > 80 ? flag.left(80) + QStringLiteral("...") : flag;
        QVERIFY2(bridge->setOption(flag) == -1, qPrintable(shown));
        const QString line = QStringLiteral("setOption: the option \"%1\" is refused: ").arg(shown);
        QTRY_VERIFY2_WITH_TIMEOUT(console().contains(line), qPrintable(line), waitLimitMs);
        const QString after = console().mid(console().lastIndexOf(line) + line.size());
        QVERIFY2(after.section(QLatin1Char('\n'), 0, 0).contains(option.second),
                 qPrintable(shown + QStringLiteral(": ") + after.section(QLatin1Char('\n'), 0, 0)));
    }
    QCOMPARE(traps.readers(), 0);
    QVERIFY(!QFile::exists(traps.mark));
}
