// The watch of the panel's channels on its own, without Csound: channels that a stand-in
// holds, what the watch hands the panel, what it knows of the panel's own writes, and how
// much it does in one cycle.

#include "engine/watchedchannels.h"

#include <QList>
#include <QSet>
#include <QTest>

#include <map>
#include <utility>

using Kind = WatchedChannels::Kind;
Q_DECLARE_METATYPE(WatchedChannels::Kind)

namespace {

// Csound as the watch's hooks see it: channels by name, the lookups and reads asked for, and
// what was handed to the panel.
struct Channels
{
    struct Channel
    {
        Kind kind = Kind::Number;
        bool written = false;
        double number = 0.0;
        QByteArray text;
    };

    // A channel made now (the watch finds it from its next lookup on).
    Channel &make(const QByteArray &name, Kind kind, bool written = true)
    {
        Channel &channel = held[name];
        channel.kind = kind;
        channel.written = written;
        return channel;
    }
    WatchedChannels::Found found(const QByteArray &name)
    {
        Channel &channel = held.at(name);
        WatchedChannels::Found found;
        found.kind = channel.kind;
        found.written = channel.written;
        found.record = channel.kind == Kind::Number ? static_cast<const void *>(&channel.number)
                                                    : static_cast<const void *>(&channel);
        return found;
    }

    bool find(const QByteArray &key, WatchedChannels::Found *channel)
    {
        ++lookups;
        ++lookupsOf[key];
        if (held.find(key) == held.end())
            return false;
        *channel = found(key);
        return true;
    }
    bool readText(const WatchedChannels::Found &channel, const char **bytes, int *length)
    {
        ++reads;
        if (textsBusy)
            return false;
        const auto *text = static_cast<const Channel *>(channel.record);
        *bytes = text->text.constData();
        *length = int(text->text.size());
        return true;
    }
    void showNumber(const QByteArray &key, double value) { numbers.append({key, value}); }
    void showText(const QByteArray &key, const char *bytes, int length)
    {
        texts.append({key, QByteArray(bytes, length)});
    }

    std::map<QByteArray, Channel> held; // nodes that never move: records stay valid
    bool textsBusy = false;
    int lookups = 0;
    std::map<QByteArray, int> lookupsOf;
    int reads = 0;
    QList<std::pair<QByteArray, double>> numbers;
    QList<std::pair<QByteArray, QByteArray>> texts;
};

using Numbers = QList<std::pair<QByteArray, double>>;
using Texts = QList<std::pair<QByteArray, QByteArray>>;

// Cycles of ksmps 64 until every channel has been compared and looked for at least once.
void pollAround(WatchedChannels &watch, Channels &csound)
{
    const int cycles = watch.size() / 4 + 2;
    for (int i = 0; i < cycles; ++i)
        watch.poll(64, csound);
}

} // namespace

class tst_WatchedChannels : public QObject
{
    Q_OBJECT
private slots:
    void channelsOfTheStart_data();
    void channelsOfTheStart();
    void channelsMadeLater_data();
    void channelsMadeLater();
    void thePanelsWritesAreKnown_data();
    void thePanelsWritesAreKnown();
    void workOfACycle_data();
    void workOfACycle();
    void channelsNeverCompared();
    void textsReadLater();
};

void tst_WatchedChannels::channelsOfTheStart_data()
{
    QTest::addColumn<double>("known");
    QTest::addColumn<double>("held");
    QTest::addColumn<Numbers>("shown");
    // clang-format off
    QTest::addRow("holds what is known")      << 0.5 << 0.5 << Numbers{};
    QTest::addRow("holds something else")     << 0.5 << 0.25 << Numbers{{"c", 0.25}};
    QTest::addRow("not a number, once")       << 0.5 << qQNaN() << Numbers{{"c", qQNaN()}};
    // clang-format on
}

// A channel that exists when the run starts holds what setup says it knows: only something
// else goes to the panel, once however long it stays.
void tst_WatchedChannels::channelsOfTheStart()
{
    QFETCH(double, known);
    QFETCH(double, held);
    QFETCH(Numbers, shown);
    Channels csound;
    csound.make("c", Kind::Number).number = held;
    WatchedChannels watch;
    const int number = watch.watch("c");
    QCOMPARE(watch.watch("c"), number); // one channel per name
    watch.setFound(number, csound.found("c"));
    watch.know(number, known);
    QCOMPARE(watch.foundCount(), 1);
    for (int i = 0; i < 10; ++i)
        watch.poll(64, csound);
    QCOMPARE(csound.numbers.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(csound.numbers[i].first, shown[i].first);
        QCOMPARE(qIsNaN(csound.numbers[i].second), qIsNaN(shown[i].second));
        if (!qIsNaN(shown[i].second))
            QCOMPARE(csound.numbers[i].second, shown[i].second);
    }
    QCOMPARE(csound.lookups, 0); // found at the start: never looked for
    // A later write goes to the panel as well.
    csound.numbers.clear();
    csound.held.at("c").number = 3.0;
    watch.poll(64, csound);
    QCOMPARE(csound.numbers, (Numbers{{"c", 3.0}}));
}

void tst_WatchedChannels::channelsMadeLater_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("written"); // marked as an output channel
    QTest::addColumn<double>("number");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("shown");
    // clang-format off
    QTest::addRow("chnset a number")                   << Kind::Number << true  << 2.5 << QByteArray() << true;
    QTest::addRow("chnset 0")                          << Kind::Number << true  << 0.0 << QByteArray() << true;
    QTest::addRow("chnset at k-rate, made as input")   << Kind::Number << false << 2.5 << QByteArray() << true;
    QTest::addRow("only read so far")                  << Kind::Number << false << 0.0 << QByteArray() << false;
    QTest::addRow("chnset a text")                     << Kind::Text   << true  << 0.0 << QByteArray("A three") << true;
    QTest::addRow("outvalue's empty text")             << Kind::Text   << true  << 0.0 << QByteArray() << false;
    QTest::addRow("a text only read so far")           << Kind::Text   << false << 0.0 << QByteArray() << false;
    QTest::addRow("a text made as input, written")     << Kind::Text   << false << 0.0 << QByteArray("x") << true;
    // clang-format on
}

// A channel the orchestra makes during the run: found by a lookup, and shown when it holds
// what a new channel does not, or when the orchestra made it by writing a number.
void tst_WatchedChannels::channelsMadeLater()
{
    QFETCH(Kind, kind);
    QFETCH(bool, written);
    QFETCH(double, number);
    QFETCH(QByteArray, text);
    QFETCH(bool, shown);
    Channels csound;
    WatchedChannels watch;
    watch.watch("other");
    watch.watch("late");
    pollAround(watch, csound);
    QCOMPARE(watch.foundCount(), 0);
    QVERIFY(csound.lookups >= 2);
    Channels::Channel &made = csound.make("late", kind, written);
    made.number = number;
    made.text = text;
    pollAround(watch, csound);
    QCOMPARE(watch.foundCount(), 1);
    const int shownCount = int(csound.numbers.size() + csound.texts.size());
    QCOMPARE(shownCount, shown ? 1 : 0);
    if (shown && kind == Kind::Number)
        QCOMPARE(csound.numbers.first(), (std::pair<QByteArray, double>("late", number)));
    if (shown && kind == Kind::Text)
        QCOMPARE(csound.texts.first(), (std::pair<QByteArray, QByteArray>("late", text)));
    // Found, it is looked for no more; the other one still is.
    const std::map<QByteArray, int> lookups = csound.lookupsOf;
    pollAround(watch, csound);
    QCOMPARE(csound.lookupsOf["late"], lookups.at("late"));
    QVERIFY(csound.lookupsOf["other"] > lookups.at("other"));
    QCOMPARE(csound.numbers.size() + csound.texts.size(), qsizetype(shownCount));
}

void tst_WatchedChannels::thePanelsWritesAreKnown_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("foundFirst"); // found before the panel writes
    QTest::addRow("a number, found first") << Kind::Number << true;
    QTest::addRow("a number, written before found") << Kind::Number << false;
    QTest::addRow("a text, found first") << Kind::Text << true;
    QTest::addRow("a text, written before found") << Kind::Text << false;
}

// What the panel writes into a channel is known: it never comes back as someone else's
// write, also when the panel made the channel by writing it. The orchestra's next write does.
void tst_WatchedChannels::thePanelsWritesAreKnown()
{
    QFETCH(Kind, kind);
    QFETCH(bool, foundFirst);
    Channels csound;
    WatchedChannels watch;
    const int number = watch.watch("w");
    QCOMPARE(watch.numberOf("w", 1), number);
    QCOMPARE(watch.numberOf("x", 1), -1);
    const auto panelWrites = [&](double value, const QByteArray &text) {
        Channels::Channel &channel =
            csound.held.count("w") ? csound.held.at("w") : csound.make("w", kind, false);
        channel.number = value;
        channel.text = text;
        if (kind == Kind::Number)
            watch.know(watch.numberOf("w", 1), value);
        else
            watch.knowText(watch.numberOf("w", 1), text.constData(), text.size());
    };
    if (foundFirst) {
        csound.make("w", kind, true);
        pollAround(watch, csound);
        QCOMPARE(watch.foundCount(), 1);
        csound.numbers.clear();
    }
    panelWrites(0.75, "typed");
    pollAround(watch, csound);
    QCOMPARE(watch.foundCount(), 1);
    QCOMPARE(csound.numbers, Numbers{});
    QCOMPARE(csound.texts, Texts{});
    // The orchestra writes: shown once. The panel writes again: nothing.
    csound.held.at("w").number = 0.25;
    csound.held.at("w").text = "sung";
    pollAround(watch, csound);
    panelWrites(0.5, "typed again");
    pollAround(watch, csound);
    if (kind == Kind::Number)
        QCOMPARE(csound.numbers, (Numbers{{"w", 0.25}}));
    else
        QCOMPARE(csound.texts, (Texts{{"w", "sung"}}));
}

void tst_WatchedChannels::workOfACycle_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("ksmps");
    QTest::addColumn<int>("comparesPerCycle"); // once the first cycles have passed
    // clang-format off
    QTest::addRow("1000 channels, ksmps 64")   << 1000 << 64   << 16;
    QTest::addRow("1000 channels, ksmps 16")   << 1000 << 16   << 4;
    QTest::addRow("1000 channels, ksmps 1")    << 1000 << 1    << 0; // one every fourth cycle
    QTest::addRow("1000 channels, ksmps 4096") << 1000 << 4096 << 1000;
    QTest::addRow("3 channels, ksmps 64")      << 3    << 64   << 3;
    // clang-format on
}

// The work of a cycle depends on its length, not on the number of channels: channels are
// compared in turn, each once before any twice, and every write reaches the panel within one
// round of them.
void tst_WatchedChannels::workOfACycle()
{
    QFETCH(int, channels);
    QFETCH(int, ksmps);
    QFETCH(int, comparesPerCycle);
    Channels csound;
    WatchedChannels watch;
    for (int i = 0; i < channels; ++i) {
        const QByteArray name = "c" + QByteArray::number(i);
        csound.make(name, Kind::Number);
        const int number = watch.watch(name);
        watch.setFound(number, csound.found(name));
        watch.know(number, 0.0);
    }
    for (auto &[name, channel] : csound.held)
        channel.number = 1.0; // every channel written
    const int samplesPerRound = channels * int(WatchedChannels::samplesPerCompare);
    const int cycles = (samplesPerRound + ksmps - 1) / ksmps;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const qsizetype before = csound.numbers.size();
        watch.poll(std::uint32_t(ksmps), csound);
        const qsizetype compared = csound.numbers.size() - before;
        if (ksmps >= int(WatchedChannels::samplesPerCompare))
            QCOMPARE(compared, qsizetype(std::min(comparesPerCycle, channels - int(before))));
        else
            QCOMPARE(compared, qsizetype((cycle + 1) % 4 == 0 ? 1 : 0));
    }
    // Each once, in one round.
    QCOMPARE(csound.numbers.size(), qsizetype(channels));
    QSet<QByteArray> names;
    for (const auto &[name, value] : csound.numbers)
        names.insert(name);
    QCOMPARE(names.size(), qsizetype(channels));
    for (int cycle = 0; cycle < cycles; ++cycle)
        watch.poll(std::uint32_t(ksmps), csound);
    QCOMPARE(csound.numbers.size(), qsizetype(channels)); // nothing new was written
    QCOMPARE(csound.lookups, 0);
}

// An audio channel on a widget's name is found, then neither compared nor looked for again;
// lookups go on for the channels not made yet, a few a cycle, each in turn.
void tst_WatchedChannels::channelsNeverCompared()
{
    Channels csound;
    WatchedChannels watch;
    watch.watch("audio");
    for (int i = 0; i < 100; ++i)
        watch.watch("missing" + QByteArray::number(i));
    csound.make("audio", Kind::Other);
    const int cycles = 101;
    for (int i = 0; i < cycles; ++i) {
        const int before = csound.lookups;
        watch.poll(64, csound);
        QCOMPARE(csound.lookups - before, int(64 / WatchedChannels::samplesPerLookup));
    }
    QCOMPARE(watch.foundCount(), 0);
    QCOMPARE(csound.reads, 0);
    QCOMPARE(csound.numbers.size() + csound.texts.size(), qsizetype(0));
    QCOMPARE(csound.lookupsOf["audio"], 1);
    for (int i = 0; i < 100; ++i) {
        const int looked = csound.lookupsOf["missing" + QByteArray::number(i)];
        QVERIFY2(looked == 4 || looked == 5, qPrintable(QString::number(looked)));
    }
}

// A text that cannot be read in its turn (the string buffer is being grown) is read in a
// later one; a text channel costs a read in each of its turns, a number none.
void tst_WatchedChannels::textsReadLater()
{
    Channels csound;
    WatchedChannels watch;
    csound.make("t", Kind::Text).text = "first";
    const int number = watch.watch("t");
    watch.setFound(number, csound.found("t"));
    watch.knowText(number, "", 0);
    csound.textsBusy = true;
    pollAround(watch, csound);
    QVERIFY(csound.reads > 0);
    QCOMPARE(csound.texts, Texts{});
    csound.textsBusy = false;
    pollAround(watch, csound);
    QCOMPARE(csound.texts, (Texts{{"t", "first"}}));
}

QTEST_MAIN(tst_WatchedChannels)
#include "tst_watchedchannels.moc"
