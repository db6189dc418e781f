// The engine's per-cycle exchange with a running Csound: output channels and outvalue into
// the panel, panel values and invalue into Csound, strings of every size, the scope copy and
// the graph callbacks.

#include "engine/csoundengine.h"

#include "engine/channelexchange.h"
#include "engine/configlists.h"
#include "engine/consolewidget.h"
#include "engine/csoundcompat.h"
#include "engine/csoundoptions.h"
#include "engine/csounduserdata.h"
#include "engine/perfflags.h"
#include "enginepanelfixture.h"
#include "enginetesting.h"
#include "panel/widgetlayout.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cwindow.h>

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Counts the allocations made on one thread while started: this program's malloc, calloc
// and realloc stand in front of the C library's (Qt's containers and Csound allocate
// through them; operator new does too).
namespace AllocationCounter {
std::atomic<bool> counting{false};
std::atomic<long> count{0};
pthread_t watched;
void start()
{
    watched = pthread_self();
    count = 0;
    counting = true;
}
long stop()
{
    counting = false;
    return count.load();
}
void note()
{
    if (counting.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), watched))
        count.fetch_add(1);
}
} // namespace AllocationCounter
#endif

// A widget that only stores what it is given (as the kinds do).
class QuietWidget : public VornWidget
{
public:
    QuietWidget(const QString &channel, double value, QWidget *parent)
        : VornWidget(parent)
    {
        setChannelNames(channel, QString());
        m_value = value;
    }
    QString getWidgetLine() override { return QString(); }
    QString getWidgetXmlText() override { return QString(); }
    QString getWidgetType() override { return QStringLiteral("Quiet"); }
};

// A text Csound holds in a string channel, copied under the channel's lock as the program
// copies it: the performance may grow the channel between a size read and a copy.
QByteArray stringChannel(CSOUND *csound, const char *name)
{
    // Looked up only (a type of 0 makes no channel and changes none), then found as a string.
    MYFLT *record = nullptr;
    const int type = csoundGetChannelPtr(csound, &record, name, 0);
    if (type <= 0 || (type & CSOUND_CHANNEL_TYPE_MASK) != CSOUND_STRING_CHANNEL
        || csoundGetChannelPtr(csound, &record, name, CSOUND_STRING_CHANNEL) != CSOUND_SUCCESS
        || !record)
        return QByteArray();
    return ChannelExchange::copyStringChannel(record, csoundGetChannelLock(csound, name));
}

// A panel that also records what Csound's graph callbacks hand it, and on which thread.
class GraphPanel : public WidgetLayout
{
public:
    struct Call
    {
        QString kind;
        QString caption;
        bool onGuiThread;
    };
    void appendCurve(windat_ *windat) override { record(QStringLiteral("make"), windat); }
    void updateCurve(windat_ *windat) override { record(QStringLiteral("draw"), windat); }
    void killCurve(windat_ *windat) override { record(QStringLiteral("kill"), windat); }
    int killCurves(CSOUND_ *) override
    {
        record(QStringLiteral("exit"), nullptr);
        return 0;
    }

    QList<Call> calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_calls.size());
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    void record(const QString &kind, windat_ *windat)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.append({kind, windat ? QString::fromLatin1(windat->caption) : QString(),
                        QThread::currentThread() == thread()});
    }
    std::mutex m_mutex;
    QList<Call> m_calls;
};

} // namespace

class tst_ChannelExchange : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scopeCopy_data();
    void scopeCopy();
    void outputChannelsReachThePanelOncePerChange_data();
    void outputChannelsReachThePanelOncePerChange();
    void invalueAndOutvalue();
    void evaluatedCodeReadsChannels();
    void evaluatedOutvalueLeavesLaterWritesStanding();
    void outvalueLeavesLaterWritesStanding();
    void busyPendingValuesArriveLater();
    void exchangeWaitsForCodeThatCompiles();
    void sentValuesAreNotReadBack();
    void sentStoresGoToTheDispatcher();
    void pendingTextsReachCsound_data();
    void pendingTextsReachCsound();
    void stringsOfEverySize();
    void graphsReachThePanel();
    void widgetEditsDuringARun();
    void steadyCyclesAllocateNothing();

private:
    void playChannels();
    // Plays the fixture named name; the engine's instance.
    CSOUND *playFixture(const QString &name);

    EnginePanelFixture m_run;
};

void tst_ChannelExchange::initTestCase()
{
    m_run.initTestCase();
}

void tst_ChannelExchange::init()
{
    m_run.init();
}

void tst_ChannelExchange::cleanup()
{
    m_run.cleanup();
}

CSOUND *tst_ChannelExchange::playFixture(const QString &name)
{
    CsoundOptions options = m_run.options(fixture(name));
    if (m_run.engine->play(&options) != 0 || !m_run.engine->isRunning())
        return nullptr;
    return m_run.engine->getCsound();
}

void tst_ChannelExchange::playChannels()
{
    QVERIFY(playFixture(QStringLiteral("exchange_channels.csd")));
}

void tst_ChannelExchange::scopeCopy_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("expectSound");
    QTest::addRow("copied") << 0 << true;
    QTest::addRow("noBuffer keeps zeros") << int(PerfFlag::noBuffer) << false;
}

void tst_ChannelExchange::scopeCopy()
{
    QFETCH(int, flags);
    QFETCH(bool, expectSound);
    m_run.engine->setFlags(PerfFlags(flags));
    CsoundOptions options = m_run.options(fixture(QStringLiteral("beep.csd")));
    options.useLimiter = false; // Csound's limiter reshapes the samples it leaves in spout
    QCOMPARE(m_run.engine->play(&options), 0);
    AudioRingBuffer &ring = m_run.engine->getUserData()->audioOutputBuffer;
    // Sampled through the whole run, and once more after it.
    double loudest = 0.0;
    const auto sample = [&] {
        QMutexLocker locker(&ring.mutex);
        for (double value : std::as_const(ring.buffer))
            loudest = std::max(loudest, std::abs(value));
    };
    while (m_run.engine->isRunning()) {
        sample();
        QTest::qWait(20);
    }
    sample();
    if (expectSound) {
        // beep.csd plays 0.2 at 0dBFS 1: the copy is scaled by 1/0dBFS, so the peak is 0.2.
        QVERIFY(loudest > 0.15);
        QVERIFY(loudest < 0.21);
    } else {
        QCOMPARE(loudest, 0.0);
    }
}

void tst_ChannelExchange::outputChannelsReachThePanelOncePerChange_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<double>("widgetValue");
    QTest::addColumn<QList<double>>("expected");
    // clang-format off
    QTest::addRow("a staircase that holds")       << "ramp"  << 0.0 << QList<double>{1, 2, 3};
    QTest::addRow("equal to the widget: none")    << "still" << 0.0 << QList<double>{};
    QTest::addRow("unequal to the widget: one")   << "still" << 5.0 << QList<double>{0};
    // clang-format on
}

void tst_ChannelExchange::outputChannelsReachThePanelOncePerChange()
{
    QFETCH(QString, channel);
    QFETCH(double, widgetValue);
    QFETCH(QList<double>, expected);
    auto *probe = new ProbeWidget(channel, widgetValue, QString(), m_run.panel.get());
    m_run.panel->registerWidget(probe);
    playChannels();
    // The staircase takes 120 cycles (under 0.2 s), then holds: a few more cycles later the
    // widget has seen each step once.
    CSOUND *csound = m_run.engine->getCsound();
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "ramp", nullptr), 3.0,
                              exchangeTimeoutMs);
    const double held = csoundGetScoreTime(csound);
    QTRY_VERIFY_WITH_TIMEOUT(csoundGetScoreTime(csound) > held + 0.05, exchangeTimeoutMs);
    QCOMPARE(probe->numbers(), expected);
}

void tst_ChannelExchange::invalueAndOutvalue()
{
    auto *amp = new ProbeWidget(QStringLiteral("amp"), 0.0, QString(), m_run.panel.get());
    auto *caption = new ProbeWidget(QStringLiteral("caption"), 0.0, QString(), m_run.panel.get());
    m_run.panel->registerWidget(amp);
    m_run.panel->registerWidget(caption);
    // A disabled panel reports no mouse, so the dispatcher leaves the run record's values.
    m_run.panel->setEnabled(false);
    CsoundUserData *ud = m_run.engine->getUserData();
    for (int i = 0; i < 6; ++i)
        ud->mouseValues[i] = 0.125 * (i + 1);
    playChannels();
    CSOUND *csound = m_run.engine->getCsound();
    // outvalue "amp" reaches the widget.
    QTRY_COMPARE_WITH_TIMEOUT(amp->getValue(), 0.25, exchangeTimeoutMs);
    // So does a text (UTF-8 in the orchestra).
    QTRY_COMPARE_WITH_TIMEOUT(caption->getStringValue(), QStringLiteral("caf\u00e9"),
                              exchangeTimeoutMs);
    // invalue "_MouseRelY" reads the fourth mouse value.
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "mouseOut", nullptr), 0.5,
                              exchangeTimeoutMs);
    // "_Mouse" with any other rest leaves the variable as it was; an unknown channel reads 0.
    QCOMPARE(csoundGetControlChannel(csound, "fooOut", nullptr), 42.0);
    QCOMPARE(csoundGetControlChannel(csound, "unknownOut", nullptr), 0.0);
}

void tst_ChannelExchange::evaluatedCodeReadsChannels()
{
    // Global code evaluated during a run reads a widget's channel at init time, on the
    // evaluating thread beside the performance thread: it reads through the panel's calls
    // for any thread (debug builds end the program when the performance thread's own path is
    // entered from another thread during a run).
    auto *gain = new ProbeWidget(QStringLiteral("gain"), 0.75, QString(), m_run.panel.get());
    m_run.panel->registerWidget(gain);
    playChannels();
    CSOUND *csound = m_run.engine->getCsound();
    m_run.engine->evaluate(
        QStringLiteral("gkGain invalue \"gain\"\nchnset i(gkGain), \"evalOut\"\n"));
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "evalOut", nullptr), 0.75,
                              exchangeTimeoutMs);
}

void tst_ChannelExchange::evaluatedOutvalueLeavesLaterWritesStanding()
{
    // The same for global code evaluated during a run, whose outvalue reaches the panel on
    // the evaluating thread at init time.
    auto *w = new ProbeWidget(QStringLiteral("w"), 0.0, QString(), m_run.panel.get());
    m_run.panel->registerWidget(w);
    playChannels();
    CSOUND *csound = m_run.engine->getCsound();
    const auto channel = [csound](const char *name) {
        return csoundGetControlChannel(csound, name, nullptr);
    };
    m_run.engine->evaluate(QStringLiteral("outvalue \"w\", 5\nchnset 7, \"w\"\n"));
    QTRY_COMPARE_WITH_TIMEOUT(w->getValue(), 5.0, exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(channel("w"), 7.0, exchangeTimeoutMs);
    // Cycles later it still holds the orchestra's last write.
    const double cycles = channel("cycles");
    QTRY_VERIFY_WITH_TIMEOUT(channel("cycles") > cycles + 20, exchangeTimeoutMs);
    QCOMPARE(channel("w"), 7.0);
}

void tst_ChannelExchange::outvalueLeavesLaterWritesStanding()
{
    // Csound writes an outvalue's value into the channel of its name itself: chnget reads it
    // from the next cycle on (and later in the same one), and the panel does not write it
    // again at the next cycle over what the orchestra wrote there after the outvalue.
    auto *x = new ProbeWidget(QStringLiteral("x"), 0.0, QString(), m_run.panel.get());
    auto *y = new ProbeWidget(QStringLiteral("y"), 0.0, QString(), m_run.panel.get());
    m_run.panel->registerWidget(x);
    m_run.panel->registerWidget(y);
    CSOUND *csound = playFixture(QStringLiteral("exchange_outvalue.csd"));
    QVERIFY(csound);
    const auto channel = [csound](const char *name) {
        return csoundGetControlChannel(csound, name, nullptr);
    };
    QTRY_VERIFY_WITH_TIMEOUT(channel("cycles") > 20, exchangeTimeoutMs);
    QCOMPARE(x->getValue(), 5.0);
    QCOMPARE(y->getValue(), 3.0);
    QCOMPARE(channel("ySeen"), 3.0);
    // Every cycle from the second on starts with the chnset's value.
    const double cycles = channel("cycles");
    QTRY_VERIFY_WITH_TIMEOUT(channel("cycles") > cycles + 20, exchangeTimeoutMs);
    QCOMPARE(channel("xSeen"), 7.0);
    // A value from the GUI's side still reaches Csound at the next cycle.
    m_run.panel->newValue(std::pair<QString, double>(QStringLiteral("z"), 9.0));
    QTRY_COMPARE_WITH_TIMEOUT(channel("zSeen"), 9.0, exchangeTimeoutMs);
}

void tst_ChannelExchange::busyPendingValuesArriveLater()
{
    playChannels();
    CSOUND *csound = m_run.engine->getCsound();
    const auto cycles = [csound] { return csoundGetControlChannel(csound, "cycles", nullptr); };
    // No outvalue from here on: the panel's outvalue would wait for the store held below.
    csoundSetControlChannel(csound, "talk", 0.0);
    const double quiet = cycles() + 2;
    QTRY_VERIFY_WITH_TIMEOUT(cycles() > quiet, exchangeTimeoutMs);
    {
        QMutexLocker locker(&m_run.panel->valuesMutex);
        m_run.panel->newValues.insert(QStringLiteral("in"), 3.0);
        // Cycles go on while the store is held; the value waits.
        const double held = cycles();
        QTRY_VERIFY_WITH_TIMEOUT(cycles() > held + 20, exchangeTimeoutMs);
        QCOMPARE(csoundGetControlChannel(csound, "inEcho", nullptr), 0.0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "inEcho", nullptr), 3.0,
                              exchangeTimeoutMs);
    QMutexLocker locker(&m_run.panel->valuesMutex);
    QVERIFY(!m_run.panel->newValues.contains(QStringLiteral("in")));
}

void tst_ChannelExchange::exchangeWaitsForCodeThatCompiles()
{
    // Code compiled into the run needs Csound's lock, which a cycle holds from its start to
    // its end, and finds and makes channels in the table where the exchange with the panel
    // looks them up and makes them: it compiles while the performance thread waits between
    // two cycles. Meanwhile no cycle runs, none begins and no exchange runs; the panel's
    // values given meanwhile arrive after.
    playChannels();
    CSOUND *csound = m_run.engine->getCsound();
    const auto channel = [csound](const char *name) {
        return csoundGetControlChannel(csound, name, nullptr);
    };
    const double running = channel("cycles");
    QTRY_VERIFY_WITH_TIMEOUT(channel("cycles") > running + 2, exchangeTimeoutMs);
    for (int round = 0; round < 20; ++round) {
        const double echoed = round;
        const double value = round + 1;
        double cyclesMeanwhile = -1;
        double echoMeanwhile = -1;
        const CsoundEngine::CompileOutcome outcome =
            m_run.engine->compileIntoInstance([&](CSOUND *) {
                m_run.panel->channels().newValue(QStringLiteral("in"), value);
                const double start = channel("cycles");
                // Long enough for a dozen cycles, were one to run beside the compile.
                QThread::msleep(20);
                cyclesMeanwhile = channel("cycles") - start;
                echoMeanwhile = channel("inEcho");
            });
        QCOMPARE(outcome, CsoundEngine::CompileOutcome::Done);
        QCOMPARE(cyclesMeanwhile, 0.0);
        QCOMPARE(echoMeanwhile, echoed);
        QTRY_COMPARE_WITH_TIMEOUT(channel("inEcho"), value, exchangeTimeoutMs);
    }
}

void tst_ChannelExchange::sentValuesAreNotReadBack()
{
    // What the panel sends into a channel is known to the watch of the widgets' channels: the
    // widget that sent it is given it once, by the panel, and never again as the orchestra's.
    auto *number = new ProbeWidget(QStringLiteral("in"), 0.0, QString(), m_run.panel.get());
    auto *text = new ProbeWidget(QStringLiteral("textIn"), 0.0, QString(), m_run.panel.get());
    m_run.panel->registerWidget(number);
    m_run.panel->registerWidget(text);
    playChannels();
    CSOUND *csound = m_run.engine->getCsound();
    const auto cycles = [csound] { return csoundGetControlChannel(csound, "cycles", nullptr); };
    m_run.panel->newValue(std::pair<QString, double>(QStringLiteral("in"), 3.0));
    m_run.panel->newValue(std::pair<QString, QString>(QStringLiteral("textIn"), "typed"));
    QTRY_COMPARE_WITH_TIMEOUT(csoundGetControlChannel(csound, "inEcho", nullptr), 3.0,
                              exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(stringChannel(csound, "textIn"), QByteArray("typed"),
                              exchangeTimeoutMs);
    // Long enough for the watch to compare every channel many times.
    const double seen = cycles();
    QTRY_VERIFY_WITH_TIMEOUT(cycles() > seen + 100, exchangeTimeoutMs);
    QCOMPARE(number->numbers(), QList<double>{3.0});
    QCOMPARE(text->texts(), QStringList{QStringLiteral("typed")});
}

void tst_ChannelExchange::sentStoresGoToTheDispatcher()
{
    // The performance thread swaps a sent store for an empty one; when every slot waits for
    // the dispatcher it must empty the store itself.
    RetiredStores<double> retired;
    const QString name = QString::fromLatin1("knob"); // counted, unlike a literal
    int accepted = 0;
    for (;;) {
        QHash<QString, double> store{{name, 1.0}};
        if (!retired.retire(store)) {
            QCOMPARE(store.size(), 1); // left to the caller
            break;
        }
        QVERIFY(store.isEmpty());
        ++accepted;
        QVERIFY(accepted < 1000);
    }
    QVERIFY(!name.isDetached()); // the retired stores still share the key: nothing freed
    retired.release();
    QVERIFY(name.isDetached());
    QHash<QString, double> store{{name, 2.0}};
    QVERIFY(retired.retire(store));
    QVERIFY(accepted >= 16);
}

void tst_ChannelExchange::pendingTextsReachCsound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("accented") << QStringLiteral("caf\u00e9 \u266b");
    QTest::addRow("empty") << QString();
    // Longer than the exchange's string buffer: sent once the dispatcher has grown it.
    QTest::addRow("5000 characters") << QString(5000, QChar(0xE9));
}

void tst_ChannelExchange::pendingTextsReachCsound()
{
    QFETCH(QString, text);
    playChannels();
    CSOUND *csound = m_run.engine->getCsound();
    char placeholder[] = "placeholder";
    csoundSetStringChannel(csound, "textIn", placeholder);
    {
        QMutexLocker locker(&m_run.panel->stringValuesMutex);
        m_run.panel->newStringValues.insert(QStringLiteral("textIn"), text);
    }
    QTRY_COMPARE_WITH_TIMEOUT(stringChannel(csound, "textIn"), text.toUtf8(), exchangeTimeoutMs);
    QMutexLocker locker(&m_run.panel->stringValuesMutex);
    QVERIFY(!m_run.panel->newStringValues.contains(QStringLiteral("textIn")));
}

void tst_ChannelExchange::stringsOfEverySize()
{
    // Paths longer than invalue's string (256 bytes): ASCII, and one whose cut would fall
    // inside a two-byte character.
    const QString ascii = QStringLiteral("/") + QString(299, QLatin1Char('a'));
    const QString accented =
        QStringLiteral("/") + QString(253, QLatin1Char('b')) + QString(46, QChar(0xE9));
    auto *browse1 = new ProbeWidget(QStringLiteral("_Browse1"), 0.0, ascii, m_run.panel.get());
    auto *browse2 = new ProbeWidget(QStringLiteral("_Browse2"), 0.0, accented, m_run.panel.get());
    auto *longText = new ProbeWidget(QStringLiteral("longOut"), 0.0, QString(), m_run.panel.get());
    m_run.panel->registerWidget(browse1);
    m_run.panel->registerWidget(browse2);
    m_run.panel->registerWidget(longText);
    playChannels();
    CSOUND *csound = m_run.engine->getCsound();
    // The file channel holds the widget's text from the start: right after play, and for
    // the instrument that reads it in the first cycle.
    QCOMPARE(stringChannel(csound, "_Browse1"), ascii.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(stringChannel(csound, "browseAtStart"), ascii.toUtf8(),
                              exchangeTimeoutMs);

    // invalue gets what fits its string, terminated, with no character cut in two.
    QTRY_COMPARE_WITH_TIMEOUT(stringChannel(csound, "browse1Out"), ascii.toUtf8().left(255),
                              exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(stringChannel(csound, "browse2Out"), accented.toUtf8().left(254),
                              exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(stringChannel(csound, "browse3Out"), ascii.toUtf8().left(255),
                              exchangeTimeoutMs);

    // A 5000-byte output string reaches the widget whole once the buffer has grown.
    QString expected;
    for (int i = 0; i < 500; ++i)
        expected += QStringLiteral("0123456789");
    QTRY_COMPARE_WITH_TIMEOUT(longText->getStringValue(), expected, exchangeTimeoutMs);
    QCOMPARE(longText->texts(), QStringList{expected}); // one change, one setValue
}

void tst_ChannelExchange::graphsReachThePanel()
{
    // A panel of our own, which sees the graph callbacks. It replaces the fixture's panel, so
    // that cleanup() stops the engine before the panel goes, however this test leaves.
    auto *panel = new GraphPanel;
    m_run.engine->setWidgetLayout(panel);
    m_run.panel.reset(panel);
    CsoundOptions options = m_run.options(fixture(QStringLiteral("exchange_graph.csd")));
    QCOMPARE(m_run.engine->play(&options), 0);
    // The score's "f 1" row is made in the first control cycle, on the performance thread.
    const auto tableShown = [panel] {
        for (const GraphPanel::Call &call : panel->calls()) {
            if (call.kind == QLatin1String("make")
                && call.caption.contains(QLatin1String("ftable 1")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tableShown(), exchangeTimeoutMs);
    // Stopped from here, so the clean-up runs on this thread: once the performance thread
    // has ended, the graph callbacks are removed before the instance is reset and destroyed,
    // so none of them comes from the clean-up.
    panel->clear();
    m_run.engine->stop();
    QVERIFY(m_run.engine->getCsound() == nullptr);
    for (const GraphPanel::Call &call : panel->calls())
        QVERIFY2(!call.onGuiThread, qPrintable(call.kind));

    // The next run installs them on its own instance again.
    panel->clear();
    QCOMPARE(m_run.engine->play(&options), 0);
    QTRY_VERIFY_WITH_TIMEOUT(tableShown(), exchangeTimeoutMs);
}

void tst_ChannelExchange::widgetEditsDuringARun()
{
    auto *knob = new ProbeWidget(QStringLiteral("knob"), 1.0, QString(), m_run.panel.get());
    m_run.panel->registerWidget(knob);
    CSOUND *csound = playFixture(QStringLiteral("exchange_index.csd"));
    QVERIFY(csound);
    const auto channel = [csound](const char *name) {
        return csoundGetControlChannel(csound, name, nullptr);
    };
    QTRY_COMPARE_WITH_TIMEOUT(channel("knobEcho"), 1.0, exchangeTimeoutMs);
    QCOMPARE(channel("otherEcho"), 0.0);

    // Renamed: the next cycles read it on its new name, and nothing on the old one.
    knob->setProperty("TNLT_objectName", QStringLiteral("other"));
    knob->applyInternalProperties();
    QTRY_COMPARE_WITH_TIMEOUT(channel("otherEcho"), 1.0, exchangeTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(channel("knobEcho"), 0.0, exchangeTimeoutMs);

    // Added: a new widget on the free name answers.
    auto *added = new ProbeWidget(QStringLiteral("knob"), 5.0, QString(), m_run.panel.get());
    m_run.panel->registerWidget(added);
    QTRY_COMPARE_WITH_TIMEOUT(channel("knobEcho"), 5.0, exchangeTimeoutMs);

    // A widget added during the run receives outvalue; a value it sends reaches chnget.
    auto *shown = new ProbeWidget(QStringLiteral("shown"), 0.0, QString(), m_run.panel.get());
    m_run.panel->registerWidget(shown);
    QTRY_VERIFY_WITH_TIMEOUT(shown->getValue() > 1.0, exchangeTimeoutMs);
    auto *pending = new ProbeWidget(QStringLiteral("pend"), 0.0, QString(), m_run.panel.get());
    m_run.panel->registerWidget(pending);
    m_run.panel->newValue(std::pair<QString, double>(QStringLiteral("pend"), 2.5));
    QCOMPARE(pending->getValue(), 2.5);
    QTRY_COMPARE_WITH_TIMEOUT(channel("pendEcho"), 2.5, exchangeTimeoutMs);

    // Deleted: the name reads nothing again, while outvalue goes on into the panel.
    m_run.panel->deleteWidget(added);
    m_run.panel->deleteWidget(shown);
    QTRY_COMPARE_WITH_TIMEOUT(channel("knobEcho"), 0.0, exchangeTimeoutMs);
    const double cycles = channel("cycles");
    QTRY_VERIFY_WITH_TIMEOUT(channel("cycles") > cycles + 10, exchangeTimeoutMs);
    QCOMPARE(channel("otherEcho"), 1.0);
}

void tst_ChannelExchange::steadyCyclesAllocateNothing()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers own the allocator");
#else
    // 10,000 cycles of a panel of 400 widgets read with invalue and written with outvalue
    // and output channels every cycle, with pending values each cycle, driven on this
    // thread: after a warm-up no cycle allocates.
    QString orchestra = QStringLiteral("sr = 48000\nksmps = 16\nnchnls = 1\n0dbfs = 1\n");
    QString body;
    for (int i = 0; i < 100; ++i) {
        orchestra += QStringLiteral("chn_k \"chn%1\", 1\nchn_k \"out%1\", 2\n").arg(i);
        body += QStringLiteral("k%1 invalue \"in%1\"\noutvalue \"ov%1\", k%1 + kc\n"
                               "kg%1 chnget \"chn%1\"\nchnset kg%1 + kc, \"out%1\"\n")
                    .arg(i);
        for (const QString &name : {QStringLiteral("in%1"), QStringLiteral("ov%1"),
                                    QStringLiteral("chn%1"), QStringLiteral("out%1")}) {
            auto *widget = new QuietWidget(name.arg(i), i, m_run.panel.get());
            m_run.panel->registerWidget(widget);
        }
    }
    orchestra += QStringLiteral("instr 1\nkc init 0\nkc += 1\n") + body
                 + QStringLiteral("out oscili(0.1, 440)\nendin\n");
    CsoundUserData *ud = m_run.engine->getUserData();
    CSOUND *csound = csoundCreate(ud);
    csoundSetOption(csound, "-n");
    csoundSetOption(csound, "-d");
    csoundCreateMessageBuffer(csound, 0);
    QCOMPARE(csoundCompileOrc(csound, orchestra.toUtf8().constData()), 0);
    QCOMPARE(csoundReadScore(csound, "i 1 0 100\n"), 0);
    QCOMPARE(csoundStart(csound), 0);
    ud->csound = csound;
    ChannelExchange::setupChannels(ud);
    // Every widget's channel is watched: the declared ones found at once, those of invalue
    // and outvalue looked for until the orchestra makes them.
    QCOMPARE(ud->watchedChannels.size(), 400);
    QCOMPARE(ud->watchedChannels.foundCount(), 200);
    QList<VornWidget *> widgets = m_run.panel->getWidgets();
    const auto cycle = [&](int i) {
        // A widget moved by the user: its value waits for the engine.
        m_run.panel->newValues.set(i % 400, i);
        ChannelExchange::readWidgetValues(ud);
        ChannelExchange::writeWidgetValues(ud);
        return csoundPerformKsmps(csound) == 0;
    };
    // Warm-up: every channel, slot and output value seen once.
    for (int i = 0; i < 500; ++i)
        QVERIFY(cycle(i));
    AllocationCounter::start();
    bool running = true;
    for (int i = 0; i < 10000 && running; ++i)
        running = cycle(i);
    const long allocations = AllocationCounter::stop();
    QVERIFY(running);
    QCOMPARE(allocations, 0L);
    // The exchange did its work meanwhile: output channels, and outvalue through the
    // channel callback.
    QVERIFY(widgets.last()->getValue() > 1000);
    QCOMPARE(widgets[397]->getChannelName(), QStringLiteral("ov99"));
    QVERIFY(widgets[397]->getValue() > 1000);
    ud->csound = nullptr;
    csoundDestroyMessageBuffer(csound);
    csoundDestroy(csound);
#endif
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
void *malloc(size_t size)
{
    AllocationCounter::note();
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size)
{
    AllocationCounter::note();
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, size_t size)
{
    AllocationCounter::note();
    return __libc_realloc(pointer, size);
}
}
#endif

QTEST_MAIN(tst_ChannelExchange)
#include "tst_channelexchange.moc"
