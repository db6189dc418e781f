// The main window's HTML dock over whole sessions: the page files it writes beside documents
// never outlive a session, and a quit leaves the web engine no page to complain about.

#include "windowfixture.h"

#include "app/tonelith.h"
#include "document/documentpage.h"
#include "html/csoundhtmlview.h"
#include "tests/testing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray pageCsd = "<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\nksmps = 64\n"
                           "nchnls = 2\n0dbfs = 1\ninstr 1\nendin\n</CsInstruments>\n"
                           "<CsScore>\ni 1 0 1\n</CsScore>\n"
                           "<html><head><title>song</title></head><body>song</body></html>\n"
                           "</CsoundSynthesizer>\n";
const QByteArray pageHtml =
    "<!DOCTYPE html>\n<html><head><title>page</title></head><body>page</body></html>\n";
const QByteArray plainCsd = "<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\nksmps = 64\n"
                            "nchnls = 2\n0dbfs = 1\ninstr 1\nendin\n</CsInstruments>\n"
                            "<CsScore>\ni 1 0 0.2\n</CsScore>\n</CsoundSynthesizer>\n";

/// Every file of `folder`, hidden ones too, by name.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class tst_TonelithHtml : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_fixture.setUp(); }
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init() { m_fixture.reset(); }
    void cleanup() { m_fixture.destroyWindow(); }

    void closedSessionsLeaveNoPageFiles();
    void playedSessionsLeaveNoPageFiles();

private:
    WindowFixture m_fixture;
};

void tst_TonelithHtml::closedSessionsLeaveNoPageFiles()
{
    // A .csd with a page, an .html document and a plain .csd, the last one current when the
    // window closes; each later session reopens them as they were.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString song = folder.filePath(QStringLiteral("song.csd"));
    const QString page = folder.filePath(QStringLiteral("page.html"));
    const QString plain = folder.filePath(QStringLiteral("plain.csd"));
    QVERIFY(writeFile(song, pageCsd));
    QVERIFY(writeFile(page, pageHtml));
    QVERIFY(writeFile(plain, plainCsd));
    // The page file an earlier version left beside the song: taken over, then removed.
    QVERIFY(
        writeFile(song + QStringLiteral(".html"),
                  insertBootstrapScript(QStringLiteral("<html><body>old</body></html>")).toUtf8()));
    const QStringList documents = {QStringLiteral("page.html"), QStringLiteral("plain.csd"),
                                   QStringLiteral("song.csd")};
    for (int session = 1; session <= 3; ++session) {
        Tonelith *window =
            m_fixture.makeWindow(session == 1 ? QStringList{song, page, plain} : QStringList());
        QCOMPARE(window->documents().size(), 3);
        QCOMPARE(window->documents().value(window->currentIndex())->getFileName(), plain);
        if (session == 1) {
            // The pages were written and shown while their documents were current.
            QVERIFY(window->findChild<CsoundHtmlView *>()->webView());
            QVERIFY(!window->findChild<CsoundHtmlView *>()->pageFileName().isEmpty());
        }
        window->close();
        // At once: closing the tabs made each page document current again.
        QCOMPARE(filesIn(folder.path()), documents);
        QVERIFY(window->findChild<CsoundHtmlView *>()->isShutDown());
        QVERIFY(!window->findChild<CsoundHtmlView *>()->webView());
        m_fixture.destroyWindow();
        QCOMPARE(filesIn(folder.path()), documents);
    }
}

void tst_TonelithHtml::playedSessionsLeaveNoPageFiles()
{
    // The program itself, three times: "--play" ends with the run and quits without closing
    // its window, the page documents open behind the played one.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString song = folder.filePath(QStringLiteral("song.csd"));
    const QString page = folder.filePath(QStringLiteral("page.html"));
    const QString plain = folder.filePath(QStringLiteral("plain.csd"));
    QVERIFY(writeFile(song, pageCsd));
    QVERIFY(writeFile(page, pageHtml));
    QVERIFY(writeFile(plain, plainCsd));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       QStringLiteral("--no-sandbox"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("TONELITH_INSTANCE_NAME"),
                       QStringLiteral("tst_tonelith_html"));
    for (int session = 1; session <= 3; ++session) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(TONELITH_BINARY),
                      {QStringLiteral("--play"), song, page, plain});
        QVERIFY(program.waitForFinished(90000));
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(!errors.contains(QStringLiteral("Release of profile requested")),
                 qPrintable(errors));
        QCOMPARE(filesIn(folder.path()),
                 (QStringList{QStringLiteral("page.html"), QStringLiteral("plain.csd"),
                              QStringLiteral("song.csd")}));
    }
}

int main(int argc, char *argv[])
{
    // Chromium refuses to start as root with its sandbox.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_TonelithHtml test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tonelith_html.moc"
