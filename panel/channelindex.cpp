/*
 * Turns the widgets' names into a lookup from name to targets that readers can search without
 * locking or changing anything. Building first gathers separate target lists for each distinct
 * name, then extends the engine lists that a uuid closed, and finally lays all lists end to end in
 * one target vector and hashes the entries into an open-addressed table. Lookups hash the bytes
 * the same way and probe that table. The steps must keep this order, because the ranges stored in
 * the entries and the table positions are computed from finished lists and entries.
 */
#include "channelindex.h"

#include <QHash>

#include <atomic>
#include <cstring>

namespace {

// Per entry while building: its targets in panel order, before they are laid out in one list.
struct Lists
{
    std::vector<ChannelIndex::Target> values;
    std::vector<ChannelIndex::Target> engineValues;
    std::vector<ChannelIndex::Target> engineTexts;
    std::vector<ChannelIndex::Target> channelWidgets;
    // Once set, later widgets in panel order add nothing more to that engine list; only the
    // closing pass in build still extends it.
    bool engineValuesClosed = false;
    bool engineTextsClosed = false;
};

// Records where the list lands as a half-open pair of indexes: three targets appended to five give
// {5, 8}, and an empty list gives two equal bounds. Indexes stay right when the vector reallocates
// as it grows, where pointers would not.
void append(std::vector<ChannelIndex::Target> &targets,
            const std::vector<ChannelIndex::Target> &list, int (&bounds)[2])
{
    bounds[0] = int(targets.size());
    targets.insert(targets.end(), list.begin(), list.end());
    bounds[1] = int(targets.size());
}

} // namespace

std::uint32_t ChannelIndex::hashOf(const char *bytes, qsizetype length)
{
    // FNV-1a: channel names are short, and this runs on the performance thread.
    std::uint32_t hash = 2166136261u;
    for (qsizetype i = 0; i < length; ++i) {
        // The cast keeps bytes above 127, common in UTF-8, from being sign-extended into the upper
        // bits of the hash.
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 16777619u;
    }
    return hash;
}

ChannelIndex *ChannelIndex::build(const QList<WidgetNames> &widgets,
                                  const std::function<int(const QString &)> &slotFor)
{
    using Field = ChannelIndex::Field;
    static std::atomic<std::uint64_t> builds{0};
    auto *index = new ChannelIndex;
    // The increment comes first, so built indexes count from 1 and 0 stays reserved for a
    // default-constructed one.
    index->m_generation = ++builds;
    QHash<QString, int> numbers;
    std::vector<Lists> lists;
    // Returns the number of the name's entry, creating it on first sight. Entries and lists grow
    // together, so one number serves both vectors, and slotFor is asked once per distinct name.
    const auto entryOf = [&](const QString &name) {
        auto found = numbers.constFind(name);
        if (found != numbers.constEnd())
            return found.value();
        const int number = int(index->m_entries.size());
        numbers.insert(name, number);
        Entry entry;
        entry.name = name;
        entry.key = name.toUtf8();
        entry.hash = hashOf(entry.key.constData(), entry.key.size());
        entry.hasSlash = name.contains(QLatin1Char('/'));
        entry.recallsPreset =
            name == QLatin1String("_SetPreset") || name == QLatin1String("_SetPresetIndex");
        entry.pendingSlot = slotFor(name);
        index->m_entries.push_back(std::move(entry));
        lists.emplace_back();
        return number;
    };

    // The entries whose engine lists a widget's uuid closed, with that widget and its channel.
    struct Closing
    {
        int entry;
        VornWidget *widget;
        QString channel;
        bool values;
        bool texts;
    };
    std::vector<Closing> closings;
    for (const WidgetNames &names : widgets) {
        VornWidget *widget = names.widget;
        // Each distinct name is handled once per widget, with all its roles together. For channel
        // "a", second channel "a" and uuid "u", the loop visits "a" and "u"; visiting "a" twice
        // would list the widget's targets twice.
        const QString *distinct[3] = {&names.channel, nullptr, nullptr};
        int count = 1;
        if (names.channel2 != names.channel)
            distinct[count++] = &names.channel2;
        if (names.uuid != names.channel && names.uuid != names.channel2)
            distinct[count++] = &names.uuid;
        for (int i = 0; i < count; ++i) {
            const QString &name = *distinct[i];
            if (name.isEmpty())
                continue;
            const int number = entryOf(name);
            // Taken only after entryOf, which may reallocate both vectors; the references hold
            // only until its next call.
            Entry &entry = index->m_entries[std::size_t(number)];
            Lists &list = lists[std::size_t(number)];
            const bool channel = names.channel == name;
            const bool channel2 = names.channel2 == name;
            const bool uuid = names.uuid == name;
            if (!entry.reader) {
                entry.reader = widget;
                // Value2 is read only when the name is the second channel and not also the
                // channel; a match by uuid alone reads Value.
                entry.readerField = channel || !channel2 ? Field::Value : Field::Value2;
            }
            if (!entry.textReader && (channel || uuid))
                entry.textReader = widget;
            if (channel)
                list.values.push_back({widget, Field::Value});
            if (channel2)
                list.values.push_back({widget, Field::Value2});
            bool closesValues = false;
            bool closesTexts = false;
            if (!list.engineValuesClosed) {
                // A uuid match adds a single Value target, even if the name is also this widget's
                // channel or second channel.
                if (uuid) {
                    list.engineValues.push_back({widget, Field::Value});
                    list.engineValuesClosed = true;
                    entry.byUuid = true;
                    closesValues = true;
                } else {
                    if (channel)
                        list.engineValues.push_back({widget, Field::Value});
                    if (channel2)
                        list.engineValues.push_back({widget, Field::Value2});
                }
            }
            if (!list.engineTextsClosed) {
                if (channel)
                    list.engineTexts.push_back({widget, Field::Text});
                if (uuid) {
                    list.engineTexts.push_back({widget, Field::Text});
                    list.engineTextsClosed = true;
                    closesTexts = true;
                }
            }
            if (channel)
                list.channelWidgets.push_back({widget, Field::Value});
            // Only noted for now, since widgets further down the panel may share the channel and
            // are not listed yet.
            if ((closesValues || closesTexts) && !names.channel.isEmpty() && !channel)
                closings.push_back({number, widget, names.channel, closesValues, closesTexts});
        }
    }
    // A value the engine writes to a widget's uuid is its channel's: the other widgets of that
    // channel show it too (as they show one written to the channel's name), so the panel never
    // shows two values for one channel.
    for (const Closing &closing : closings) {
        // Reads only the values and channelWidgets lists, which this pass never extends, so the
        // order of closings does not matter. Example: W1 has uuid "u1" and channel "vol", W2 has
        // channel "vol". The engine values of "u1" start as W1 and become W1, W2; W1 is skipped
        // among the mates so it is not set twice.
        const auto mates = numbers.constFind(closing.channel);
        if (mates == numbers.constEnd())
            continue;
        const Lists &channelLists = lists[std::size_t(mates.value())];
        Lists &list = lists[std::size_t(closing.entry)];
        if (closing.values) {
            for (const Target &target : channelLists.values) {
                if (target.widget != closing.widget)
                    list.engineValues.push_back(target);
            }
        }
        if (closing.texts) {
            for (const Target &target : channelLists.channelWidgets) {
                if (target.widget != closing.widget)
                    list.engineTexts.push_back({target.widget, Field::Text});
            }
        }
    }

    for (std::size_t i = 0; i < index->m_entries.size(); ++i) {
        Entry &entry = index->m_entries[i];
        const Lists &list = lists[i];
        append(index->m_targets, list.values, entry.values);
        append(index->m_targets, list.engineValues, entry.engineValues);
        append(index->m_targets, list.engineTexts, entry.engineTexts);
        append(index->m_targets, list.channelWidgets, entry.channelWidgets);
    }

    // A power of two lets the mask replace a modulo, and at least twice the entry count keeps half
    // the slots empty, so every probe ends. 20 entries need 40 slots, so the size goes 16, 32, 64
    // and the mask is 63.
    std::uint32_t tableSize = 16;
    while (tableSize < index->m_entries.size() * 2)
        tableSize *= 2;
    index->m_table.assign(tableSize, -1);
    index->m_mask = tableSize - 1;
    for (std::size_t i = 0; i < index->m_entries.size(); ++i) {
        std::uint32_t position = index->m_entries[i].hash & index->m_mask;
        // Linear probing: a taken slot passes the entry on to the next, wrapping at the end. find
        // must walk the same way.
        while (index->m_table[position] >= 0)
            position = (position + 1) & index->m_mask;
        index->m_table[position] = std::int32_t(i);
    }
    return index;
}

const ChannelIndex::Entry *ChannelIndex::find(const char *name, qsizetype length) const
{
    // A default-constructed index has no table, so even its first slot must not be read.
    if (m_table.empty() || !name)
        return nullptr;
    const std::uint32_t hash = hashOf(name, length);
    for (std::uint32_t position = hash & m_mask;; position = (position + 1) & m_mask) {
        const std::int32_t number = m_table[position];
        // An empty slot proves the name absent, as entries are never removed and insertion would
        // have used this slot.
        if (number < 0)
            return nullptr;
        const Entry &entry = m_entries[std::size_t(number)];
        // Different names can share a hash, so the bytes decide; comparing hash and length first
        // spares most memcmp calls and keeps it within the key.
        if (entry.hash == hash && entry.key.size() == length
            && std::memcmp(entry.key.constData(), name, std::size_t(length)) == 0)
            return &entry;
    }
}

const ChannelIndex::Entry *ChannelIndex::find(const char *name) const
{
    return name ? find(name, qsizetype(std::strlen(name))) : nullptr;
}

const ChannelIndex::Entry *ChannelIndex::find(const QString &name) const
{
    const QByteArray key = name.toUtf8();
    // The result points into the index, not into the temporary key, so it outlives this call.
    return find(key.constData(), key.size());
}
