// A standalone .html page that calls what cannot be honoured, in the running program: the
// program goes on, and the page's ordinary run that follows plays.

#include "tests/app/programenvironment.h"
#include "tests/testing.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class tst_HostilePages : public QObject
{
    Q_OBJECT
private slots:
    void pageCallsLeaveTheProgramRunning();
};

void tst_HostilePages::pageCallsLeaveTheProgramRunning()
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("calls.html"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("html/hostile_calls.html")), page));
    const QString config = dir.filePath(QStringLiteral("config"));
    {
        // The null audio module: the page's last run plays on a machine without a sound card.
        QSettings settings(config + QStringLiteral("/tonelith/tonelith.conf"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("Options/Run/rtAudioModule"), QStringLiteral("null"));
    }
    QProcess program;
    program.setProcessEnvironment(
        programEnvironment(dir.path(), QStringLiteral("tst_hostilepages")));
    program.setWorkingDirectory(dir.path());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TONELITH_BINARY), {page});
    QVERIFY(program.waitForStarted());
    const QString played = dir.filePath(QStringLiteral("page_played.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(played) || program.state() != QProcess::Running, 60000);
    QVERIFY2(QFile::exists(played), "the page's last run did not play");
    QTest::qWait(2000);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished());
}

QTEST_MAIN(tst_HostilePages)
#include "tst_hostilepages.moc"
