#include "app/singleinstance.h"

#include "tests/testing.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
    void noInstance();
    void listenUserOnly();
    void handOverFromProgram();
    void notTakenFromProgram_data();
    void notTakenFromProgram();
    void playIsOwnRun_data();
    void playIsOwnRun();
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
enum class Reply { Taken, Refused, Closed, Nothing };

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

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
