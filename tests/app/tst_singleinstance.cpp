#include "app/singleinstance.h"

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
    void message();
    void filesFromMessage_data();
    void filesFromMessage();
    void noInstance();
    void listenUserOnly();
    void handOverFromProgram();
};

void tst_SingleInstance::serverNameIsPerUser()
{
    QCOMPARE(SingleInstance::serverName("tonelith"), QStringLiteral("tonelith-%1").arg(::getuid()));
    qputenv("TONELITH_INSTANCE_NAME", "other");
    QCOMPARE(SingleInstance::baseName(), QStringLiteral("other"));
    qunsetenv("TONELITH_INSTANCE_NAME");
    QCOMPARE(SingleInstance::baseName(), QStringLiteral("tonelith"));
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
    QVERIFY(finished.wait(10000));
    QCOMPARE(program.exitCode(), 0);
    QTRY_COMPARE(received,
                 QByteArray("open ***/a/x.csd***") + QFile::encodeName(dir.path()) + "/y.orc");
}

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
