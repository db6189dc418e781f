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
    void filesFromMessage_data();
    void filesFromMessage();
    void noInstance();
    void listenUserOnly();
    void handOverFromProgram();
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

void tst_SingleInstance::message()
{
    QCOMPARE(SingleInstance::handOverMessage({"/a/x.csd", "/b/y.orc"}),
             QByteArray("open ***/a/x.csd***/b/y.orc"));
    QCOMPARE(SingleInstance::handOverMessage({QString::fromUtf8("/ä/€.csd")}),
             QByteArray("open ***/\xc3\xa4/\xe2\x82\xac.csd"));
}

void tst_SingleInstance::filesFromMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("files");
    // clang-format off
    QTest::addRow("two files")       << QByteArray("open ***/a/x.csd***/b/y.orc")
                                     << QStringList{"/a/x.csd", "/b/y.orc"};
    QTest::addRow("utf-8")           << QByteArray("open ***/\xc3\xa4.csd")
                                     << QStringList{QString::fromUtf8("/ä.csd")};
    QTest::addRow("stars in a path") << QByteArray("open ***/a***b.csd")
                                     << QStringList{"/a", "b.csd"};
    QTest::addRow("close")           << QByteArray("close ***/a.csd") << QStringList{};
    QTest::addRow("open elsewhere")  << QByteArray("reopen ***/a.csd") << QStringList{};
    QTest::addRow("no separator")    << QByteArray("open /a.csd") << QStringList{};
    QTest::addRow("empty")           << QByteArray() << QStringList{};
    // clang-format on
}

void tst_SingleInstance::filesFromMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, files);
    QCOMPARE(SingleInstance::filesFromMessage(message), files);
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
// made absolute, exit code 0 within the hand-over time.
void tst_SingleInstance::handOverFromProgram()
{
    QTemporaryDir dir;
    QLocalServer server;
    const QString base =
        QStringLiteral("tst_singleinstance_%1").arg(QCoreApplication::applicationPid());
    QVERIFY(SingleInstance::listen(&server, SingleInstance::serverName(base)));
    QByteArray received;
    connect(&server, &QLocalServer::newConnection, this, [&] {
        QLocalSocket *socket = server.nextPendingConnection();
        connect(socket, &QLocalSocket::readyRead, this,
                [&received, socket] { received += socket->readAll(); });
    });
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", dir.path());
    environment.insert("TONELITH_INSTANCE_NAME", base);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    QSignalSpy finished(&program, &QProcess::finished);
    program.start(TONELITH_BINARY, {"/a/x.csd", "-psn_0_1", "y.orc"});
    QVERIFY(finished.wait(waitLimitMs));
    QCOMPARE(program.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(
        received, QByteArray("open ***/a/x.csd***") + QFile::encodeName(dir.path()) + "/y.orc",
        waitLimitMs);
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
