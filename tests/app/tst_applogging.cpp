#include "app/applogging.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

Q_LOGGING_CATEGORY(lcTestRealtime, "tonelith.test.realtime", QtInfoMsg)

namespace {

QStringList s_terminal; // what reached the handler before ours: the terminal

void recordTerminal(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_terminal.append(message);
}

} // namespace

class tst_AppLogging : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void debugLines_data();
    void debugLines();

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
    QFile file(m_dir.filePath(QStringLiteral("%1.log").arg(QTest::currentDataTag())));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    AppLogging::setLogFile(logFile ? &file : nullptr);
    s_terminal.clear();
    qCDebug(lcApp) << "a debug line";
    qCDebug(lcTestRealtime) << "a real-time line"; // never made for the file alone
    qWarning() << "a warning";
    AppLogging::setLogFile(nullptr);
    file.close();
    QCOMPARE(s_terminal.contains(QStringLiteral("a debug line")), onTerminal);
    QVERIFY(s_terminal.contains(QStringLiteral("a warning"))); // always
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QCOMPARE(written.contains("a debug line"), inFile);
    QCOMPARE(written.contains("a real-time line"), onTerminal && inFile);
    QVERIFY(!written.contains("a warning"));
}

// The rules of the environment (ctest sets some) would win over those each row sets.
int main(int argc, char **argv)
{
    qunsetenv("QT_LOGGING_RULES");
    QCoreApplication app(argc, argv);
    tst_AppLogging test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_applogging.moc"
