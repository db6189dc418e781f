#include "app/handoverserver.h"
#include "app/singleinstance.h"

#include "tests/testing.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_SingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void serverNameIsPerUser();
    void serverNameIsPerDisplay_data();
    void serverNameIsPerDisplay();
    void message();
    void messageSize_data();
    void messageSize();
    void filesFromMessage_data();
    void filesFromMessage();
    void answers_data();
    void answers();
    void noInstance();
    void listenUserOnly();
    void handOverFromProgram();
    void notTakenFromProgram_data();
    void notTakenFromProgram();
    void playIsOwnRun_data();
    void playIsOwnRun();
    void serverRefusesUnfinished_data();
    void serverRefusesUnfinished();
    void serverBoundsUnfinished();
    void serverEntryGoesWhenOurs();
    void starvedInstanceListensAgain();
    void socketGoesWithTheWindow();
};

namespace {

/// Sets (or, when null, removes) an environment variable for as long as it lives.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const char *value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_previous;
};

/// What a stand-in for the running instance does with a whole message.
enum class Reply { Taken, Refused, PartlyTaken, Closed, Nothing };

/// A stand-in for the running instance on `serverName`: it keeps the bytes it receives in
/// `received` and, once a message is whole, does what `reply` says.
void serve(QLocalServer *server, QByteArray *received, Reply reply)
{
    QObject::connect(server, &QLocalServer::newConnection, server, [server, received, reply] {
        QLocalSocket *socket = server->nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, server, [socket, received, reply] {
            *received += socket->readAll();
            const qint64 size = SingleInstance::messageSize(*received);
            if (size <= 0 || received->size() < size)
                return;
            if (reply == Reply::Taken || reply == Reply::Refused)
                socket->write(SingleInstance::answer(reply == Reply::Taken));
            if (reply == Reply::PartlyTaken)
                socket->write(SingleInstance::answerNotTaken({"/a/x.csd"}));
            if (reply != Reply::Nothing)
                socket->disconnectFromServer();
        });
    });
}

/// The program started as a second start with `arguments`, for the instance name `base`.
void startSecond(QProcess *program, const QString &base, const QString &folder,
                 const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", folder);
    environment.insert("TONELITH_INSTANCE_NAME", base);
    program->setProcessEnvironment(environment);
    program->setWorkingDirectory(folder);
    program->start(TONELITH_BINARY, arguments);
}

/// A client of a HandOverServer in this process, connected.
std::unique_ptr<QLocalSocket> connectedClient(const QString &name)
{
    auto client = std::make_unique<QLocalSocket>();
    client->connectToServer(name);
    return client->waitForConnected(waitLimitMs) ? std::move(client) : nullptr;
}

/// Whether `program` writes `text` on standard error within the wait limit; what it wrote so
/// far is kept in `seen`.
bool waitForErrorOutput(QProcess *program, QByteArray *seen, const QByteArray &text)
{
    return QTest::qWaitFor(
        [&] {
            *seen += program->readAllStandardError();
            return seen->contains(text);
        },
        waitLimitMs * 2);
}

/// The program started as the running instance for the instance name `base`, once its window
/// is shown (its debug lines on standard error, kept in `seen`): the path of its socket, empty
/// when it did not get there.
QString startInstance(QProcess *program, const QString &base, const QString &folder,
                      QByteArray *seen)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", folder);
    environment.insert("TONELITH_INSTANCE_NAME", base);
    environment.insert("QT_LOGGING_RULES", "tonelith.app.debug=true");
    program->setProcessEnvironment(environment);
    program->setWorkingDirectory(folder);
    program->start(TONELITH_BINARY, {});
    if (!waitForErrorOutput(program, seen, "main: the window is shown"))
        return QString();
    return QDir::tempPath() + QLatin1Char('/') + SingleInstance::serverName(base);
}

int openDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace

void tst_SingleInstance::serverNameIsPerUser()
{
    const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    const ScopedVariable display("DISPLAY", nullptr);
    QCOMPARE(SingleInstance::serverName("tonelith"), QStringLiteral("tonelith-%1").arg(::getuid()));
    qputenv("TONELITH_INSTANCE_NAME", "other");
    QCOMPARE(SingleInstance::baseName(), QStringLiteral("other"));
    qunsetenv("TONELITH_INSTANCE_NAME");
    QCOMPARE(SingleInstance::baseName(), QStringLiteral("tonelith"));
}

void tst_SingleInstance::serverNameIsPerDisplay_data()
{
    QTest::addColumn<QByteArray>("wayland"); // empty: not set
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QString>("suffix");
    // clang-format off
    QTest::addRow("no display")          << QByteArray()            << QByteArray()         << "";
    QTest::addRow("X display")           << QByteArray()            << QByteArray(":25")    << "-_25";
    QTest::addRow("X screen")            << QByteArray()            << QByteArray(":25.1")  << "-_25";
    QTest::addRow("remote X display")    << QByteArray()            << QByteArray("h.x:3.0") << "-h.x_3";
    QTest::addRow("Wayland before X")    << QByteArray("wayland-1") << QByteArray(":0")     << "-wayland-1";
    QTest::addRow("Wayland socket path") << QByteArray("/run/w 0")  << QByteArray()         << "-_run_w_0";
    // clang-format on
}

void tst_SingleInstance::serverNameIsPerDisplay()
{
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, display);
    QFETCH(QString, suffix);
    const ScopedVariable waylandVariable("WAYLAND_DISPLAY",
                                         wayland.isEmpty() ? nullptr : wayland.constData());
    const ScopedVariable displayVariable("DISPLAY",
                                         display.isEmpty() ? nullptr : display.constData());
    QCOMPARE(SingleInstance::serverName("tonelith"),
             QStringLiteral("tonelith-%1").arg(::getuid()) + suffix);
}

// The length of the names first, then each name ended by a NUL byte, which no name holds.
void tst_SingleInstance::message()
{
    QCOMPARE(SingleInstance::handOverMessage({"/a/x.csd", "/b/y.orc"}),
             QByteArray("open 18\n/a/x.csd\0/b/y.orc\0", 26));
    QCOMPARE(SingleInstance::handOverMessage({QString::fromUtf8("/ä/€.csd")}),
             QByteArray("open 12\n/\xc3\xa4/\xe2\x82\xac.csd\0", 20));
    QCOMPARE(
        SingleInstance::handOverMessage({QStringLiteral("/a"), QStringLiteral("/b") + QChar(0)}),
        QByteArray("open 3\n/a\0", 10));
}

void tst_SingleInstance::messageSize_data()
{
    const qint64 largest = SingleInstance::maxMessageBytes;
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<qint64>("size"); // 0: more must come; -1: no hand-over message
    // clang-format off
    QTest::addRow("nothing yet")          << QByteArray()                 << qint64(0);
    QTest::addRow("part of the head")     << QByteArray("op")             << qint64(0);
    QTest::addRow("digits on their way")  << QByteArray("open 12")        << qint64(0);
    QTest::addRow("whole head")           << QByteArray("open 12\n")      << qint64(20);
    QTest::addRow("head and body")        << QByteArray("open 3\n/a\0", 10) << qint64(10);
    QTest::addRow("no names")             << QByteArray("open 0\n")       << qint64(7);
    QTest::addRow("largest")              << QByteArray("open ") + QByteArray::number(largest - 14) + "\n"
                                          << largest;
    QTest::addRow("one byte too large")   << QByteArray("open ") + QByteArray::number(largest - 13) + "\n"
                                          << qint64(-1);
    QTest::addRow("more than a number")   << QByteArray("open 99999999999999999999\n") << qint64(-1);
    QTest::addRow("endless digits")       << QByteArray("open ") + QByteArray(40, '1') << qint64(-1);
    QTest::addRow("no digits")            << QByteArray("open \n")        << qint64(-1);
    QTest::addRow("a sign")               << QByteArray("open -3\n")      << qint64(-1);
    QTest::addRow("older form")           << QByteArray("open ***/a.csd") << qint64(-1);
    QTest::addRow("another word")         << QByteArray("close 3\n/a\0", 11) << qint64(-1);
    // clang-format on
}

void tst_SingleInstance::messageSize()
{
    QFETCH(QByteArray, start);
    QFETCH(qint64, size);
    QCOMPARE(SingleInstance::messageSize(start), size);
}

void tst_SingleInstance::filesFromMessage_data()
{
    const auto message = [](const QStringList &files) {
        return SingleInstance::handOverMessage(files);
    };
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QStringList>("files");
    const QStringList odd{"/a***b.csd", "/line\nend\r.csd", "/\t \"q\" $(x) \\.csd",
                          QString::fromUtf8("/ä/€/😀.csd"), "***"};
    // clang-format off
    QTest::addRow("two files")           << message({"/a/x.csd", "/b/y.orc"}) << true
                                         << QStringList{"/a/x.csd", "/b/y.orc"};
    QTest::addRow("any characters")      << message(odd) << true << odd;
    QTest::addRow("no files")            << message({}) << true << QStringList{};
    QTest::addRow("cut short")           << message({"/a.csd"}).chopped(1) << false << QStringList{};
    QTest::addRow("longer than it says") << message({"/a.csd"}) + "/b.csd" << false << QStringList{};
    QTest::addRow("last name not ended") << QByteArray("open 3\n/ab") << false << QStringList{};
    QTest::addRow("older form")          << QByteArray("open ***/a/x.csd") << false << QStringList{};
    QTest::addRow("empty")               << QByteArray() << false << QStringList{};
    // clang-format on
}

void tst_SingleInstance::filesFromMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, whole);
    QFETCH(QStringList, files);
    const std::optional<QStringList> read = SingleInstance::filesFromMessage(message);
    QCOMPARE(read.has_value(), whole);
    if (whole)
        QCOMPARE(*read, files);
}

void tst_SingleInstance::answers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");     // of the whole answer; 0: more must come, -1: none
    QTest::addColumn<bool>("listsFiles"); // names the files not taken (none: all were)
    QTest::addColumn<QStringList>("notTaken");
    // clang-format off
    QTest::addRow("taken")          << SingleInstance::answer(true) << qint64(6) << true
                                    << QStringList{};
    QTest::addRow("refused")        << SingleInstance::answer(false) << qint64(8) << false
                                    << QStringList{};
    QTest::addRow("some not taken") << SingleInstance::answerNotTaken({"/a/x.csd", ""})
                                    << qint64(21) << true << QStringList{"/a/x.csd", ""};
    QTest::addRow("nothing left out") << SingleInstance::answerNotTaken({}) << qint64(6) << true
                                    << QStringList{};
    QTest::addRow("on its way")     << QByteArray("refu") << qint64(0) << false << QStringList{};
    QTest::addRow("head on its way") << QByteArray("refused 1") << qint64(0) << false
                                    << QStringList{};
    QTest::addRow("names cut short") << QByteArray("refused 9\n/a.csd") << qint64(19) << false
                                    << QStringList{};
    QTest::addRow("another word")   << QByteArray("yes\n") << qint64(-1) << false << QStringList{};
    QTest::addRow("no number")      << QByteArray("refused x\n") << qint64(-1) << false
                                    << QStringList{};
    // clang-format on
}

// The answers of a running instance, the one that names the files it did not take framed as
// the message is.
void tst_SingleInstance::answers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(bool, listsFiles);
    QFETCH(QStringList, notTaken);
    QCOMPARE(SingleInstance::answerSize(bytes), size);
    const std::optional<QStringList> read = SingleInstance::notTakenFromAnswer(bytes);
    QCOMPARE(read.has_value(), listsFiles);
    if (listsFiles)
        QCOMPARE(*read, notTaken);
}

void tst_SingleInstance::noInstance()
{
    QCOMPARE(SingleInstance::handOver(SingleInstance::serverName("tst_nobody_listens"), {"/a.csd"},
                                      100, 100),
             SingleInstance::ClientResult::NoInstance);
}

void tst_SingleInstance::listenUserOnly()
{
    QLocalServer server;
    const QString name = SingleInstance::serverName("tst_singleinstance_perm");
    QVERIFY(SingleInstance::listen(&server, name));
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(server.fullServerName()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 077, 0u);
    // A stale entry of the same name does not stop a new server.
    server.close();
    QLocalServer second;
    QVERIFY(SingleInstance::listen(&second, name));
}

// A second start hands its files to the running instance: exactly one message, arguments
// made absolute, exit code 0 once the instance has taken them.
void tst_SingleInstance::handOverFromProgram()
{
    QTemporaryDir dir;
    QLocalServer server;
    const QString base =
        QStringLiteral("tst_singleinstance_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(SingleInstance::listen(&server, SingleInstance::serverName(base)));
    QByteArray received;
    serve(&server, &received, Reply::Taken);
    QProcess program;
    QSignalSpy finished(&program, &QProcess::finished);
    startSecond(&program, base, dir.path(), {"/a/x.csd", "-psn_0_1", "y.orc"});
    QVERIFY(finished.wait(waitLimitMs));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(received, SingleInstance::handOverMessage({"/a/x.csd", dir.filePath("y.orc")}));
}

void tst_SingleInstance::notTakenFromProgram_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<QByteArray>("said");
    // clang-format off
    QTest::addRow("refused")              << int(Reply::Refused)
                                          << QByteArray("did not take the files");
    QTest::addRow("not all taken")        << int(Reply::PartlyTaken)
                                          << QByteArray("did not open these files: /a/x.csd.");
    QTest::addRow("closed, no answer")    << int(Reply::Closed)
                                          << QByteArray("did not take the files");
    QTest::addRow("no answer in time")    << int(Reply::Nothing)
                                          << QByteArray("did not answer");
    // clang-format on
}

// A second start whose files the running instance did not take says so and ends with 1.
void tst_SingleInstance::notTakenFromProgram()
{
    QFETCH(int, reply);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    QLocalServer server;
    const QString base =
        QStringLiteral("tst_singleinstance_not_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(SingleInstance::listen(&server, SingleInstance::serverName(base)));
    QByteArray received;
    serve(&server, &received, static_cast<Reply>(reply));
    QProcess program;
    QSignalSpy finished(&program, &QProcess::finished);
    startSecond(&program, base, dir.path(), {"/a/x.csd"});
    QVERIFY(finished.wait(waitLimitMs * 2));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(errors.contains(said), errors.constData());
    QCOMPARE(received, SingleInstance::handOverMessage({"/a/x.csd"}));
}

void tst_SingleInstance::playIsOwnRun_data()
{
    QTest::addColumn<QByteArray>("serverDisplay");
    QTest::addRow("an instance on another display") << QByteArray(":97");
    QTest::addRow("an instance on this display") << QByteArray(":96");
}

// "--play file" plays its own file, whichever instance of the user is running: nothing is
// handed over, and the run's output is its own.
void tst_SingleInstance::playIsOwnRun()
{
    QFETCH(QByteArray, serverDisplay);
    QTemporaryDir dir;
    const QString base =
        QStringLiteral("tst_singleinstance_play_%1").arg(QCoreApplication::applicationPid());
    QString name;
    {
        const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
        const ScopedVariable display("DISPLAY", serverDisplay.constData());
        name = SingleInstance::serverName(base);
    }
    QLocalServer server;
    QVERIFY(SingleInstance::listen(&server, name));
    QByteArray received;
    connect(&server, &QLocalServer::newConnection, this, [&] {
        QLocalSocket *socket = server.nextPendingConnection();
        connect(socket, &QLocalSocket::readyRead, this,
                [&received, socket] { received += socket->readAll(); });
    });
    const QString csd = dir.filePath(QStringLiteral("own.csd"));
    QFile file(csd);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\nksmps = 64\nnchnls = 1\n"
               "instr 1\nprints \"PLAYED-BY-ITSELF\\n\"\nendin\n</CsInstruments>\n"
               "<CsScore>\ni 1 0 0.05\n</CsScore>\n</CsoundSynthesizer>\n");
    file.close();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    environment.insert("XDG_RUNTIME_DIR", dir.path());
    environment.insert("TONELITH_INSTANCE_NAME", base);
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("DISPLAY", ":96");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    QSignalSpy finished(&program, &QProcess::finished);
    program.start(TONELITH_BINARY, {"--play", csd});
    QVERIFY(finished.wait(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray output = program.readAllStandardOutput();
    QVERIFY2(output.contains("PLAYED-BY-ITSELF"), output.right(2000).constData());
    QTest::qWait(200);
    QCOMPARE(received, QByteArray());
    // The running instance keeps its server.
    QVERIFY(server.isListening());
    QLocalSocket probe;
    probe.connectToServer(name);
    QVERIFY(probe.waitForConnected(waitLimitMs));
}

void tst_SingleInstance::serverRefusesUnfinished_data()
{
    QTest::addColumn<QByteArray>("sent");
    const QByteArray sixtyMegabytes = QByteArray::number(qint64(60) << 20);
    // clang-format off
    QTest::addRow("idle connection")          << QByteArray();
    QTest::addRow("part of a head")           << QByteArray("open 12");
    QTest::addRow("unfinished 60 MB message") << "open " + sixtyMegabytes + "\n"
                                                 + QByteArray(4 << 20, 'a');
    QTest::addRow("no hand-over")             << QByteArray("hello\n");
    // clang-format on
}

// A connection that brings no whole message by its deadline is answered "refused" (one that
// begins no message, at once), and what it held goes; the files of no such connection are
// taken.
void tst_SingleInstance::serverRefusesUnfinished()
{
    QFETCH(QByteArray, sent);
    int taken = 0;
    HandOverServer server([&taken](const QStringList &) {
        ++taken;
        return std::optional<QStringList>(QStringList());
    });
    server.setDeadline(std::chrono::milliseconds(300));
    const QString name = SingleInstance::serverName(
        QStringLiteral("tst_singleinstance_deadline_%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(server.listen(name));
    std::unique_ptr<QLocalSocket> client = connectedClient(name);
    QVERIFY(client);
    client->write(sent);
    QByteArray answer;
    QVERIFY(QTest::qWaitFor(
        [&] {
            answer += client->readAll();
            return answer.contains('\n');
        },
        waitLimitMs));
    QCOMPARE(answer, SingleInstance::answer(false));
    QCOMPARE(server.pendingBytes(), 0);
    client->disconnectFromServer();
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 0, waitLimitMs);
    QCOMPARE(taken, 0);
}

// Twenty unfinished messages of 10 MB, each half sent: what they hold together stays within
// the bound, those that would pass it are refused at once (their senders finish unhindered),
// and the others are taken once whole.
void tst_SingleInstance::serverBoundsUnfinished()
{
    QStringList takenFiles;
    HandOverServer server([&takenFiles](const QStringList &files) {
        takenFiles += files;
        return std::optional<QStringList>(QStringList());
    });
    server.setDeadline(std::chrono::milliseconds(waitLimitMs * 4));
    const QString name = SingleInstance::serverName(
        QStringLiteral("tst_singleinstance_bound_%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(server.listen(name));
    constexpr qint64 bodySize = qint64(10) << 20;
    const QByteArray body = QByteArray(bodySize - 1, 'a') + '\0'; // one long name
    const QByteArray head = "open " + QByteArray::number(bodySize) + "\n";
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    std::vector<QByteArray> answers(20);
    for (int i = 0; i < 20; ++i) {
        clients.push_back(connectedClient(name));
        QVERIFY(clients.back());
        clients.back()->write(head + body.left(bodySize / 2));
    }
    const auto unwritten = [&clients] {
        qint64 bytes = 0;
        for (const auto &client : clients)
            bytes += client->bytesToWrite();
        return bytes;
    };
    const auto answered = [&] {
        int count = 0;
        for (int i = 0; i < 20; ++i) {
            answers[i] += clients[i]->readAll();
            count += answers[i].isEmpty() ? 0 : 1;
        }
        return count;
    };
    const int fit = int(HandOverServer::maxPendingBytes / (head.size() + bodySize));
    qint64 most = 0; // held at once
    QVERIFY(QTest::qWaitFor(
        [&] {
            most = std::max(most, server.pendingBytes());
            return unwritten() == 0 && answered() == 20 - fit
                   && server.pendingBytes() == fit * (head.size() + bodySize / 2);
        },
        waitLimitMs * 2));
    QVERIFY2(most <= HandOverServer::maxPendingBytes, QByteArray::number(most).constData());
    for (int i = 0; i < 20; ++i) {
        if (!answers[i].isEmpty())
            QCOMPARE(answers[i], SingleInstance::answer(false));
        else
            clients[i]->write(body.mid(bodySize / 2));
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered(), 20, waitLimitMs * 2);
    int takenAnswers = 0;
    for (const QByteArray &answer : answers)
        takenAnswers += answer == SingleInstance::answer(true) ? 1 : 0;
    QCOMPARE(takenAnswers, fit);
    QCOMPARE(takenFiles.size(), fit);
    QCOMPARE(server.pendingBytes(), 0);
}

// The socket's entry goes with the server that made it, and only while it is still its own:
// a second instance that took the name keeps its own.
void tst_SingleInstance::serverEntryGoesWhenOurs()
{
    const auto takeAll = [](const QStringList &) {
        return std::optional<QStringList>(QStringList());
    };
    const QString name = SingleInstance::serverName(
        QStringLiteral("tst_singleinstance_entry_%1").arg(QCoreApplication::applicationPid()));
    HandOverServer first(takeAll);
    QVERIFY(first.listen(name));
    const QString path = first.fullServerName();
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 077, 0u); // this user's only
    HandOverServer second(takeAll);
    QVERIFY(second.listen(name)); // the entry of the first is replaced
    first.close();
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(connectedClient(name));
    second.close();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QDir(QFileInfo(path).absolutePath())
                .entryList({QStringLiteral(".handover-*")},
                           QDir::AllEntries | QDir::Hidden | QDir::System)
                .isEmpty());
}

// A window that runs out of descriptors for the connections coming in goes on listening, and
// a second start hands its file over once descriptors are free again.
void tst_SingleInstance::starvedInstanceListensAgain()
{
    QTemporaryDir dir;
    const QString base =
        QStringLiteral("tst_singleinstance_starved_%1").arg(QCoreApplication::applicationPid());
    QProcess first;
    QByteArray seen;
    const QString path = startInstance(&first, base, dir.path(), &seen);
    QVERIFY2(!path.isEmpty(), seen.constData());
    QVERIFY(QFileInfo::exists(path));
    const QString name = SingleInstance::serverName(base);
    // A few descriptors to spare, and many more connections.
    rlimit limit{};
    QCOMPARE(::prlimit(pid_t(first.processId()), RLIMIT_NOFILE, nullptr, &limit), 0);
    rlimit lowered = limit;
    lowered.rlim_cur = rlim_t(openDescriptors(first.processId()) + 2);
    QCOMPARE(::prlimit(pid_t(first.processId()), RLIMIT_NOFILE, &lowered, nullptr), 0);
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(connectedClient(name));
        QVERIFY(idle.back());
    }
    QVERIFY2(waitForErrorOutput(&first, &seen, "cannot take a connection now"), seen.constData());
    QVERIFY(QFileInfo::exists(path));
    idle.clear();
    QCOMPARE(::prlimit(pid_t(first.processId()), RLIMIT_NOFILE, &limit, nullptr), 0);
    const QString csd = dir.filePath(QStringLiteral("handed.csd"));
    QVERIFY(writeFile(csd, "<CsoundSynthesizer>\n<CsInstruments>\n</CsInstruments>\n"
                           "</CsoundSynthesizer>\n"));
    QProcess second;
    startSecond(&second, base, dir.path(), {csd});
    QVERIFY(second.waitForFinished(waitLimitMs * 2));
    QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
    QVERIFY2(waitForErrorOutput(&first, &seen, "Opening  \"" + csd.toUtf8()), seen.constData());
    first.terminate();
    QVERIFY(first.waitForFinished(waitLimitMs));
}

// The window's socket entry goes as the window closes (here on SIGTERM, which closes it).
void tst_SingleInstance::socketGoesWithTheWindow()
{
    QTemporaryDir dir;
    const QString base =
        QStringLiteral("tst_singleinstance_gone_%1").arg(QCoreApplication::applicationPid());
    QProcess program;
    QByteArray seen;
    const QString path = startInstance(&program, base, dir.path(), &seen);
    QVERIFY2(!path.isEmpty(), seen.constData());
    QVERIFY(QFileInfo::exists(path));
    program.terminate();
    QVERIFY(program.waitForFinished(waitLimitMs));
    QCOMPARE(program.exitCode(), 128 + SIGTERM);
    QVERIFY(!QFileInfo::exists(path));
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
