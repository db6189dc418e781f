#pragma once

#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <cstring>
#include <vector>

/// The Csound channels a run's panel shows, watched for what anyone but the panel writes
/// there: the orchestra's chnset, an outvalue, a page. One rule decides what the panel is
/// given:
///
///   A channel holds what this side knows it holds: what the panel last wrote there, or what
///   was last taken from there for the panel. A channel found holding anything else was
///   written by someone else; what it holds goes to the panel and becomes what is known.
///
/// What is known before the panel writes or takes anything: for a channel that exists when
/// the run starts, what setup says (know, knowText); for one the orchestra makes later, what
/// a new channel holds (0, an empty text), except that a number on a channel the orchestra
/// made by writing it (Csound marks it as an output channel) goes to the panel whatever it
/// holds. A channel only read so far, or made by a k-rate chnset on a name made at k-rate
/// (which Csound 6 marks as an input channel), so shows its first value other than 0.
///
/// The work of a cycle is bounded by its length in samples, never by the number of channels:
/// one channel is compared every samplesPerCompare samples and one not found yet is looked
/// for every samplesPerLookup samples, each in turn.
///
/// Threads: set up on the GUI thread while no performance thread runs (clear, watch,
/// setFound, know, knowText); then the performance thread's alone (poll, know, knowText,
/// numberOf), which allocates nothing.
class WatchedChannels
{
public:
    enum class Kind : std::uint8_t {
        Number, // a control channel: the record is its double
        Text,   // a string channel: the record is Csound's string record
        Other,  // an audio channel: found, and never compared
    };
    /// A channel as Csound has it.
    struct Found
    {
        Kind kind = Kind::Other;
        bool written = false;         // marked as an output channel
        const void *record = nullptr; // the channel's data
        int *lock = nullptr;          // the channel's spin lock (texts), or null
    };

    /// One channel is compared per this many samples of a cycle.
    static constexpr std::uint32_t samplesPerCompare = 4;
    /// One channel not found yet is looked for per this many samples of a cycle.
    static constexpr std::uint32_t samplesPerLookup = 16;

    // GUI thread, while no performance thread runs.
    /// Forgets every channel.
    void clear();
    /// The number of the channel named key (its bytes as Csound names it), added when new.
    int watch(const QByteArray &key);
    /// The channel exists already: found now, never looked for.
    void setFound(int number, const Found &found);

    // GUI thread at setup, then the performance thread.
    /// What the channel holds as far as this side knows: the panel's value it holds, or what
    /// the panel was given from it. Nothing for a number below 0.
    void know(int number, double value);
    void knowText(int number, const char *bytes, qsizetype length);

    // Any thread while nothing changes the channels (the performance thread during a run).
    /// The number of the channel named by the length bytes at key, or -1.
    int numberOf(const char *key, qsizetype length) const
    {
        return m_numbers.value(QByteArray::fromRawData(key, length), -1);
    }
    int size() const { return int(m_channels.size()); }
    /// How many channels are found (and compared).
    int foundCount() const { return int(m_found); }
    const QByteArray &key(int number) const { return m_channels[std::size_t(number)].key; }

    /// Performance thread, once a cycle of samples samples: looks for some of the channels
    /// not found yet and compares some of those found, handing the panel what someone else
    /// wrote. Hooks, called on this thread:
    ///   bool find(const QByteArray &key, Found *found): the channel if Csound has it (the
    ///       lookup makes none);
    ///   bool readText(const Found &channel, const char **bytes, int *length): the text the
    ///       channel holds, copied where it stays until the next call; false when it cannot be
    ///       read now (it is compared again in its turn);
    ///   void showNumber(const QByteArray &key, double value);
    ///   void showText(const QByteArray &key, const char *bytes, int length).
    template <typename Hooks> void poll(std::uint32_t samples, Hooks &hooks);

private:
    struct Channel
    {
        QByteArray key;
        Found found;
        bool knows = false;      // known is set
        std::uint64_t known = 0; // a number's bits, or the hash of a text
    };

    static std::uint64_t bitsOf(double value)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    }
    static std::uint64_t hashOf(const char *bytes, qsizetype length);
    // The number a channel holds, read as one word: another host thread may set it meanwhile.
    static std::uint64_t loadBits(const void *record)
    {
        return __atomic_load_n(static_cast<const std::uint64_t *>(record), __ATOMIC_RELAXED);
    }
    // How many steps of per samples the credit pays this cycle, at most most; the credit
    // never saves more than that.
    static std::size_t spend(std::uint64_t &credit, std::uint32_t samples, std::uint32_t per,
                             std::size_t most);
    // The channel at place of the order was found: it joins the found ones (or, of a kind
    // never compared, leaves the lookups), and takes the rule's start when nothing is known.
    void discover(std::size_t place, const Found &found);
    void swapPlaces(std::size_t a, std::size_t b);
    template <typename Hooks> void compare(Channel &channel, Hooks &hooks);

    std::vector<Channel> m_channels; // by number
    // The channels' numbers: [0, m_found) found and compared in turn, [m_found, m_looked)
    // looked for in turn, [m_looked, size) found of a kind never compared.
    std::vector<std::uint32_t> m_order;
    std::vector<std::uint32_t> m_place; // by number: its place in m_order
    std::size_t m_found = 0;
    std::size_t m_looked = 0;
    std::size_t m_nextCompare = 0;
    std::size_t m_nextLookup = 0;
    std::uint64_t m_compareCredit = 0;
    std::uint64_t m_lookupCredit = 0;
    QHash<QByteArray, int> m_numbers;
};

template <typename Hooks> void WatchedChannels::poll(std::uint32_t samples, Hooks &hooks)
{
    std::size_t lookups = spend(m_lookupCredit, samples, samplesPerLookup, m_looked - m_found);
    for (; lookups > 0 && m_found < m_looked; --lookups) {
        if (m_nextLookup < m_found || m_nextLookup >= m_looked)
            m_nextLookup = m_found;
        Found found;
        if (hooks.find(m_channels[m_order[m_nextLookup]].key, &found))
            discover(m_nextLookup, found); // another channel takes its place: looked at next
        else
            ++m_nextLookup;
    }
    std::size_t compares = spend(m_compareCredit, samples, samplesPerCompare, m_found);
    for (; compares > 0; --compares) {
        if (m_nextCompare >= m_found)
            m_nextCompare = 0;
        compare(m_channels[m_order[m_nextCompare++]], hooks);
    }
}

template <typename Hooks> void WatchedChannels::compare(Channel &channel, Hooks &hooks)
{
    if (channel.found.kind == Kind::Number) {
        const std::uint64_t bits = loadBits(channel.found.record);
        if (channel.knows && bits == channel.known)
            return;
        channel.known = bits;
        channel.knows = true;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        hooks.showNumber(channel.key, value);
        return;
    }
    const char *bytes = nullptr;
    int length = 0;
    if (!hooks.readText(channel.found, &bytes, &length))
        return;
    const std::uint64_t hash = hashOf(bytes, length);
    if (channel.knows && hash == channel.known)
        return;
    channel.known = hash;
    channel.knows = true;
    hooks.showText(channel.key, bytes, length);
}
