#include "app/handoverserver.h"
#include "app/singleinstance.h"

#include "tests/app/programenvironment.h"
#include "tests/testing.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

class tst_SingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void serverNameIsPerUser();
    void serverNameIsPerDisplay_data();
    void serverNameIsPerDisplay();
    void socketFolder_data();
    void socketFolder();
    void otherUsersListener_data();
    void otherUsersListener();
    void otherUsersSocketInTheWay();
    void otherUsersConnection();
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
    void answerShownFromProgram_data();
    void answerShownFromProgram();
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

/// The program started as the running instance for the instance name `base` (with the
/// `arguments` given), once its window is shown (its debug lines on standard error, kept in
/// `seen`): the path of its socket, empty when it did not get there.
QString startInstance(QProcess *program, const QString &base, const QString &folder,
                      QByteArray *seen, const QStringList &arguments = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", folder);
    environment.insert("TONELITH_INSTANCE_NAME", base);
    environment.insert("QT_LOGGING_RULES", "tonelith.app.debug=true");
    program->setProcessEnvironment(environment);
    program->setWorkingDirectory(folder);
    program->start(TONELITH_BINARY, arguments);
    if (!waitForErrorOutput(program, seen, "main: the window is shown"))
        return QString();
    return SingleInstance::serverName(base);
}

/// The user a process of another user runs as: nobody.
constexpr uid_t otherUser = 65534;

/// A process of another user (nobody) that runs `work`, which may call only what a forked
/// child of a threaded program may (async-signal-safe calls), with the writing end of a pipe
/// to this process; its return value is the process's exit code. Root only.
class OtherUsersProcess
{
public:
    template <class Work> explicit OtherUsersProcess(Work work)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ends[0]);
            ::alarm(60); // never outlives a test that went wrong
            if (::setgroups(0, nullptr) != 0 || ::setresgid(otherUser, otherUser, otherUser) != 0
                || ::setresuid(otherUser, otherUser, otherUser) != 0)
                ::_exit(100);
            ::_exit(work(ends[1]));
        }
        ::close(ends[1]);
        m_output = ends[0];
    }
    ~OtherUsersProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            ::close(m_output);
    }
    bool isStarted() const { return m_pid > 0; }
    /// Reads from the pipe until `count` bytes have come or the other end closes it.
    QByteArray read(qsizetype count = -1)
    {
        QByteArray bytes;
        char buffer[4096];
        while (count < 0 || bytes.size() < count) {
            const ssize_t got = ::read(m_output, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            bytes.append(buffer, got);
        }
        return bytes;
    }
    /// The exit code, once it has ended; -1 when it was killed.
    int wait()
    {
        while (!hasEnded(0)) {
        }
        return m_exitCode;
    }
    /// Whether it has ended (its exit code then kept for wait()); `flags` WNOHANG: without
    /// waiting.
    bool hasEnded(int flags = WNOHANG)
    {
        if (m_pid <= 0)
            return true;
        int status = 0;
        const pid_t ended = ::waitpid(m_pid, &status, flags);
        if (ended == 0 || (ended < 0 && errno == EINTR))
            return false;
        m_pid = -1;
        m_exitCode = ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    int m_exitCode = -1;
};

sockaddr_un socketAddress(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(),
                std::min(size_t(path.size()), sizeof(address.sun_path) - 1));
    return address;
}

/// Listens at `address` as another user: writes "L" once it listens, then everything the
/// first connection brings until it is ended or quiet for two seconds, answers "taken" as a
/// squatter would (which a second start that wrote its message took for the window's) and
/// ends. The socket's entry anyone may use.
int listenAsOtherUser(int output, const sockaddr_un &address)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0
        || ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        || ::chmod(address.sun_path, 0777) != 0 || ::listen(listener, 4) != 0)
        return 1;
    if (::write(output, "L", 1) != 1)
        return 2;
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0)
        return 3;
    char buffer[4096];
    pollfd waiting{connection, POLLIN, 0};
    while (::poll(&waiting, 1, 2000) > 0) {
        const ssize_t got = ::read(connection, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        if (::write(output, buffer, size_t(got)) != got)
            return 4;
    }
    (void)!::send(connection, "taken\n", 6, MSG_NOSIGNAL); // the start may have gone
    return 0;
}

/// A process of another user listening at `path` (listenAsOtherUser()).
class OtherUsersListener
{
public:
    explicit OtherUsersListener(const QString &path)
        : m_address(socketAddress(QFile::encodeName(path)))
        , m_process([this](int output) { return listenAsOtherUser(output, m_address); })
    {}
    /// Whether it listens: false when it could not start or bind.
    bool isListening() { return m_process.isStarted() && m_process.read(1) == "L"; }
    /// What its connection brought, once it has ended.
    QByteArray received() { return m_process.read(); }
    int wait() { return m_process.wait(); }

private:
    sockaddr_un m_address; // before the process, which forks in its constructor
    OtherUsersProcess m_process;
};

/// A folder another user may make entries in, inside this program's temporary folder, which
/// it may pass through while it exists (given back as it was).
class SharedFolder
{
public:
    SharedFolder()
    {
        const QByteArray temp = QFile::encodeName(QDir::tempPath());
        struct stat entry;
        if (::stat(temp.constData(), &entry) == 0) {
            m_tempMode = entry.st_mode & 07777;
            ::chmod(temp.constData(), *m_tempMode | 0711);
        }
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 01777);
    }
    ~SharedFolder()
    {
        if (m_tempMode)
            ::chmod(QFile::encodeName(QDir::tempPath()).constData(), *m_tempMode);
    }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    std::optional<mode_t> m_tempMode;
    QTemporaryDir m_dir;
};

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
    QCOMPARE(SingleInstance::serverName("tonelith"),
             SingleInstance::socketFolder() + QStringLiteral("/tonelith-%1").arg(::getuid()));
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
             SingleInstance::socketFolder() + QStringLiteral("/tonelith-%1").arg(::getuid())
                 + suffix);
}

void tst_SingleInstance::socketFolder_data()
{
    QTest::addColumn<QString>("runtime");    // what XDG_RUNTIME_DIR names
    QTest::addColumn<bool>("privateOthers"); // the private folder's name is another user's
    QTest::addColumn<QString>("used");       // "runtime", "private" or "none"
    // clang-format off
    QTest::addRow("the user's runtime folder")  << "private"  << false << "runtime";
    QTest::addRow("no runtime folder")          << "unset"    << false << "private";
    QTest::addRow("one others may enter")       << "open"     << false << "private";
    QTest::addRow("one of another user")        << "others"   << false << "private";
    QTest::addRow("a link to a private folder") << "link"     << false << "private";
    QTest::addRow("a relative name")            << "relative" << false << "private";
    QTest::addRow("a file")                     << "file"     << false << "private";
    QTest::addRow("a name that is no UTF-8")    << "latin1"   << false << "private";
    QTest::addRow("another user's private folder") << "unset" << true  << "none";
    // clang-format on
}

// The socket lives in a folder only the user may enter: the runtime folder when it is one,
// else the private temporary folder once it is found to be the user's own; else nowhere, and
// nothing is handed over (a start then opens its own window).
void tst_SingleInstance::socketFolder()
{
    QFETCH(QString, runtime);
    QFETCH(bool, privateOthers);
    QFETCH(QString, used);
    if ((runtime == QLatin1String("others") || privateOthers) && ::geteuid() != 0)
        QSKIP("another user's folder needs root");
    QTemporaryDir dir;
    const QString temp = dir.filePath("temp");
    QVERIFY(QDir().mkpath(temp));
    const QString privateFolder = temp + QStringLiteral("/tonelith-tmp-%1").arg(::getuid());
    if (privateOthers) {
        QVERIFY(QDir().mkpath(privateFolder));
        QCOMPARE(::chown(QFile::encodeName(privateFolder).constData(), otherUser, otherUser), 0);
        // Once for the folder, once for the name in it.
        for (int i = 0; i < 2; ++i) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("not a private directory of this user"));
        }
    }
    const QString folder = dir.filePath("runtime");
    QByteArray named = QFile::encodeName(folder);
    if (runtime == QLatin1String("file")) {
        QVERIFY(writeFile(folder, "x"));
    } else if (runtime != QLatin1String("unset")) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(named.constData(), runtime == QLatin1String("open") ? 0755 : 0700), 0);
    }
    if (runtime == QLatin1String("others"))
        QCOMPARE(::chown(named.constData(), otherUser, otherUser), 0);
    if (runtime == QLatin1String("link")) {
        named = QFile::encodeName(dir.filePath("link"));
        QVERIFY(QFile::link(folder, dir.filePath("link")));
    }
    if (runtime == QLatin1String("relative"))
        named = "runtime";
    // A private folder of the user's whose name Qt's socket calls cannot reach as it is (nor
    // QTemporaryDir's removal).
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/runtime\xff";
    const auto removeLatin1 = qScopeGuard([&latin1] { ::rmdir(latin1.constData()); });
    if (runtime == QLatin1String("latin1")) {
        named = latin1;
        QCOMPARE(::mkdir(named.constData(), 0700), 0);
    }
    const ScopedVariable runtimeVariable(
        "XDG_RUNTIME_DIR", runtime == QLatin1String("unset") ? nullptr : named.constData());
    const ScopedVariable tempVariable("TMPDIR", QFile::encodeName(temp).constData());
    const QString expected = used == QLatin1String("runtime")   ? folder
                             : used == QLatin1String("private") ? privateFolder
                                                                : QString();
    QCOMPARE(SingleInstance::socketFolder(), expected);
    const QString name = SingleInstance::serverName("tst_folder");
    QCOMPARE(QFileInfo(name).absolutePath(), expected.isEmpty() ? QString() : expected);
    if (used == QLatin1String("none")) {
        QVERIFY(name.isEmpty());
        QCOMPARE(SingleInstance::handOver(name, {"/a.csd"}, 100, 100),
                 SingleInstance::ClientResult::NoInstance);
        HandOverServer server([](const QStringList &) { return std::nullopt; });
        QVERIFY(!server.listen(name));
    }
}

void tst_SingleInstance::otherUsersListener_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addRow("with files") << QStringList{"/home/u/secret-plan.csd"};
    QTest::addRow("without files") << QStringList{};
}

// A socket another user listens on is no instance of this user's: not a byte goes to it
// (not even a question whether to open a second window), and the start is the instance.
void tst_SingleInstance::otherUsersListener()
{
    QFETCH(QStringList, files);
    if (::geteuid() != 0)
        QSKIP("acting as another user needs root");
    const SharedFolder folder;
    const QString path = folder.filePath("tonelith-socket");
    OtherUsersListener squatter(path);
    QVERIFY(squatter.isListening());
    QCOMPARE(SingleInstance::handOver(path, files, waitLimitMs, waitLimitMs),
             SingleInstance::ClientResult::NoInstance);
    QCOMPARE(squatter.received(), QByteArray());
    QCOMPARE(squatter.wait(), 0);
}

// The user's own socket folder holds a socket another user listens on (how it got there,
// root knows): the start says nothing to it, opens its own window, and listens in its place.
void tst_SingleInstance::otherUsersSocketInTheWay()
{
    if (::geteuid() != 0)
        QSKIP("acting as another user needs root");
    QTemporaryDir runtime;
    const ScopedVariable variable("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData());
    const QString base =
        QStringLiteral("tst_singleinstance_squat_%1").arg(QCoreApplication::applicationPid());
    const QString name = SingleInstance::serverName(base);
    QCOMPARE(QFileInfo(name).absolutePath(), runtime.path());
    const SharedFolder folder;
    const QString made = folder.filePath("made");
    OtherUsersListener squatter(made);
    QVERIFY(squatter.isListening());
    QCOMPARE(::rename(QFile::encodeName(made).constData(), QFile::encodeName(name).constData()), 0);
    const QString csd = runtime.filePath("secret-plan.csd");
    QVERIFY(writeFile(csd, "<CsoundSynthesizer>\n</CsoundSynthesizer>\n"));
    QProcess program;
    QByteArray seen;
    QCOMPARE(startInstance(&program, base, runtime.path(), &seen, {csd}), name);
    QVERIFY2(seen.contains("is another user's: not used"), seen.constData());
    QCOMPARE(squatter.received(), QByteArray());
    // The window listens where the other socket was.
    std::unique_ptr<QLocalSocket> client = connectedClient(name);
    QVERIFY(client);
    QVERIFY(SingleInstance::isSameUser(client->socketDescriptor()));
    client.reset();
    program.terminate();
    QVERIFY(program.waitForFinished(waitLimitMs));
}

// A connection of another user that reached the window's socket gets nothing, not even a
// refusal, and its files are not taken.
void tst_SingleInstance::otherUsersConnection()
{
    if (::geteuid() != 0)
        QSKIP("acting as another user needs root");
    int taken = 0;
    HandOverServer server([&taken](const QStringList &) {
        ++taken;
        return std::optional<QStringList>(QStringList());
    });
    const SharedFolder folder;
    const QString path = folder.filePath("window-socket");
    QVERIFY(server.listen(path));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0); // as if it could be reached
    const sockaddr_un address = socketAddress(QFile::encodeName(path));
    const QByteArray message = SingleInstance::handOverMessage({"/tmp/planted.csd"});
    OtherUsersProcess intruder([&address, &message](int output) {
        const int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (connection < 0
            || ::connect(connection, reinterpret_cast<const sockaddr *>(&address), sizeof(address))
                   != 0)
            return 1;
        (void)!::send(connection, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
        // What comes back until the window ends the connection (or 30 s have passed); a
        // window that closes it with the message unread resets it.
        char buffer[256];
        pollfd waiting{connection, POLLIN, 0};
        while (::poll(&waiting, 1, 30000) > 0) {
            const ssize_t got = ::read(connection, buffer, sizeof(buffer));
            if (got == 0 || (got < 0 && errno == ECONNRESET))
                return 0;
            if (got < 0)
                return 2;
            (void)!::write(output, buffer, size_t(got));
        }
        return 3;
    });
    QVERIFY(intruder.isStarted());
    // The window's event loop runs while the intruder waits for the connection's end.
    QVERIFY(QTest::qWaitFor([&intruder] { return intruder.hasEnded(); }, waitLimitMs * 2));
    const QByteArray answered = intruder.read();
    const int code = intruder.wait();
    QCOMPARE(code, 0);
    QCOMPARE(answered, QByteArray());
    QCOMPARE(taken, 0);
    QCOMPARE(server.connectionCount(), 0);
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

void tst_SingleInstance::answerShownFromProgram_data()
{
    QTest::addColumn<QList<QByteArray>>("files"); // the arguments, bytes, in the test's folder
    QTest::addColumn<bool>("echoed");             // the answer names every file sent, after...
    QTest::addColumn<QByteArray>("more");         // ... these names (each ended by a NUL byte)
    QTest::addColumn<QByteArray>("said");         // on standard error (DIR: the test's folder)
    QTest::addColumn<QList<QByteArray>>("unsaid");
    const QByteArray escape("\x1b");
    QList<QByteArray> many;
    for (int i = 1; i <= 25; ++i)
        many << "f" + QByteArray::number(i) + ".csd";
    QByteArray manyNames;
    for (int i = 0; i < 60000; ++i)
        manyNames += "/" + QByteArray::number(i).rightJustified(999, 'x') + '\0';
    // clang-format off
    QTest::addRow("control characters, a forged line")
        << QList<QByteArray>{"a.csd"} << false
        << QByteArrayLiteral("\x1b]0;TITLE\x07\x1b[2J\x1b[31mred\x1b[0m\r\nforged line\0")
        << QByteArray("did not take the files.") << QList<QByteArray>{escape, "forged", "\a"};
    QTest::addRow("refused 0") << QList<QByteArray>{"a.csd"} << false << QByteArray()
        << QByteArray("did not take the files.") << QList<QByteArray>{"these files: ."};
    QTest::addRow("names of files not sent") << QList<QByteArray>{"a.csd"} << false
        << QByteArrayLiteral("/elsewhere.csd\0")
        << QByteArray("did not take the files.") << QList<QByteArray>{"elsewhere"};
    QTest::addRow("a sent name with control characters")
        << QList<QByteArray>{"e\x1b[2J\rx.csd"} << true << QByteArray()
        << QByteArray("did not open these files: DIR/e\\x1b[2J\\x0dx.csd.\n")
        << QList<QByteArray>{escape, "\r"};
    QTest::addRow("a sent name that is no UTF-8") << QList<QByteArray>{"\xff\xfe.csd"} << true
        << QByteArray() << QByteArray("did not open these files: DIR/\\xff\\xfe.csd.\n")
        << QList<QByteArray>{"\xef\xbf\xbd"};
    QTest::addRow("60,000 names of 1,000 bytes, 25 sent") << many << true << manyNames
        << QByteArray("DIR/f19.csd, DIR/f20.csd, and 5 more.\n")
        << QList<QByteArray>{"f21.csd", "xxxxxxxxxx"};
    // clang-format on
}

// A second start names, of the files a window's answer says it did not open, only those it
// sent, with their control characters made visible, at most as many as the window's own
// message; an answer that names none of them says that the window refused the files.
void tst_SingleInstance::answerShownFromProgram()
{
    QFETCH(QList<QByteArray>, files);
    QFETCH(bool, echoed);
    QFETCH(QByteArray, more);
    QFETCH(QByteArray, said);
    QFETCH(QList<QByteArray>, unsaid);
    QTemporaryDir dir;
    const QString base =
        QStringLiteral("tst_singleinstance_shown_%1").arg(QCoreApplication::applicationPid());
    QLocalServer server;
    QVERIFY(SingleInstance::listen(&server, SingleInstance::serverName(base)));
    connect(&server, &QLocalServer::newConnection, this, [&server, echoed, more] {
        QLocalSocket *socket = server.nextPendingConnection();
        auto *received = new QByteArray;
        connect(socket, &QLocalSocket::destroyed, socket, [received] { delete received; });
        connect(socket, &QLocalSocket::readyRead, socket, [socket, received, echoed, more] {
            *received += socket->readAll();
            const qint64 size = SingleInstance::messageSize(*received);
            if (size <= 0 || received->size() < size)
                return;
            const QByteArray names =
                more + (echoed ? received->mid(received->indexOf('\n') + 1) : QByteArray());
            socket->write("refused " + QByteArray::number(names.size()) + "\n" + names);
            socket->disconnectFromServer();
        });
    });
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", dir.path());
    environment.insert("TONELITH_INSTANCE_NAME", base);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    startWithBytes(&program, TONELITH_BINARY, files);
    QVERIFY(program.waitForStarted(waitLimitMs));
    QSignalSpy finished(&program, &QProcess::finished);
    QVERIFY(finished.wait(waitLimitMs * 2));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray errors = program.readAllStandardError();
    const QByteArray expected =
        said.replace("DIR", QFile::encodeName(QDir(dir.path()).canonicalPath()));
    QVERIFY2(errors.contains(expected), errors.right(2000).constData());
    for (const QByteArray &text : unsaid)
        QVERIFY2(!errors.contains(text), errors.left(2000).constData());
    QVERIFY2(errors.size() < 4096, QByteArray::number(errors.size()).constData());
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
        // Where the program looks: its runtime folder is the one it is given below.
        const ScopedVariable runtime("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()).constData());
        const ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
        const ScopedVariable display("DISPLAY", serverDisplay.constData());
        name = SingleInstance::serverName(base);
    }
    QCOMPARE(QFileInfo(name).absolutePath(), dir.path());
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
