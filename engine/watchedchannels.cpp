#include "watchedchannels.h"

#include <QByteArrayView>
#include <QHashFunctions>

#include <algorithm>
#include <utility>

void WatchedChannels::clear()
{
    m_channels.clear();
    m_order.clear();
    m_place.clear();
    m_numbers.clear();
    m_found = 0;
    m_looked = 0;
    m_nextCompare = 0;
    m_nextLookup = 0;
    m_compareCredit = 0;
    m_lookupCredit = 0;
}

int WatchedChannels::watch(const QByteArray &key)
{
    const auto known = m_numbers.constFind(key);
    if (known != m_numbers.constEnd())
        return known.value();
    const int number = int(m_channels.size());
    Channel channel;
    channel.key = key;
    m_channels.push_back(std::move(channel));
    m_numbers.insert(key, number);
    // Looked for, at the end of the lookups: before the channels of a kind never compared.
    m_order.push_back(std::uint32_t(number));
    m_place.push_back(std::uint32_t(m_order.size() - 1));
    swapPlaces(m_order.size() - 1, m_looked);
    ++m_looked;
    return number;
}

void WatchedChannels::setFound(int number, const Found &found)
{
    const std::size_t place = m_place[std::size_t(number)];
    if (place < m_found || place >= m_looked)
        return; // found already
    discover(place, found);
}

void WatchedChannels::know(int number, double value)
{
    if (number < 0)
        return;
    Channel &channel = m_channels[std::size_t(number)];
    channel.known = bitsOf(value);
    channel.knows = true;
}

void WatchedChannels::knowText(int number, const char *bytes, qsizetype length)
{
    if (number < 0)
        return;
    Channel &channel = m_channels[std::size_t(number)];
    channel.known = hashOf(bytes, length);
    channel.knows = true;
}

std::uint64_t WatchedChannels::hashOf(const char *bytes, qsizetype length)
{
    // A text differs from the known one when its hash does: two texts of one channel that
    // meet in 64 bits by chance are not to be expected in a run.
    return qHash(QByteArrayView(bytes, length));
}

std::size_t WatchedChannels::spend(std::uint64_t &credit, std::uint32_t samples, std::uint32_t per,
                                   std::size_t most)
{
    credit = std::min<std::uint64_t>(credit + samples, std::uint64_t(per) * most);
    const std::size_t steps = std::size_t(credit / per);
    credit -= std::uint64_t(steps) * per;
    return steps;
}

void WatchedChannels::discover(std::size_t place, const Found &found)
{
    Channel &channel = m_channels[m_order[place]];
    channel.found = found;
    if (found.kind == Kind::Other) {
        swapPlaces(place, --m_looked);
        return;
    }
    swapPlaces(place, m_found++);
    if (channel.knows)
        return; // the panel wrote it first
    if (found.kind == Kind::Number && found.written)
        return; // shown at its first comparison, whatever it holds
    channel.known = found.kind == Kind::Number ? bitsOf(0.0) : hashOf(nullptr, 0);
    channel.knows = true;
}

void WatchedChannels::swapPlaces(std::size_t a, std::size_t b)
{
    if (a == b)
        return;
    std::swap(m_order[a], m_order[b]);
    m_place[m_order[a]] = std::uint32_t(a);
    m_place[m_order[b]] = std::uint32_t(b);
}
