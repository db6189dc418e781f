#include "html/csoundhtmlonlywrapper.h"
#include "html/csoundhtmlwrapper.h"

#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csounduserdata.h"
#include "panel/widgetlayout.h"
#include "tests/engine/enginepanelfixture.h"
#include "tests/engine/scorelinechecks.h"
#include "tests/html/bridgehostilecalls.h"
#include "tests/html/bridgeoptionchecks.h"
#include "tests/html/bridgetablechecks.h"
#include "tests/html/longcyclecompiles.h"
#include "tests/html/performanceendings.h"
#include "tests/testing.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebChannel>
#include <QWebChannelAbstractTransport>

#include <csound.h>

#include <functional>
#include <memory>

namespace {

// A page's end of the channel, speaking its JSON messages.
class TestTransport : public QWebChannelAbstractTransport
{
    Q_OBJECT
public:
    void sendMessage(const QJsonObject &message) override { received.append(message); }
    void fromPage(const QJsonObject &message) { emit messageReceived(message, this); }
    // The answer to the message numbered id, or an empty object.
    QJsonObject answer(int id) const
    {
        for (const QJsonObject &message : received) {
            if (message.value(QStringLiteral("type")).toInt() == 10
                && message.value(QStringLiteral("id")).toInt() == id)
                return message;
        }
        return QJsonObject();
    }
    QList<QJsonObject> received;
};

// The operations that take or give native pointers: the program's own code calls them, no
// page may.
const QStringList pointerCalls = {
    QStringLiteral("getCsound"),       QStringLiteral("getThread"),  QStringLiteral("getUserData"),
    QStringLiteral("setCsoundEngine"), QStringLiteral("runUtility"), QStringLiteral("scoreEvent"),
    QStringLiteral("registerConsole"), QStringLiteral("setOptions"),
};

} // namespace

class tst_CsoundHtmlWrapper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagesSeeNoPointerCalls_data();
    void pagesSeeNoPointerCalls();
    void withoutAnInstance_data();
    void withoutAnInstance();
    void drivesTheDocumentRun();
    void readScoreOfManyLines();
    void tables();
    void tablesRemadeWhilePageReadsAndWrites();
    void tablesOfAPausedRun();
    void channelsMadeWhilePagePolls();
    void scoreTextsKeepTheirCycle();
    void scoreLinesCsoundCannotTake();
    void scoreLinesAsCsoundReadsThem_data();
    void scoreLinesAsCsoundReadsThem();
    void longStringChannel();
    void closedDocumentLeavesTheBridge();
    void pageCallsAcrossRuns();
    void refusedCallsLeaveTheRunPlaying();
    void hostilePageCalls_data();
    void hostilePageCalls();
    void runEndedByCsound_data();
    void runEndedByCsound();
    void compileDuringALongCycle_data();
    void compileDuringALongCycle();
    void compileDuringACycleLongerThanTheAllowance();

private:
    // Plays a fixture of tests/fixtures/html with the bridge attached.
    bool play(const QString &name);

    EnginePanelFixture m_run;
    std::unique_ptr<CsoundHtmlWrapper> m_bridge;
};

void tst_CsoundHtmlWrapper::initTestCase()
{
    m_run.initTestCase();
}

void tst_CsoundHtmlWrapper::init()
{
    m_run.init();
    m_bridge = std::make_unique<CsoundHtmlWrapper>();
}

void tst_CsoundHtmlWrapper::cleanup()
{
    m_bridge.reset();
    m_run.cleanup();
}

bool tst_CsoundHtmlWrapper::play(const QString &name)
{
    CsoundOptions options = m_run.options(fixture(QStringLiteral("html/") + name));
    if (m_run.engine->play(&options) != 0 || !m_run.engine->isRunning())
        return false;
    m_bridge->setCsoundEngine(m_run.engine.get());
    return true;
}

void tst_CsoundHtmlWrapper::pagesSeeNoPointerCalls_data()
{
    QTest::addColumn<bool>("standalone");
    QTest::addRow("document bridge") << false;
    QTest::addRow("standalone bridge") << true;
}

void tst_CsoundHtmlWrapper::pagesSeeNoPointerCalls()
{
    QFETCH(bool, standalone);
    CsoundHtmlOnlyWrapper standaloneBridge; // no instance: every call answers as without one
    QObject *bridge = standalone ? static_cast<QObject *>(&standaloneBridge) : m_bridge.get();
    QWebChannel channel;
    channel.registerObject(QStringLiteral("csound"), bridge);
    TestTransport transport;
    channel.connectTo(&transport);
    transport.fromPage({{QStringLiteral("type"), 3}, {QStringLiteral("id"), 1}}); // init
    QTRY_VERIFY_WITH_TIMEOUT(!transport.answer(1).isEmpty(), exchangeTimeoutMs);
    const QJsonObject object = transport.answer(1)
                                   .value(QStringLiteral("data"))
                                   .toObject()
                                   .value(QStringLiteral("csound"))
                                   .toObject();
    QStringList methods;
    int getKsmps = -1;
    for (const QJsonValue &method : object.value(QStringLiteral("methods")).toArray()) {
        const QString name = method.toArray().at(0).toString();
        methods << name;
        if (name == QLatin1String("getKsmps"))
            getKsmps = method.toArray().at(1).toInt();
    }
    QVERIFY(methods.contains(QStringLiteral("readScore")));
    QVERIFY(getKsmps >= 0);
    for (const QString &call : pointerCalls)
        QVERIFY2(!methods.contains(call), qPrintable(call));

    transport.fromPage({{QStringLiteral("type"), 6},
                        {QStringLiteral("id"), 2},
                        {QStringLiteral("object"), QStringLiteral("csound")},
                        {QStringLiteral("method"), getKsmps},
                        {QStringLiteral("args"), QJsonArray()}});
    QTRY_VERIFY_WITH_TIMEOUT(!transport.answer(2).isEmpty(), exchangeTimeoutMs);
    QCOMPARE(transport.answer(2).value(QStringLiteral("data")).toInt(), -1);
}

void tst_CsoundHtmlWrapper::withoutAnInstance_data()
{
    QTest::addColumn<bool>("attached");
    QTest::addRow("detached") << false;
    QTest::addRow("attached to an engine that never ran") << true;
}

void tst_CsoundHtmlWrapper::withoutAnInstance()
{
    QFETCH(bool, attached);
    auto text = std::make_shared<QString>(); // the console outlives this function
    connect(m_run.console.get(), &Console::logMessage, m_run.console.get(),
            [text](const QString &message) { *text += message; });
    if (attached)
        m_bridge->setCsoundEngine(m_run.engine.get());
    CsoundHtmlWrapper &b = *m_bridge;
    // Every call of a page, with its answer when there is no instance (void calls: none).
    const QList<std::pair<const char *, std::function<QVariant()>>> calls = {
        {"get0dBFS", [&] { return QVariant(b.get0dBFS()); }},
        {"getControlChannel", [&] { return QVariant(b.getControlChannel("x")); }},
        {"getCurrentTimeSamples", [&] { return QVariant(b.getCurrentTimeSamples()); }},
        {"getEnv", [&] { return QVariant(b.getEnv("SFDIR")); }},
        {"getKsmps", [&] { return QVariant(b.getKsmps()); }},
        {"getNchnls", [&] { return QVariant(b.getNchnls()); }},
        {"getNchnlsInput", [&] { return QVariant(b.getNchnlsInput()); }},
        {"getOutputName", [&] { return QVariant(b.getOutputName()); }},
        {"getScoreOffsetSeconds", [&] { return QVariant(b.getScoreOffsetSeconds()); }},
        {"getScoreTime", [&] { return QVariant(b.getScoreTime()); }},
        {"getSr", [&] { return QVariant(b.getSr()); }},
        {"getStringChannel", [&] { return QVariant(b.getStringChannel("s")); }},
        {"isScorePending", [&] { return QVariant(b.isScorePending()); }},
        {"setOption", [&] { return QVariant(b.setOption("-d")); }},
        {"tableGet", [&] { return QVariant(b.tableGet(1, 0)); }},
        {"tableLength", [&] { return QVariant(b.tableLength(1)); }},
        {"compileCsd", [&] { return QVariant(b.compileCsd("x.csd")); }},
        {"compileCsdText", [&] { return QVariant(b.compileCsdText("<CsoundSynthesizer>")); }},
        {"compileOrc", [&] { return QVariant(b.compileOrc("instr 1\nendin\n")); }},
        {"evalCode", [&] { return QVariant(b.evalCode("return 1")); }},
        {"readScore", [&] { return QVariant(b.readScore("i1 0 1")); }},
        {"start", [&] { return QVariant(b.start()); }},
        {"perform", [&] { return QVariant(b.perform()); }},
        {"isPlaying", [&] { return QVariant(b.isPlaying()); }},
        {"scoreEvent",
         [&] {
             const double fields[] = {1, 0, 1};
             return QVariant(b.scoreEvent('i', fields, 3));
         }},
        {"runUtility", [&] { return QVariant(b.runUtility("sndinfo", 0, nullptr)); }},
        {"getCsound", [&] { return QVariant(b.getCsound() == nullptr); }},
        {"getThread", [&] { return QVariant(b.getThread() == nullptr); }},
    };
    const QVariantList expected = {
        -1.0, -1.0, qlonglong(-1), QString(), -1, -1, -1, QString(), -1.0, -1.0, -1, QString(),
        -1,   -1,   -1.0,          -1,        -1, -1, -1, -1.0,      -1,   -1,   -1, false,
        -1,   -1,   true,          true};
    QCOMPARE(calls.size(), expected.size());
    for (int i = 0; i < calls.size(); ++i) {
        const QVariant answer = calls[i].second();
        QVERIFY2(answer == expected[i], calls[i].first);
        QCOMPARE(answer.metaType(), expected[i].metaType());
    }
    // The calls that answer nothing do nothing.
    b.setControlChannel("x", 1.0);
    b.setScoreOffsetSeconds(1.0);
    b.setScorePending(true);
    b.setStringChannel("s", "text");
    b.tableSet(1, 0, 1.0);
    b.rewindScore();
    b.reset();
    b.message("no run\n");
    QCOMPARE(b.getVersion(), csoundGetVersion());
    QCOMPARE(b.getUserData() != nullptr, attached); // the engine's record, run or not
    // Process-wide, no instance needed: only a detached bridge refuses it.
    const int env = b.setGlobalEnv(QStringLiteral("TONELITH_HTML_TEST"), QStringLiteral("1"));
    QCOMPARE(env, attached ? csoundSetGlobalEnv("TONELITH_HTML_TEST", "1") : -1);
    if (!attached)
        return; // no document's console to tell
    // The document's console says why, once for all these calls, and once more for a page
    // polling on; a run makes it say so again after it.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(b.getControlChannel("x"), -1.0);
    QTRY_VERIFY_WITH_TIMEOUT(text->contains(QLatin1String("reach no Csound")), exchangeTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(text->contains(QLatin1String("readScore sends nothing")),
                             exchangeTimeoutMs);
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    QCOMPARE(b.getKsmps(), 32);
    m_run.engine->stop();
    QCOMPARE(b.getKsmps(), -1);
    QCOMPARE(b.getKsmps(), -1);
    QTRY_COMPARE_WITH_TIMEOUT(text->count(QLatin1String("reach no Csound")), 2, exchangeTimeoutMs);
    QCOMPARE(text->count(QLatin1String("readScore sends nothing")), 1);
}

void tst_CsoundHtmlWrapper::drivesTheDocumentRun()
{
    auto *probe = new ProbeWidget(QStringLiteral("g"), 0.0, QString(), m_run.panel.get());
    m_run.panel->registerWidget(probe);
    m_bridge->setCsoundEngine(m_run.engine.get());
    QCOMPARE(m_bridge->getKsmps(), -1);
    QElapsedTimer sincePlay; // started before the run: a paced run is never ahead of it
    sincePlay.start();
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    QCOMPARE(m_bridge->getKsmps(), 32);
    QCOMPARE(m_bridge->getSr(), 44100);
    QCOMPARE(m_bridge->getNchnls(), 2);
    QCOMPARE(m_bridge->get0dBFS(), 1.0);
    QVERIFY(m_bridge->isPlaying());

    // A score line reaches the run.
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 1")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("two")), 1.0,
                              exchangeTimeoutMs);
    // Global code compiled into the run writes its outvalue through the panel's calls for any
    // thread (a debug build checks that only the performance thread takes the per-cycle path).
    QCOMPARE(m_bridge->compileOrc(QStringLiteral("outvalue \"g\", 0.5\n")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(probe->getValue(), 0.5, exchangeTimeoutMs);
    QCOMPARE(m_bridge->evalCode(QStringLiteral("return 2 + 3")), 5.0);

    // perform keeps the playing thread, which goes on in real time.
    PerformanceThread *thread = m_bridge->getThread();
    QVERIFY(thread);
    QCOMPARE(m_bridge->perform(), 0);
    QCOMPARE(m_bridge->getThread(), thread);
    const double before = m_bridge->getScoreTime();
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->getScoreTime() > before + 0.1, exchangeTimeoutMs);
    // In real time: the score's time never runs ahead of the clock (a buffer's worth aside).
    const double scoreTime = m_bridge->getScoreTime();
    const double clockTime = sincePlay.elapsed() / 1000.0;
    QVERIFY2(scoreTime < clockTime + 0.05,
             qPrintable(QStringLiteral("%1 s of score in %2 s").arg(scoreTime).arg(clockTime)));

    // reset is refused while the run plays.
    m_bridge->reset();
    QCOMPARE(m_bridge->getKsmps(), 32);

    // The page lets go; the run goes on.
    m_bridge->stop();
    QVERIFY(!m_bridge->isPlaying());
    QCOMPARE(m_bridge->getKsmps(), -1);
    QVERIFY(m_run.engine->isRunning());

    // Attached again, through the end of the score: no instance, still attached.
    m_bridge->setCsoundEngine(m_run.engine.get());
    QCOMPARE(m_bridge->getKsmps(), 32);
    QTRY_VERIFY_WITH_TIMEOUT(!m_run.engine->isRunning(), exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getKsmps(), -1, exchangeTimeoutMs);
    QCOMPARE(m_bridge->engine(), m_run.engine.get());
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 1")), -1);
    QCOMPARE(m_bridge->perform(), -1);
}

void tst_CsoundHtmlWrapper::readScoreOfManyLines()
{
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    QString score;
    for (int i = 0; i < 2000; ++i)
        score += QStringLiteral("i3 0 0.01 %1 0 0 0 0\n").arg(i, 4, 10, QLatin1Char('0'));
    QVERIFY(score.size() > 32 * 1024);
    QCOMPARE(m_bridge->readScore(score), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("count")), 2000.0,
                              exchangeTimeoutMs);
}

void tst_CsoundHtmlWrapper::tables()
{
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    // The score makes the table in the first control cycle.
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->tableLength(1), 16, exchangeTimeoutMs);
    // The length shows as soon as the table exists; its values are written in that same
    // cycle, so they stand once the score has moved on.
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->getScoreTime() > 0.1, exchangeTimeoutMs);
    QList<double> values;
    for (int i = 0; i < 16; ++i)
        values << m_bridge->tableGet(1, i);
    QCOMPARE(values[4], 1.0); // a sine's peak at a quarter of the table
    for (int index : {-1, 16}) {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("tableGet.*Could not read table.*1"));
        QCOMPARE(m_bridge->tableGet(1, index), -1.0);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("tableSet.*Could not write to table.*1"));
        m_bridge->tableSet(1, index, 9.0);
    }
    for (int i = 0; i < 16; ++i)
        QCOMPARE(m_bridge->tableGet(1, i), values[i]);
    m_bridge->tableSet(1, 3, 0.25);
    QCOMPARE(m_bridge->tableGet(1, 3), 0.25);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Could not read table.*99"));
    QCOMPARE(m_bridge->tableGet(99, 0), -1.0);
}

void tst_CsoundHtmlWrapper::tablesRemadeWhilePageReadsAndWrites()
{
    // The orchestra remakes table 100 every control cycle (an ftgen when a note starts, an
    // ftfree when it ends) while the page reads and writes it; table 101 stays.
    QVERIFY(play(QStringLiteral("tables_remade.csd")));
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->getScoreTime() > 0.05, exchangeTimeoutMs);
    readAndWriteRemadeTables(m_bridge.get());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_bridge->isPlaying());
}

void tst_CsoundHtmlWrapper::channelsMadeWhilePagePolls()
{
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    QCOMPARE(m_bridge->compileOrc(channelMakingInstruments), 0);
    pollChannelsTheOrchestraMakes(
        m_bridge.get(), [this](const QString &text) { return m_bridge->readScore(text); }, 12);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_bridge->isPlaying());
}

void tst_CsoundHtmlWrapper::tablesOfAPausedRun()
{
    // A paused run's thread waits between two cycles: the table calls answer at once, with
    // the run's values, and what they write is there when the run goes on.
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->tableLength(1), 16, exchangeTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_bridge->getScoreTime() > 0.1, exchangeTimeoutMs);
    QList<double> values;
    for (int i = 0; i < 16; ++i)
        values << m_bridge->tableGet(1, i);
    QCOMPARE(values[4], 1.0);
    for (int round = 0; round < 2; ++round) {
        m_run.engine->pause();
        QVERIFY(m_run.engine->isPaused());
        // The thread holds at the start of its next cycle; a call before it is served there.
        QCOMPARE(m_bridge->tableGet(1, 4), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(m_run.engine->getUserData()->pauseHold.isHeld(),
                                 exchangeTimeoutMs);
        for (int i = 0; i < 16; ++i)
            QCOMPARE(m_bridge->tableGet(1, i), values[i]);
        QCOMPARE(m_bridge->tableLength(1), 16);
        m_bridge->tableSet(1, 5, 0.5 + round);
        QCOMPARE(m_bridge->tableGet(1, 5), 0.5 + round);
        QCOMPARE(m_bridge->getScoreTime(), m_bridge->getScoreTime()); // no cycle runs
        QVERIFY(m_run.engine->isRunning());
        m_run.engine->pause();
        QVERIFY(!m_run.engine->isPaused());
        QCOMPARE(m_bridge->tableGet(1, 5), 0.5 + round);
        m_bridge->tableSet(1, 5, values[5]);
    }
    // Stopped while paused: the run ends.
    m_run.engine->pause();
    QCOMPARE(m_bridge->tableLength(1), 16);
    m_run.engine->stop();
    QVERIFY(!m_run.engine->isRunning());
    QCOMPARE(m_bridge->tableLength(1), -1); // the stopped run's instance is gone
}

void tst_CsoundHtmlWrapper::scoreTextsKeepTheirCycle()
{
    QVERIFY(play(QStringLiteral("score_cycles.csd")));
    checkScoreTextsKeepTheirCycle(
        m_bridge.get(), [this](const QString &text) { return m_bridge->readScore(text); });
}

void tst_CsoundHtmlWrapper::scoreLinesCsoundCannotTake()
{
    // Csound's line events end the program on a score loop or a string left open; a page's
    // readScore of one answers -1, says why, and the run plays on.
    auto text = std::make_shared<QString>(); // the console outlives this function
    connect(m_run.console.get(), &Console::logMessage, m_run.console.get(),
            [text](const QString &message) { *text += message; });
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    QCOMPARE(m_bridge->readScore(QStringLiteral("{ 3 CNT\ni3 0 0.01\n}")), -1);
    QCOMPARE(m_bridge->readScore(QStringLiteral("{ 3 CNT")), -1);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i3 0 0.01 \"open")), -1);
    QCOMPARE(m_bridge->readScore(QStringLiteral("#define X #i3 0 0.01#\n$X")), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        text->contains(QLatin1String("cannot take the score line \"{ 3 CNT\"")), exchangeTimeoutMs);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 0.01")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("two")), 1.0,
                              exchangeTimeoutMs);
    QVERIFY(m_run.engine->isRunning());
    // The loop's body went on its own: one note.
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("count")), 1.0,
                              exchangeTimeoutMs);
}

void tst_CsoundHtmlWrapper::scoreLinesAsCsoundReadsThem_data()
{
    addScoreLineRows();
}

void tst_CsoundHtmlWrapper::scoreLinesAsCsoundReadsThem()
{
    auto text = std::make_shared<QString>(); // the console outlives this function
    connect(m_run.console.get(), &Console::logMessage, m_run.console.get(),
            [text](const QString &message) { *text += message; });
    QVERIFY(play(scoreLineFixture));
    QCOMPARE(m_bridge->compileOrc(scoreLineInstruments), 0);
    checkScoreLineRow([this](const QString &score) { return m_bridge->readScore(score); },
                      [text] { return *text; });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_run.engine->isRunning());
    // The next ordinary run plays.
    m_run.engine->stop();
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 0.01")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("two")), 1.0,
                              exchangeTimeoutMs);
}

void tst_CsoundHtmlWrapper::longStringChannel()
{
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    QString text;
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("%1 bytes\n").arg(i * 10, 3, 10, QLatin1Char('0'));
    QCOMPARE(text.size(), 300);
    m_bridge->setStringChannel(QStringLiteral("long"), text);
    QCOMPARE(m_bridge->getStringChannel(QStringLiteral("long")), text);
    // A name that is no string channel reads empty and creates nothing.
    QCOMPARE(m_bridge->getStringChannel(QStringLiteral("cycles")), QString());
    QCOMPARE(m_bridge->getStringChannel(QStringLiteral("none")), QString());
}

void tst_CsoundHtmlWrapper::closedDocumentLeavesTheBridge()
{
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    QCOMPARE(m_bridge->getKsmps(), 32);
    m_run.engine.reset(); // the document closes mid-run
    QCOMPARE(m_bridge->getKsmps(), -1);
    QVERIFY(!m_bridge->isPlaying());
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 1")), -1);
    QVERIFY(!m_bridge->getUserData());
}

void tst_CsoundHtmlWrapper::pageCallsAcrossRuns()
{
    // A page polling every millisecond while short runs start and end by themselves: no
    // call may use an instance that the engine is destroying.
    m_bridge->setCsoundEngine(m_run.engine.get());
    int calls = 0;
    QTimer poll;
    poll.setInterval(1);
    connect(&poll, &QTimer::timeout, this, [this, &calls] {
        ++calls;
        (void)m_bridge->getScoreTime();
        (void)m_bridge->getControlChannel(QStringLiteral("cycles"));
        (void)m_bridge->tableGet(1, 0);
        (void)m_bridge->getStringChannel(QStringLiteral("s"));
        m_bridge->setControlChannel(QStringLiteral("x"), calls);
        (void)m_bridge->readScore(QStringLiteral("i2 0 0.01"));
        (void)m_bridge->isPlaying();
    });
    poll.start();
    QSignalSpy stopped(m_run.engine.get(), &CsoundEngine::stopSignal);
    CsoundOptions options = m_run.options(fixture(QStringLiteral("html/bridge_short.csd")));
    for (int run = 0; run < 50; ++run) {
        const int before = stopped.count();
        QCOMPARE(m_run.engine->play(&options), 0);
        QTRY_VERIFY_WITH_TIMEOUT(stopped.count() > before, exchangeTimeoutMs);
    }
    poll.stop();
    QVERIFY(calls > 50);
}

void tst_CsoundHtmlWrapper::refusedCallsLeaveTheRunPlaying()
{
    // Given to the run's instance, a flag Csound refuses would end the program; a name it
    // cannot take would stop every later instance from setting up.
    auto text = std::make_shared<QString>(); // the console outlives this function
    connect(m_run.console.get(), &Console::logMessage, m_run.console.get(),
            [text](const QString &message) { *text += message; });
    m_bridge->setCsoundEngine(m_run.engine.get());
    // A run that outlasts the checks of a loaded machine: they take seconds under a sanitizer.
    QVERIFY(play(QStringLiteral("bridge_long.csd")));
    QCOMPARE(m_bridge->setOption(QStringLiteral("-o")), -1);
    QCOMPARE(m_bridge->setOption(QStringLiteral("--no-such-flag")), -1);
    QCOMPARE(m_bridge->setOption(QStringLiteral("stray")), -1);
    QCOMPARE(m_bridge->setGlobalEnv(QStringLiteral("a b"), QStringLiteral("x")), -1);
    QCOMPARE(m_bridge->setGlobalEnv(QStringLiteral("%s%n"), QStringLiteral("x")), -1);
    QCOMPARE(m_bridge->setGlobalEnv(QStringLiteral("POISON\n"), QStringLiteral("x")), -1);
    QTRY_VERIFY2_WITH_TIMEOUT(text->contains(QLatin1String("the option \"-o\" is refused")),
                              qPrintable(*text), exchangeTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(text->contains(QLatin1String("\"a b\" is not a name")),
                              qPrintable(*text), exchangeTimeoutMs);
    // Nor does an option that would read, load or run what it names reach it.
    OptionTraps traps;
    refuseOptionsThatAct(m_bridge.get(), traps, [text] { return *text; });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_run.engine->isRunning());
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 1")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("two")), 1.0,
                              exchangeTimeoutMs);
}

void tst_CsoundHtmlWrapper::hostilePageCalls_data()
{
    addHostileCallRows();
}

void tst_CsoundHtmlWrapper::hostilePageCalls()
{
    // Made while the document does not run: each call is checked before it looks for the
    // run's instance (Csound 6.18 reads freed memory when a CSD text is compiled into an
    // instance that has started, whatever the text). A compile that passes the check then
    // finds no instance and answers -1. The document's next run plays.
    QFETCH(HostileCalls, calls);
    for (HostileCall &call : calls) {
        if ((call.name == QLatin1String("compileCsdText")
             || call.name == QLatin1String("compileCsdFile"))
            && call.answer == 0)
            call.answer = -1;
    }
    auto text = std::make_shared<QString>(); // the console outlives this function
    connect(m_run.console.get(), &Console::logMessage, m_run.console.get(),
            [text](const QString &message) { *text += message; });
    m_bridge->setCsoundEngine(m_run.engine.get());
    OptionTraps traps;
    QTemporaryDir folder;
    const QString quiet = folder.filePath(QStringLiteral("quiet.csd"));
    QVERIFY(mkfifo(QFile::encodeName(quiet).constData(), 0600) == 0);
    makeHostileCalls(
        m_bridge.get(), calls, traps, quiet, [text] { return *text; },
        [](const QString &, const QString &) { return INT_MAX; });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(play(QStringLiteral("bridge_long.csd")));
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 1")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("two")), 1.0,
                              exchangeTimeoutMs);
    QCOMPARE(traps.readers(), 0);
    QVERIFY(!QFile::exists(traps.mark));
}

void tst_CsoundHtmlWrapper::runEndedByCsound_data()
{
    addPerformanceEndingRows();
}

void tst_CsoundHtmlWrapper::runEndedByCsound()
{
    // The document's orchestra ends its run: the engine gives its instance up, the page's
    // calls answer, the page drives the next run, and the document closes.
    QFETCH(QString, ending);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString document = folder.filePath(QStringLiteral("ends.csd"));
    QVERIFY(writeFile(
        document, fixtureText(QStringLiteral("html/bridge_run.csd"))
                      .replace(QStringLiteral("</CsInstruments>"),
                               QStringLiteral("instr 9\n ") + ending
                                   + QStringLiteral("\nendin\n</CsInstruments>"))
                      .replace(QStringLiteral("i1 0 3\n"), QStringLiteral("i1 0 3600\ni9 0.05 1\n"))
                      .toUtf8()));
    m_bridge->setCsoundEngine(m_run.engine.get());
    QSignalSpy stopped(m_run.engine.get(), &CsoundEngine::stopSignal);
    CsoundOptions options = m_run.options(document);
    QCOMPARE(m_run.engine->play(&options), 0);
    QVERIFY(stopped.wait(exchangeTimeoutMs));
    QCOMPARE(m_bridge->compileOrc(QStringLiteral("instr 5\nendin\n")), -1);
    QCOMPARE(m_bridge->evalCode(QStringLiteral("return 1")), -1.0);
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 1")), -1);
    QCOMPARE(m_bridge->getKsmps(), -1);
    m_bridge->reset();
    QVERIFY(!m_bridge->isPlaying());
    QVERIFY(play(QStringLiteral("bridge_run.csd")));
    QCOMPARE(m_bridge->readScore(QStringLiteral("i2 0 1")), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_bridge->getControlChannel(QStringLiteral("two")), 1.0,
                              exchangeTimeoutMs);
    m_run.engine.reset(); // the document closes mid-run
    QCOMPARE(m_bridge->getKsmps(), -1);
}

void tst_CsoundHtmlWrapper::compileDuringALongCycle_data()
{
    addLongCycleCompileRows(true);
}

void tst_CsoundHtmlWrapper::compileDuringALongCycle()
{
    // The window's Evaluate and a page's compiles into the document's run, asked while one
    // long control cycle is under way (longcyclecompiles.h).
    QFETCH(QString, call);
    QFETCH(bool, jumps);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString document = folder.filePath(QStringLiteral("long_cycle.csd"));
    QVERIFY(writeFile(document, longCycleDocument(jumps).toUtf8()));
    const QString code = folder.filePath(QStringLiteral("code.csd"));
    QVERIFY(writeFile(code, longCycleCodeCsd().toUtf8()));
    auto text = std::make_shared<QString>(); // the console outlives this function
    connect(m_run.console.get(), &Console::logMessage, m_run.console.get(),
            [text](const QString &message) { *text += message; });
    CsoundEngine *engine = m_run.engine.get();
    m_bridge->setCsoundEngine(engine);
    QSignalSpy stopped(engine, &CsoundEngine::stopSignal);
    CsoundOptions options = m_run.options(document);
    QCOMPARE(engine->play(&options), 0);
    CSOUND *csound = engine->getCsound();
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "inCycle", nullptr), 1.0,
                              exchangeTimeoutMs);
    double answer = 0.0; // Csound's, or the page's error
    {
        const LongCycleRelease release(csound, std::chrono::milliseconds(300));
        if (call == QLatin1String("Evaluate")) {
            // As the window evaluates: only code that parses (a parse takes its turn too).
            bool hadInstance = false;
            if (engine->parsesAsOrchestra(longCycleCode(), &hadInstance))
                engine->evaluate(longCycleCode());
        } else
            answer = compileLongCycleCode(*m_bridge, call, code);
    }
    if (jumps) {
        // Not compiled: the run ended first, and it ends with its stop.
        QCOMPARE(answer, call == QLatin1String("Evaluate") ? 0.0 : -1.0);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, exchangeTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(text->contains(QStringLiteral("long cycle over")),
                                 exchangeTimeoutMs);
        if (call == QLatin1String("Evaluate"))
            QTRY_VERIFY_WITH_TIMEOUT(text->contains(QStringLiteral("Code not evaluated")),
                                     exchangeTimeoutMs);
        QVERIFY(!text->contains(QStringLiteral("Csound code evaluated")));
        QVERIFY(!engine->isRunning());
    } else {
        // Compiled once the cycle was over, before the next one; the run goes on.
        QCOMPARE(answer, call == QLatin1String("evalCode") ? 7.0 : 0.0);
        QCOMPARE(csoundGetControlChannel(csound, "compiled", nullptr), 42.0);
        QCOMPARE(csoundGetControlChannel(csound, "seenInCycle", nullptr), 0.0);
        const double cycles = csoundGetControlChannel(csound, "cycles", nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(csoundGetControlChannel(csound, "cycles", nullptr) > cycles,
                                 exchangeTimeoutMs);
        if (call == QLatin1String("Evaluate"))
            QTRY_VERIFY_WITH_TIMEOUT(text->contains(QStringLiteral("Csound code evaluated")),
                                     exchangeTimeoutMs);
        QCOMPARE(stopped.count(), 0);
        engine->stop();
        QCOMPARE(stopped.count(), 1);
    }
}

void tst_CsoundHtmlWrapper::compileDuringACycleLongerThanTheAllowance()
{
    // A cycle that outlasts the stop's allowance: Evaluate and a page's compile each wait that
    // long, then return without compiling, saying so; the run goes on once the cycle ends, and
    // the next compile goes through.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString document = folder.filePath(QStringLiteral("long_cycle.csd"));
    QVERIFY(writeFile(document, longCycleDocument(false).toUtf8()));
    auto text = std::make_shared<QString>();
    connect(m_run.console.get(), &Console::logMessage, m_run.console.get(),
            [text](const QString &message) { *text += message; });
    CsoundEngine *engine = m_run.engine.get();
    m_bridge->setCsoundEngine(engine);
    CsoundOptions options = m_run.options(document);
    QCOMPARE(engine->play(&options), 0);
    CSOUND *csound = engine->getCsound();
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "inCycle", nullptr), 1.0,
                              exchangeTimeoutMs);
    engine->evaluate(longCycleCode());
    QCOMPARE(m_bridge->compileOrc(longCycleCode()), -1);
    QTRY_VERIFY_WITH_TIMEOUT(
        text->contains(QStringLiteral("did not reach the end of a control cycle within 2000 ms. "
                                      "Code not evaluated.")),
        exchangeTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(text->contains(QStringLiteral("did not reach the end of a control "
                                                           "cycle within 2000 ms, so the code is "
                                                           "not compiled")),
                             exchangeTimeoutMs);
    QCOMPARE(csoundGetControlChannel(csound, "inCycle", nullptr), 1.0); // still under way
    csoundSetControlChannel(csound, "go", 1.0);
    QCOMPARE(m_bridge->compileOrc(longCycleCode()), 0);
    QCOMPARE(csoundGetControlChannel(csound, "compiled", nullptr), 42.0);
    QVERIFY(engine->isRunning());
    engine->stop();
}

QTEST_MAIN(tst_CsoundHtmlWrapper)
#include "tst_csoundhtmlwrapper.moc"
