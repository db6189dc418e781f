#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

/// One widget's stored values in a preset. mode is a bit set: 1 value, 2 value2, 4 the text.
struct PresetEntry
{
    QString id; // the widget's uuid
    int mode = 0;
    float value = 0.0f;
    float value2 = 0.0f;
    QString stringValue;
};

/// A named, numbered snapshot of a panel's widget values: at most one entry per widget id,
/// in the order the ids were first added. Numbers are kept in single precision. A plain
/// value; the panel touches its presets on the GUI thread only.
class WidgetPreset
{
public:
    QString getName() const { return m_name; }
    void setName(const QString &name);
    int getNumber() const { return m_number; }
    void setNumber(int number) { m_number = number; }

    /// Finds or appends the entry of id, sets bit 1 and stores value (narrowed to float).
    void addValue(const QString &id, double value);
    /// The same for bit 2 and value2.
    void addValue2(const QString &id, double value);
    /// The same for bit 4 and the text.
    void addStringValue(const QString &id, const QString &value);

    /// Index of the entry of id, or -1.
    int idIndex(const QString &id) const;
    /// The entries' ids in entry order.
    QStringList getWidgetIds() const;
    int getMode(int index) const;
    double getValue(int index) const;
    double getValue2(int index) const;
    QString getStringValue(int index) const;
    const QList<PresetEntry> &entries() const { return m_entries; }
    /// Removes every entry; name and number stay.
    void clear()
    {
        m_entries.clear();
        m_indexOfId.clear();
    }

    /// The preset element: "<preset name=... number=... >", a value line per stored field,
    /// "</preset>", each line ending in a line feed.
    QString getXmlText() const;

private:
    PresetEntry &entryFor(const QString &id);

    QString m_name;
    int m_number = 0;
    QList<PresetEntry> m_entries;
    QHash<QString, int> m_indexOfId; // where each id's entry stands: a panel may hold thousands
};
