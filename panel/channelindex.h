#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class VornWidget;

/// Where every channel name of a panel leads: for each name that a widget bears as its
/// channel, second channel or uuid, the widgets it reaches and how. Built on the GUI thread
/// from the widget list; immutable once built, so any thread may read it while the panel
/// keeps it published (PanelChannels::Read). Names are keyed by their UTF-8 bytes, as
/// Csound hands them to the channel callbacks.
class ChannelIndex
{
public:
    enum class Field : std::uint8_t { Value, Value2, Text };
    struct Target
    {
        VornWidget *widget;
        Field field;
    };
    struct Range
    {
        const Target *first;
        const Target *last;
        const Target *begin() const { return first; }
        const Target *end() const { return last; }
        bool isEmpty() const { return first == last; }
    };
    struct Entry
    {
        QByteArray key; // the name in UTF-8
        QString name;
        std::uint32_t hash = 0;
        int pendingSlot = -1;       // the name's slot in the panel's pending numbers, or -1
        bool hasSlash = false;      // "channel/property": the callers' slow paths handle it
        bool byUuid = false;        // the engine's numeric write stops at a widget with this uuid
        bool recallsPreset = false; // "_SetPreset" or "_SetPresetIndex"
        // The first widget whose channel, second channel or uuid is the name (in that order
        // for each widget): what getValueForChannel reads.
        VornWidget *reader = nullptr;
        Field readerField = Field::Value;
        // The first widget whose channel or uuid is the name: getStringForChannel.
        VornWidget *textReader = nullptr;
        // Index ranges into the target list, see the accessors below.
        int values[2] = {0, 0};
        int engineValues[2] = {0, 0};
        int engineTexts[2] = {0, 0};
        int channelWidgets[2] = {0, 0};
    };
    /// The names one widget bears, read on the GUI thread when the index is built.
    struct WidgetNames
    {
        VornWidget *widget = nullptr;
        QString channel;
        QString channel2;
        QString uuid;
    };

    ChannelIndex() = default;
    /// GUI thread: the index of widgets (in panel order). slotFor gives a name its pending
    /// slot (-1 for none).
    static ChannelIndex *build(const QList<WidgetNames> &widgets,
                               const std::function<int(const QString &)> &slotFor);

    /// Any thread, allocates nothing: the entry of a name (UTF-8, zero-terminated), or null.
    const Entry *find(const char *name) const;
    const Entry *find(const char *name, qsizetype length) const;
    /// Any thread: the entry of a name given as text (encodes it, so it allocates).
    const Entry *find(const QString &name) const;
    int size() const { return int(m_entries.size()); }
    /// Unique among all indexes built in the process (0 for an empty default index): what
    /// the engine's name cache checks its lines against.
    std::uint64_t generation() const { return m_generation; }

    /// A widget value sent on the name: channel → Value, second channel → Value2, in panel
    /// order.
    Range values(const Entry &entry) const { return range(entry.values); }
    /// The engine's output value on the name: as values(), but a widget whose uuid is the
    /// name takes the value (Value) and ends the list, followed by the other widgets of that
    /// widget's channel (as values() of the channel gives them).
    Range engineValues(const Entry &entry) const { return range(entry.engineValues); }
    /// The engine's output text on the name: widgets on the channel and, last, the widget
    /// with that uuid (Text), followed by the other widgets on that widget's channel.
    Range engineTexts(const Entry &entry) const { return range(entry.engineTexts); }
    /// The widgets whose channel is the name (Value).
    Range channelWidgets(const Entry &entry) const { return range(entry.channelWidgets); }

    static std::uint32_t hashOf(const char *bytes, qsizetype length);

private:
    Range range(const int (&bounds)[2]) const
    {
        return {m_targets.data() + bounds[0], m_targets.data() + bounds[1]};
    }

    std::vector<Entry> m_entries;
    std::vector<Target> m_targets;
    std::vector<std::int32_t> m_table; // open addressing: entry index, -1 for empty
    std::uint32_t m_mask = 0;
    std::uint64_t m_generation = 0;
};
