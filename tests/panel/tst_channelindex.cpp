// The panel's channel index: which widget answers a name that several widgets share (channel,
// second channel, uuid, text), how values spread, and a producer thread writing and reading
// values while the GUI thread adds, renames and deletes widgets.

#include "panel/channelindex.h"

#include "panel/widgetlayout.h"
#include "widgets/vornknob.h"
#include "widgets/vornmeter.h"
#include "widgets/vornslider.h"
#include "widgets/vornwidget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

class NamedWidget : public VornWidget
{
public:
    NamedWidget(QWidget *parent, const QString &channel, const QString &channel2,
                const QString &uuid)
        : VornWidget(parent)
    {
        if (!uuid.isEmpty())
            setProperty("TNLT_uuid", uuid);
        rename(channel, channel2);
    }
    void rename(const QString &channel, const QString &channel2 = QString())
    {
        setProperty("TNLT_objectName", channel);
        setProperty("TNLT_objectName2", channel2);
        applyInternalProperties();
    }
    QString getWidgetLine() override { return QString(); }
    QString getWidgetXmlText() override { return QString(); }
    QString getWidgetType() override { return QStringLiteral("Probe"); }
    // The base class's numbers are its stored ones: the engine may read and write them in
    // place once it is told so.
    bool hasPlainValues() const override { return plain; }
    bool plain = false;
};

struct Layout
{
    const char *channel;
    const char *channel2;
    const char *uuid;
    double value;
    double value2;
    const char *text;
};

// clang-format off
// Widget 0 to 5 in panel order.
const Layout panelLayout[] = {
    {"shared", "second",  "{u0}", 0.5, 0.25, "t0"},
    {"shared", "",        "{u1}", 1.5, 0.0,  "t1"},
    {"second", "",        "{u2}", 2.5, 0.0,  "t2"},
    {"own3",   "shared2", "{u3}", 3.5, 3.25, "t3"},
    {"{u1}",   "",        "{u4}", 4.5, 0.0,  "t4"},
    {"",       "{u0}",    "{u5}", 5.5, 5.25, "t5"},
};
// clang-format on

} // namespace

class tst_ChannelIndex : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void precedence_data();
    void precedence();
    void engineValues_data();
    void engineValues();
    void widgetValuesSpread();
    void renamedWidgetAnswersItsNewName();
    void outvaluesBeyondTheTakersList_data();
    void outvaluesBeyondTheTakersList();
    void engineValuesThatDoNotWait_data();
    void engineValuesThatDoNotWait();
    void engineNamesFollowTheirBytes();
    void engineNamesInReusedBuffers_data();
    void engineNamesInReusedBuffers();
    void plainWidgetsThroughTheEngine_data();
    void plainWidgetsThroughTheEngine();
    void producerAgainstEdits();

private:
    WidgetLayout *m_panel = nullptr;
    QList<NamedWidget *> m_widgets;
};

void tst_ChannelIndex::init()
{
    m_panel = new WidgetLayout;
    m_widgets.clear();
    for (const Layout &row : panelLayout) {
        auto *widget =
            new NamedWidget(m_panel, QString::fromUtf8(row.channel),
                            QString::fromUtf8(row.channel2), QString::fromUtf8(row.uuid));
        m_panel->registerWidget(widget);
        m_widgets.append(widget);
    }
    // Values set once every widget is on the panel (a widget coming onto a channel takes the
    // channel's value): widgets of one channel hold different ones, so that each lookup shows
    // which widget it reads.
    for (qsizetype i = 0; i < m_widgets.size(); ++i) {
        const Layout &row = panelLayout[i];
        m_widgets[i]->VornWidget::setValue(row.value);
        m_widgets[i]->VornWidget::setValue2(row.value2);
        m_widgets[i]->VornWidget::setValue(QString::fromUtf8(row.text));
    }
}

void tst_ChannelIndex::cleanup()
{
    delete m_panel;
    m_panel = nullptr;
}

void tst_ChannelIndex::precedence_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::addRow("first of two channels")           << "shared"  << 0.5  << "t0";
    QTest::addRow("second channel before a channel") << "second"  << 0.25 << "t2";
    QTest::addRow("second channel alone")            << "shared2" << 3.25 << "";
    QTest::addRow("channel")                         << "own3"    << 3.5  << "t3";
    QTest::addRow("uuid")                            << "{u3}"    << 3.5  << "t3";
    QTest::addRow("uuid before a later channel")     << "{u1}"    << 1.5  << "t1";
    QTest::addRow("uuid before a later 2nd channel") << "{u0}"    << 0.5  << "t0";
    QTest::addRow("uuid of a widget without channel")<< "{u5}"    << 5.5  << "t5";
    QTest::addRow("unknown")                         << "none"    << -1.0 << "";
    QTest::addRow("empty")                           << ""        << -1.0 << "";
    QTest::addRow("prefix of a name")                << "shar"    << -1.0 << "";
    // clang-format on
}

void tst_ChannelIndex::precedence()
{
    QFETCH(QString, name);
    QFETCH(double, value);
    QFETCH(QString, text);
    const QByteArray key = name.toUtf8();
    QCOMPARE(m_panel->getValueForChannel(name, nullptr, -1.0), value);
    QCOMPARE(m_panel->channels().valueForChannel(key.constData(), -1.0), value);
    QCOMPARE(m_panel->getStringForChannel(name), text);
    QCOMPARE(m_panel->channels().stringForChannel(key.constData()), text);
}

void tst_ChannelIndex::engineValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<double>>("values");  // each widget's value afterwards
    QTest::addColumn<QList<double>>("values2"); // each widget's second value afterwards
    QTest::addColumn<QStringList>("texts");
    // clang-format off
    QTest::addRow("shared channel") << "shared"
        << QList<double>{9, 9, 2.5, 3.5, 4.5, 5.5} << QList<double>{0.25, 0, 0, 3.25, 0, 5.25}
        << QStringList{"new", "new", "t2", "t3", "t4", "t5"};
    QTest::addRow("second channel and channel") << "second"
        << QList<double>{0.5, 1.5, 9, 3.5, 4.5, 5.5} << QList<double>{9, 0, 0, 3.25, 0, 5.25}
        << QStringList{"t0", "t1", "new", "t3", "t4", "t5"};
    // The uuid's widget takes the value and ends the search: widget 4 (channel "{u1}") is
    // never reached by a number; a text reaches the widgets on the channel before the uuid.
    // The value is the channel's of the uuid's widget: the others on that channel show it too.
    QTest::addRow("uuid stops at its channel") << "{u1}"
        << QList<double>{9, 9, 2.5, 3.5, 4.5, 5.5} << QList<double>{0.25, 0, 0, 3.25, 0, 5.25}
        << QStringList{"new", "new", "t2", "t3", "t4", "t5"};
    QTest::addRow("uuid stops before a later second channel") << "{u0}"
        << QList<double>{9, 9, 2.5, 3.5, 4.5, 5.5} << QList<double>{0.25, 0, 0, 3.25, 0, 5.25}
        << QStringList{"new", "new", "t2", "t3", "t4", "t5"};
    QTest::addRow("uuid of a widget on a second channel") << "{u3}"
        << QList<double>{0.5, 1.5, 2.5, 9, 4.5, 5.5} << QList<double>{0.25, 0, 0, 3.25, 0, 5.25}
        << QStringList{"t0", "t1", "t2", "new", "t4", "t5"};
    QTest::addRow("unknown") << "none"
        << QList<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5} << QList<double>{0.25, 0, 0, 3.25, 0, 5.25}
        << QStringList{"t0", "t1", "t2", "t3", "t4", "t5"};
    // clang-format on
}

void tst_ChannelIndex::engineValues()
{
    QFETCH(QString, name);
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, values2);
    QFETCH(QStringList, texts);
    // The engine's output channel writes: by bytes for numbers, by text for texts.
    m_panel->channels().setEngineValue(name.toUtf8().constData(), 9.0);
    m_panel->setValue(name, QStringLiteral("new"));
    for (int i = 0; i < m_widgets.size(); ++i) {
        QCOMPARE(m_widgets[i]->getValue(), values[i]);
        QCOMPARE(m_widgets[i]->getValue2(), values2[i]);
        QCOMPARE(m_widgets[i]->getStringValue(), texts[i]);
    }
    QVERIFY(m_panel->newValues.isEmpty()); // the engine's own output is not queued back
}

void tst_ChannelIndex::widgetValuesSpread()
{
    // A value sent on a name reaches every widget on it as channel or second channel, and
    // waits for the engine, the last one winning; an outvalue does the same.
    m_panel->newValue(std::pair<QString, double>(QStringLiteral("second"), 7.0));
    QCOMPARE(m_widgets[0]->getValue2(), 7.0);
    QCOMPARE(m_widgets[2]->getValue(), 7.0);
    QCOMPARE(m_widgets[0]->getValue(), 0.5);
    m_panel->channels().newEngineValue("second", 8.0);
    QCOMPARE(m_widgets[0]->getValue2(), 8.0);
    QCOMPARE(m_widgets[2]->getValue(), 8.0);
    QCOMPARE(m_panel->newValues.size(), 1);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("second")), 8.0);
    // A name no widget bears, and a property message, are kept for the engine too.
    m_panel->channels().newEngineValue("nobody", 1.0);
    m_panel->channels().newEngineValue("shared/TNLT_x", 1.0);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("nobody")), 1.0);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("shared/TNLT_x")), 1.0);
    QCOMPARE(m_widgets[0]->getValue(), 0.5); // a property message, not a value
    // Taken once: the engine sees each waiting name once with its last value.
    QHash<QByteArray, double> taken;
    m_panel->newValues.takeAll([&taken](double value, PendingNumbers::EngineCache &,
                                        const auto &name) { taken[name()] += value; });
    QCOMPARE(taken.size(), 3);
    QCOMPARE(taken.value("second"), 8.0);
    QVERIFY(m_panel->newValues.isEmpty());
    m_panel->newValues.takeAll(
        [](double, PendingNumbers::EngineCache &, const auto &) { QFAIL("taken twice"); });
}

void tst_ChannelIndex::engineNamesFollowTheirBytes()
{
    // Csound hands the callbacks the same name buffer each time; one reused for another name
    // (a note ended, another began) answers with the new name's widget.
    char name[64] = "own3";
    QCOMPARE(m_panel->channels().valueForChannel(name, -1.0), 3.5);
    QCOMPARE(m_panel->channels().valueForChannel(name, -1.0), 3.5);
    std::strcpy(name, "shared");
    QCOMPARE(m_panel->channels().valueForChannel(name, -1.0), 0.5);
    std::strcpy(name, "own");
    QCOMPARE(m_panel->channels().valueForChannel(name, -1.0), -1.0);
    std::strcpy(name, "own3");
    m_panel->channels().newEngineValue(name, 6.0);
    QCOMPARE(m_widgets[3]->getValue(), 6.0);
    std::strcpy(name, "shared");
    m_panel->channels().newEngineValue(name, 7.0); // both widgets on the channel
    QCOMPARE(m_widgets[0]->getValue(), 7.0);
    QCOMPARE(m_widgets[1]->getValue(), 7.0);
    QCOMPARE(m_widgets[3]->getValue(), 6.0);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("own3")), 6.0);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("shared")), 7.0);
    // A name longer than the cache keeps is looked up every time, with the same answers.
    const QByteArray longName(40, 'x');
    m_widgets[2]->rename(QString::fromLatin1(longName));
    QCoreApplication::processEvents(); // the index follows at the next turn of the event loop
    std::strcpy(name, longName.constData());
    QCOMPARE(m_panel->channels().valueForChannel(name, -1.0), 2.5);
    m_panel->channels().newEngineValue(name, 8.0);
    QCOMPARE(m_widgets[2]->getValue(), 8.0);
    QCOMPARE(m_panel->newValues.value(QString::fromLatin1(longName)), 8.0);
    // The same buffer after the panel changed: the new index answers.
    std::strcpy(name, "second");
    QCOMPARE(m_panel->channels().valueForChannel(name, -1.0), 0.25);
}

void tst_ChannelIndex::engineNamesInReusedBuffers_data()
{
    // A widget bears kept; Csound's buffer first holds kept, then asked (the buffer reused),
    // at the end of a page or at its start.
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<bool>("atPageEnd");
    const auto name = [](int length, char last = 'z') {
        QByteArray bytes(length, 'n');
        bytes[length - 1] = last;
        return bytes;
    };
    // Lengths around the words a line compares at once and the bytes it keeps.
    for (bool atPageEnd : {true, false}) {
        const char *where = atPageEnd ? "page end" : "page start";
        for (int length : {1, 6, 7, 8, 9, 14, 15, 16, 22, 23, 24, 25, 31, 32, 40, 62, 63, 64, 70}) {
            QTest::addRow("%s, %d bytes, same", where, length)
                << name(length) << name(length) << atPageEnd;
            QTest::addRow("%s, %d bytes, last byte differs", where, length)
                << name(length) << name(length, 'y') << atPageEnd;
            QTest::addRow("%s, %d bytes, one shorter", where, length)
                << name(length) << name(length).chopped(1) << atPageEnd;
            QTest::addRow("%s, %d bytes, one longer", where, length)
                << name(length) << name(length) + 'z' << atPageEnd;
        }
    }
}

void tst_ChannelIndex::engineNamesInReusedBuffers()
{
    // Csound's buffer holds asked at the end of a page followed by one that may not be read
    // (as a buffer freed and made again at the same place may): a comparison that read past
    // asked's end would fault. At the start of a page, the words read past a name's end are
    // readable and hold other bytes. Every call on the buffer follows one on another name, as
    // Csound calls an instrument's opcodes in the same order every cycle, so that the name is
    // also checked where it is expected to follow.
    QFETCH(QByteArray, kept);
    QFETCH(QByteArray, asked);
    QFETCH(bool, atPageEnd);
    const long page = sysconf(_SC_PAGESIZE);
    auto *pages = static_cast<char *>(mmap(nullptr, size_t(2 * page), PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    QVERIFY(pages != MAP_FAILED);
    char *name = atPageEnd ? pages + page - asked.size() - 1 : pages;
    // A widget whose values the engine reads and writes in place: no slower lookup follows
    // the in-place one to mend a wrong match.
    m_widgets[3]->plain = true;
    m_widgets[3]->rename(QString::fromLatin1(kept));
    QCoreApplication::processEvents(); // the index follows at the next turn of the event loop
    const auto valueAfterOther = [this](const char *channel) {
        m_panel->channels().valueForChannel("shared", -1.0);
        return m_panel->channels().valueForChannel(channel, -1.0);
    };
    const auto newValueAfterOther = [this](const char *channel, double value) {
        m_panel->channels().valueForChannel("shared", -1.0);
        m_panel->channels().newEngineValue(channel, value);
    };
    std::memcpy(name, kept.constData(), size_t(kept.size()) + 1);
    for (int round = 0; round < 3; ++round)
        QCOMPARE(valueAfterOther(name), 3.5);
    newValueAfterOther(name, 6.0);
    QCOMPARE(m_widgets[3]->getValue(), 6.0);
    // The same buffer now holds asked, and the page after it may not be read.
    std::memset(pages, 'n', size_t(2 * page));
    std::memcpy(name, asked.constData(), size_t(asked.size()) + 1);
    QCOMPARE(mprotect(pages + page, size_t(page), PROT_NONE), 0);
    const bool same = asked == kept;
    QCOMPARE(valueAfterOther(name), same ? 6.0 : -1.0);
    newValueAfterOther(name, 7.0);
    QCOMPARE(m_widgets[3]->getValue(), same ? 7.0 : 6.0);
    if (!asked.isEmpty())
        QCOMPARE(m_panel->newValues.value(QString::fromLatin1(asked)), 7.0);
    munmap(pages, size_t(2 * page));
}

void tst_ChannelIndex::plainWidgetsThroughTheEngine_data()
{
    // Kinds whose numbers the engine reads and writes without a virtual call: the same
    // results as the virtual calls (a slider clamps into its range, the others keep what
    // they get; a second channel takes the second value).
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("second");
    QTest::addColumn<double>("sent");
    QTest::addColumn<double>("kept");
    // clang-format off
    QTest::addRow("slider in range")      << "slider" << false << 0.25 << 0.25;
    QTest::addRow("slider above")         << "slider" << false << 5.0  << 2.0;
    QTest::addRow("slider below")         << "slider" << false << -3.0 << -1.0;
    QTest::addRow("knob unbounded")       << "knob"   << false << 5.0  << 5.0;
    QTest::addRow("meter second channel") << "meter"  << true  << 7.5  << 7.5;
    // clang-format on
}

void tst_ChannelIndex::plainWidgetsThroughTheEngine()
{
    QFETCH(QString, kind);
    QFETCH(bool, second);
    QFETCH(double, sent);
    QFETCH(double, kept);
    VornWidget *widget = nullptr;
    if (kind == QLatin1String("slider"))
        widget = new VornSlider(m_panel);
    else if (kind == QLatin1String("knob"))
        widget = new VornKnob(m_panel);
    else
        widget = new VornMeter(m_panel);
    QVERIFY(widget->hasPlainValues());
    widget->setProperty("TNLT_minimum", -1.0);
    widget->setProperty("TNLT_maximum", 2.0);
    widget->setProperty(second ? "TNLT_objectName2" : "TNLT_objectName", QStringLiteral("plain"));
    widget->applyInternalProperties();
    m_panel->registerWidget(widget);
    QCoreApplication::processEvents();
    m_panel->channels().newEngineValue("plain", sent);
    QCOMPARE(second ? widget->getValue2() : widget->getValue(), kept);
    QVERIFY(second ? widget->isValue2Changed() : widget->isValueChanged());
    QCOMPARE(m_panel->channels().valueForChannel("plain", -9.0), kept);
    QCOMPARE(m_panel->newValues.value(QStringLiteral("plain")), sent); // for chnget, as sent
    // The virtual call agrees.
    second ? widget->setValue2(sent) : widget->setValue(sent);
    QCOMPARE(second ? widget->getValue2() : widget->getValue(), kept);
}

void tst_ChannelIndex::renamedWidgetAnswersItsNewName()
{
    NamedWidget *widget = m_widgets[3];
    widget->rename(QStringLiteral("renamed"));
    QCoreApplication::processEvents(); // the index follows at the next turn of the event loop
    QCOMPARE(m_panel->channels().valueForChannel("renamed", -1.0), 3.5);
    QCOMPARE(m_panel->channels().valueForChannel("own3", -1.0), -1.0);
    QCOMPARE(m_panel->channels().valueForChannel("shared2", -1.0), -1.0);
    // Deleted: the next widget on each of its names answers (a later second channel that
    // is its uuid among them).
    m_panel->deleteWidget(m_widgets[0]);
    QCOMPARE(m_panel->channels().valueForChannel("{u0}", -1.0), 5.25);
    QCOMPARE(m_panel->channels().valueForChannel("shared", -1.0), 1.5);
    QCOMPARE(m_panel->channels().valueForChannel("second", -1.0), 2.5);
}

void tst_ChannelIndex::outvaluesBeyondTheTakersList_data()
{
    // More names than the engine's own list of waiting values holds in one cycle: the rest
    // wait in flags; every name is taken once, with its last value, cycle after cycle.
    QTest::addColumn<int>("names");
    QTest::addRow("a few") << 5;
    QTest::addRow("a full list") << int(PendingNumbers::TakerListSize);
    QTest::addRow("past the list") << int(PendingNumbers::TakerListSize) + 300;
}

void tst_ChannelIndex::outvaluesBeyondTheTakersList()
{
    QFETCH(int, names);
    QList<QByteArray> keys;
    for (int i = 0; i < names; ++i)
        keys << "n" + QByteArray::number(i);
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Each name twice (the second value wins), the first ones also from the GUI's side
        // before their second outvalue, and the shared channel from both sides last.
        for (int i = 0; i < names; ++i)
            m_panel->channels().newEngineValue(keys[i].constData(), -1.0);
        for (int i = 0; i < std::min(names, 3); ++i)
            m_panel->newValue(std::pair<QString, double>(QString::fromLatin1(keys[i]), -2.0));
        for (int i = 0; i < names; ++i)
            m_panel->channels().newEngineValue(keys[i].constData(), cycle * 100000.0 + i);
        m_panel->channels().newEngineValue("shared", 5.0);
        m_panel->newValue(std::pair<QString, double>(QStringLiteral("shared"), 6.0));
        QCOMPARE(m_panel->newValues.size(), names + 1);
        QHash<QByteArray, QList<double>> taken;
        m_panel->newValues.takeAll([&taken](double value, PendingNumbers::EngineCache &,
                                            const auto &name) { taken[name()] << value; });
        QCOMPARE(taken.size(), names + 1);
        for (int i = 0; i < names; ++i)
            QCOMPARE(taken.value(keys[i]), QList<double>{cycle * 100000.0 + i});
        QCOMPARE(taken.value("shared"), QList<double>{6.0});
        QVERIFY(m_panel->newValues.isEmpty());
    }
}

void tst_ChannelIndex::engineValuesThatDoNotWait_data()
{
    // Values the engine hands over without waiting (Csound holds them already), set in one
    // cycle with values from the GUI's side on the same name: "e" an outvalue, "g" the GUI.
    // The next take has the last value set when the GUI set one, and nothing otherwise.
    QTest::addColumn<QString>("sets");
    QTest::addColumn<QList<double>>("taken");
    // clang-format off
    QTest::addRow("engine only")           << "e"   << QList<double>{};
    QTest::addRow("engine twice")          << "ee"  << QList<double>{};
    QTest::addRow("GUI, then engine")      << "ge"  << QList<double>{1.0};
    QTest::addRow("engine, then GUI")      << "eg"  << QList<double>{1.0};
    QTest::addRow("engine, GUI, engine")   << "ege" << QList<double>{2.0};
    // clang-format on
}

void tst_ChannelIndex::engineValuesThatDoNotWait()
{
    QFETCH(QString, sets);
    QFETCH(QList<double>, taken);
    m_widgets[3]->plain = true;
    QCoreApplication::processEvents();
    // The first cycle makes the name's line; the later ones take the path in place.
    for (int cycle = 0; cycle < 3; ++cycle) {
        const double base = cycle * 10.0;
        for (int i = 0; i < sets.size(); ++i) {
            if (sets[i] == QLatin1Char('e')) {
                m_panel->channels().valueForChannel("shared",
                                                    -1.0); // another name between the calls
                m_panel->channels().newEngineValue("own3", base + i, false);
                QCOMPARE(m_widgets[3]->getValue(), base + i);
            } else {
                m_panel->newValue(std::pair<QString, double>(QStringLiteral("own3"), base + i));
            }
        }
        QList<double> took;
        m_panel->newValues.takeAll(
            [&took](double value, PendingNumbers::EngineCache &, const auto &) { took << value; });
        QList<double> expected;
        for (double value : taken)
            expected << base + value;
        QCOMPARE(took, expected);
        QVERIFY(m_panel->newValues.isEmpty());
    }
}

void tst_ChannelIndex::producerAgainstEdits()
{
    // A performance thread's traffic (outvalue, invalue, output channels and the per-cycle
    // take) against a GUI thread that adds, renames and deletes widgets on the same names.
    std::atomic<bool> start{false};
    std::atomic<bool> done{false};
    std::atomic<long> rounds{0};
    std::thread producer([&] {
        while (!start.load())
            std::this_thread::yield();
        double sink = 0.0;
        double value = 0.0;
        while (!done.load()) {
            value += 1.0;
            m_panel->channels().newEngineValue("shared", value);
            m_panel->channels().newEngineValue("moving", value);
            m_panel->channels().setEngineValue("second", value);
            sink += m_panel->channels().valueForChannel("moving", 0.0);
            sink += m_panel->channels().stringForChannel("shared").size();
            m_panel->newValues.takeAll(
                [&sink](double v, PendingNumbers::EngineCache &cache, const auto &name) {
                    sink += v + name().size();
                    cache.run = 1;
                });
            rounds.fetch_add(1);
        }
        volatile double kept = sink; // the reads are not optimised away
        (void)kept;
    });
    start = true;
    // 200 edits against at least 1,000 rounds of the producer, or 20 s on a very slow machine.
    QElapsedTimer timer;
    timer.start();
    int edits = 0;
    while ((edits < 200 || rounds.load() < 1000) && timer.elapsed() < 20000) {
        auto *widget = new NamedWidget(m_panel, QStringLiteral("moving"), QString(), QString());
        m_panel->registerWidget(widget);
        widget->rename(edits % 2 ? QStringLiteral("shared") : QStringLiteral("moving"),
                       QStringLiteral("second"));
        m_panel->newValue(std::pair<QString, double>(QStringLiteral("moving"), edits));
        QCoreApplication::processEvents();
        m_panel->deleteWidget(widget);
        if (edits % 16 == 0)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++edits;
    }
    done = true;
    producer.join();
    qInfo() << edits << "edits against" << rounds.load() << "rounds of the producer";
    QVERIFY(edits > 10);
    QCOMPARE(m_panel->widgetCount(), int(std::size(panelLayout)));
}

QTEST_MAIN(tst_ChannelIndex)
#include "tst_channelindex.moc"
