// The program's log: where its debug lines go (AppLogging) and the file that takes them
// (LogWriter, which has no other user).

#include "app/applogging.h"
#include "app/logwriter.h"
#include "base/boundedlines.h"
#include "base/logging.h"
#include "tests/testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <alsa/asoundlib.h>
#endif

Q_LOGGING_CATEGORY(lcTestRealtime, "tonelith.test.realtime", QtInfoMsg)
TONELITH_LOGGING_CATEGORY(lcTestConsole, "tonelith.test.console")

namespace {

QStringList s_terminal; // what reached the handler before ours: the terminal

void recordTerminal(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_terminal.append(message);
}

// Opens `file` at `path` and makes it the log of the debug lines; the reason when it cannot.
QString logTo(LogWriter *file, const QString &path)
{
    file->setFileName(path);
    QString error;
    if (!file->open(&error))
        return error;
    AppLogging::setLogFile(file);
    return QString();
}

// The lines of a file, without their line ends.
QList<QByteArray> fileLines(const QString &path)
{
    QList<QByteArray> lines = readFile(path).split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class tst_AppLogging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void webEngineStartReportOff();
    void debugLines_data();
    void debugLines();
    void longDebugLineIsCut();
    void debugLineEndsOnce_data();
    void debugLineEndsOnce();
    void opensOnlyARegularFile_data();
    void opensOnlyARegularFile();
    void writeFailureSaidOnce();
    void tableEditorConsole_data();
    void tableEditorConsole();
#ifdef Q_OS_LINUX
    void alsaErrorsAreDebugLines_data();
    void alsaErrorsAreDebugLines();
#endif

private:
    QTemporaryDir m_dir;
};

void tst_AppLogging::initTestCase()
{
    qInstallMessageHandler(&recordTerminal);
    AppLogging::install();
}

void tst_AppLogging::cleanupTestCase()
{
    AppLogging::setLogFile(nullptr);
}

// The web engine's start report (its graphics and flags, some 25 lines) is off by default;
// its warnings are not. Runs before any row sets rules of its own.
void tst_AppLogging::webEngineStartReportOff()
{
    const QLoggingCategory webEngine("qt.webenginecontext");
    QVERIFY(!webEngine.isInfoEnabled());
    QVERIFY(webEngine.isWarningEnabled());
}

void tst_AppLogging::debugLines_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("logFile");
    QTest::addColumn<bool>("onTerminal");
    QTest::addColumn<bool>("inFile");
    // clang-format off
    QTest::addRow("release default")        << "tonelith.*.debug=false" << false << false << false;
    QTest::addRow("rules on")               << "tonelith.*.debug=true"  << false << true  << false;
    QTest::addRow("log file, rules off")    << "tonelith.*.debug=false" << true  << false << true;
    QTest::addRow("log file and rules on")  << "tonelith.*.debug=true"  << true  << true  << true;
    // clang-format on
}

void tst_AppLogging::debugLines()
{
    QFETCH(QString, rules);
    QFETCH(bool, logFile);
    QFETCH(bool, onTerminal);
    QFETCH(bool, inFile);
    QLoggingCategory::setFilterRules(rules);
    const QString path = m_dir.filePath(QStringLiteral("%1.log").arg(QTest::currentDataTag()));
    LogWriter file;
    const QString error = logTo(&file, path);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (!logFile)
        AppLogging::setLogFile(nullptr);
    s_terminal.clear();
    qCDebug(lcApp) << "a debug line";
    // In the file as soon as it is written, while the file is still open: nothing waits for
    // a flush or a close (a crash would lose it).
    QCOMPARE(readFile(path).contains("a debug line"), inFile);
    qCDebug(lcTestRealtime) << "a real-time line"; // never made for the file alone
    qCDebug(lcTestConsole) << "a console's copy";  // the file takes the console's own line
    qWarning() << "a warning";
    AppLogging::setLogFile(nullptr);
    QCOMPARE(s_terminal.contains(QStringLiteral("a debug line")), onTerminal);
    QCOMPARE(s_terminal.contains(QStringLiteral("a console's copy")), onTerminal);
    QVERIFY(s_terminal.contains(QStringLiteral("a warning"))); // always
    const QByteArray written = readFile(path);
    QCOMPARE(written.contains("a debug line"), inFile);
    QCOMPARE(written.contains("a real-time line"), onTerminal && inFile);
    QVERIFY(!written.contains("a console's copy"));
    QVERIFY(!written.contains("a warning"));
    if (inFile) {
        // Each line names its file, line and function, whatever the build.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[D\\]\\[[^ ]*tst_applogging\\.cpp:[1-9]"
                                                   "[0-9]* [^]]*debugLines\\] a debug line$"))
                     .match(QString::fromUtf8(fileLines(path).constFirst()))
                     .hasMatch(),
                 written.constData());
    }
}

// A debug line carrying a whole generated text reaches the file, and the terminal, cut.
void tst_AppLogging::longDebugLineIsCut()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tonelith.*.debug=true"));
    const QString path = m_dir.filePath(QStringLiteral("long.log"));
    LogWriter file;
    const QString error = logTo(&file, path);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    s_terminal.clear();
    const QString dotText = QStringLiteral("digraph { a -> b; }\n").repeated(100000);
    qCDebug(lcApp).noquote() << "the text:" << dotText;
    qCDebug(lcApp) << "the next line";
    AppLogging::setLogFile(nullptr);
    // The text's own line ends stay; the cut comes within the limit, the next line after it.
    const QByteArray written = readFile(path);
    const qsizetype next = written.indexOf("[D]", 1);
    QVERIFY(next > 0 && next <= BoundedLines::maxLineBytes + 1);
    QVERIFY2(written.startsWith("[D]") && written.contains("the text: digraph"),
             written.left(200).constData());
    QVERIFY2(written.left(next).endsWith("bytes]\n"), written.left(next).right(80).constData());
    QVERIFY(written.mid(next).endsWith("the next line\n"));
    QCOMPARE(written.count("[D]"), 2);
    QCOMPARE(s_terminal.size(), 2);
    QVERIFY(s_terminal[0].toUtf8().size() <= BoundedLines::maxLineBytes);
    QVERIFY(s_terminal[0].startsWith(QStringLiteral("the text: digraph")));
}

void tst_AppLogging::debugLineEndsOnce_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("written"); // after the line's file, line and function
    // clang-format off
    QTest::addRow("no line end")          << "a line"          << QByteArray("a line\n");
    QTest::addRow("its own line end")     << "a line\n"        << QByteArray("a line\n");
    QTest::addRow("two lines")            << "one\ntwo\n"      << QByteArray("one\ntwo\n");
    QTest::addRow("an empty line it holds") << "one\n\n"       << QByteArray("one\n\n");
    QTest::addRow("beyond Latin-1")       << "h\u00e9llo \u65e5\u672c\u8a9e \u2713\n"
                                          << QByteArray("h\xc3\xa9llo \xe6\x97\xa5\xe6\x9c\xac"
                                                        "\xe8\xaa\x9e \xe2\x9c\x93\n");
    // clang-format on
}

// A debug line that carries a message ending its own line (a Csound message logged as it
// came) is ended by that line end alone: the log holds no empty line the message did not.
void tst_AppLogging::debugLineEndsOnce()
{
    QFETCH(QString, message);
    QFETCH(QByteArray, written);
    QLoggingCategory::setFilterRules(QStringLiteral("tonelith.*.debug=false"));
    const QString path = m_dir.filePath(QStringLiteral("ends-%1.log").arg(QTest::currentDataTag()));
    LogWriter file;
    const QString error = logTo(&file, path);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    qCDebug(lcApp).noquote() << message;
    AppLogging::setLogFile(nullptr);
    const QByteArray text = readFile(path);
    const QByteArray where = "debugLineEndsOnce] ";
    QVERIFY2(text.startsWith("[D][") && text.contains(where), text.constData());
    QCOMPARE(text.mid(text.indexOf(where) + where.size()), written);
}

void tst_AppLogging::opensOnlyARegularFile_data()
{
    QTest::addColumn<QString>("entry"); // what stands at the path before it is opened
    QTest::addColumn<bool>("opens");
    // clang-format off
    QTest::addRow("new file")           << "none"          << true;
    QTest::addRow("existing log")       << "file"          << true;
    QTest::addRow("1 GB log")           << "1 GB"          << true;
    QTest::addRow("FIFO, no reader")    << "fifo"          << false;
    QTest::addRow("FIFO with a reader") << "read fifo"     << false;
    QTest::addRow("/dev/full")          << "/dev/full"     << false;
    QTest::addRow("link to a device")   << "device link"   << false;
    QTest::addRow("link to a file")     << "file link"     << true;
    QTest::addRow("dangling link")      << "dangling link" << false;
    QTest::addRow("directory")          << "directory"     << false;
    // clang-format on
}

// The log is opened to append and never read; anything but a regular file (by its name or
// through a link) is refused at once, and left as it was.
void tst_AppLogging::opensOnlyARegularFile()
{
    QFETCH(QString, entry);
    QFETCH(bool, opens);
    const QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.log"));
    QVERIFY(writeFile(target, "the target's own text\n"));
    QString path = dir.filePath(QStringLiteral("tonelith.log"));
    const QByteArray name = QFile::encodeName(path);
    int reader = -1;
    if (entry == QLatin1String("file")) {
        QVERIFY(writeFile(path, "an earlier run\n"));
    } else if (entry == QLatin1String("read fifo")) {
        QVERIFY(makeEntry(QStringLiteral("fifo"), path));
        QVERIFY((reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
    } else if (entry == QLatin1String("file link")) {
        QVERIFY(QFile::link(target, path));
    } else if (entry.startsWith(QLatin1Char('/'))) {
        path = entry;
    } else if (entry != QLatin1String("none")) {
        QVERIFY(makeEntry(entry, path));
    }
    struct stat before;
    const bool existed = ::lstat(QFile::encodeName(path).constData(), &before) == 0;
    const qint64 sizeBefore = QFileInfo(path).size(); // of the file a link names
    const qint64 resident = residentBytes();
    LogWriter log;
    log.setFileName(path);
    QString error;
    QCOMPARE(log.open(&error), opens);
    QCOMPARE(log.isOpen(), opens);
    QCOMPARE(log.fileName(), path);
    QCOMPARE(error.isEmpty(), opens);
    QCOMPARE(log.write("a line\n"), opens);
    QVERIFY(residentBytes() - resident < 50 * 1024 * 1024); // nothing was read
    if (reader >= 0) {
        char byte;
        QVERIFY(::read(reader, &byte, 1) <= 0); // nothing reached the reader
        ::close(reader);
    }
    if (opens) {
        const bool linked = entry == QLatin1String("file link");
        QVERIFY(log.isFile(path));
        QCOMPARE(log.isFile(target), linked);
        log.close();
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.size(), sizeBefore + 7);
        QVERIFY(written.seek(written.size() - 7));
        QCOMPARE(written.readAll(), QByteArray("a line\n"));
        return;
    }
    // Refused: the entry, and whatever it points to, are as they were; nothing was made.
    struct stat after;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after) == 0, existed);
    if (existed) {
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    QCOMPARE(readFile(target), QByteArray("the target's own text\n"));
    QVERIFY(!QFile::exists(path + QStringLiteral(".missing")));
    QVERIFY(!log.isFile(path));
}

// A file that stops taking lines (a full disk; here a file size limit) costs no memory: the
// lines are dropped, and the terminal hears of it once.
void tst_AppLogging::writeFailureSaidOnce()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tonelith.*.debug=false"));
    const QString path = m_dir.filePath(QStringLiteral("full.log"));
    LogWriter file;
    const QString error = logTo(&file, path);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    constexpr rlim_t limit = 64 * 1024;
    struct rlimit previous;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    struct rlimit lowered = previous;
    lowered.rlim_cur = limit;
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    s_terminal.clear();
    const QString line = QString(1000, QLatin1Char('x'));
    const qint64 resident = residentBytes();
    for (int i = 0; i < 40000; ++i) // 40 MB, far past the limit
        qCDebug(lcApp).noquote() << i << line;
    const qint64 grown = residentBytes() - resident;
    AppLogging::writeToLogFile(&file, "the window's own line\n");
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);
    AppLogging::setLogFile(nullptr);
#if !defined(__SANITIZE_ADDRESS__) // its quarantine holds every freed line a while
    QVERIFY2(grown < 20 * 1024 * 1024, qPrintable(QString::number(grown)));
#else
    Q_UNUSED(grown);
#endif
    QVERIFY(QFileInfo(path).size() <= qint64(limit));
    QVERIFY(QFileInfo(path).size() > qint64(limit) - 2048);
    const QStringList said = s_terminal.filter(QStringLiteral("cannot be written"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.constFirst().contains(path), qPrintable(said.constFirst()));
    QVERIFY(!readFile(path).contains("the window's own line"));
}

void tst_AppLogging::tableEditorConsole_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("logFile");
    QTest::addColumn<bool>("onTerminal");
    // clang-format off
    QTest::addRow("release default")     << "tonelith.*.debug=false"   << false << false;
    QTest::addRow("rules on")            << "tonelith.*.debug=true"    << false << true;
    QTest::addRow("its own rule on")     << "tonelith.app.qml.debug=true" << false << true;
    QTest::addRow("log file, rules off") << "tonelith.*.debug=false"   << true  << false;
    // clang-format on
}

// What the table editor's document writes to its console at a freehand insert (the table's
// every value) is a debug line of ours: off the terminal unless the rules ask for it, in the
// log file with the document's file and line. Its warning reaches the terminal in any case.
void tst_AppLogging::tableEditorConsole()
{
    QFETCH(QString, rules);
    QFETCH(bool, logFile);
    QFETCH(bool, onTerminal);
    QLoggingCategory::setFilterRules(rules);
    const QString path =
        m_dir.filePath(QStringLiteral("qml-%1.log").arg(QTest::currentDataTag()).replace(' ', '-'));
    LogWriter file;
    if (logFile) {
        const QString error = logTo(&file, path);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/QML/TableEditor.qml")));
    std::unique_ptr<QObject> editor(component.create());
    QVERIFY2(editor, qPrintable(component.errorString()));
    QObject *freehand = editor->findChild<QObject *>(QStringLiteral("freehandEditor"));
    QObject *tabs = editor->findChild<QObject *>(QStringLiteral("tabs"));
    QVERIFY(freehand && tabs);
    tabs->setProperty("currentIndex", 2);
    s_terminal.clear();
    QVERIFY(QMetaObject::invokeMethod(editor.get(), "insertSyntax")); // nothing drawn
    QVERIFY(
        QMetaObject::invokeMethod(freehand, "generate", Q_ARG(QVariant, QStringLiteral("Saw"))));
    QVERIFY(QMetaObject::invokeMethod(editor.get(), "insertSyntax"));
    AppLogging::setLogFile(nullptr);
    QCOMPARE(s_terminal.filter(QStringLiteral("No Csound code generated.")).size(), 1);
    QCOMPARE(s_terminal.filter(QStringLiteral("Table definition: giData")).size(),
             onTerminal ? 1 : 0);
    QCOMPARE(s_terminal.size(), onTerminal ? 2 : 1);
    if (logFile) {
        const QList<QByteArray> lines = fileLines(path);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("[D][qrc:/QML/FreehandEditor.qml:")
                     && lines[0].contains("] Table definition: giData ftgen 0, 0, 256, "),
                 lines[0].left(200).constData());
    }
}

#ifdef Q_OS_LINUX
void tst_AppLogging::alsaErrorsAreDebugLines_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("shown");
    QTest::addRow("default") << "tonelith.*.debug=false" << false;
    QTest::addRow("asked for") << "tonelith.app.alsa.debug=true" << true;
}

// ALSA's own error lines (here: a device that does not exist) are debug lines of their own
// category: off by default, and never printed by ALSA itself.
void tst_AppLogging::alsaErrorsAreDebugLines()
{
    QFETCH(QString, rules);
    QFETCH(bool, shown);
    QLoggingCategory::setFilterRules(rules);
    s_terminal.clear();
    QTemporaryFile standardError;
    QVERIFY(standardError.open());
    std::fflush(stderr);
    const int savedError = ::dup(STDERR_FILENO);
    QVERIFY(::dup2(standardError.handle(), STDERR_FILENO) >= 0);
    snd_pcm_t *pcm = nullptr;
    const int status =
        snd_pcm_open(&pcm, "tonelith_no_such_device", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    std::fflush(stderr);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    QVERIFY(status < 0);
    QCOMPARE(readFile(standardError.fileName()), QByteArray());
    const QStringList lines = s_terminal.filter(QStringLiteral("tonelith_no_such_device"));
    QCOMPARE(lines.isEmpty(), !shown);
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(QLatin1String("ALSA lib ")), qPrintable(line));
}
#endif

// The rules of the environment (ctest sets some) would win over those each row sets.
int main(int argc, char **argv)
{
    qunsetenv("QT_LOGGING_RULES");
    // A Qt Quick document (the table editor's) is loaded: a GUI application, offscreen.
    QGuiApplication app(argc, argv);
    tst_AppLogging test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_applogging.moc"
