#include "widgetpreset.h"

namespace {

// Stored numbers come back widened and written with exactly eight decimals.
QString numberText(float value)
{
    return QString::number(double(value), 'f', 8);
}

// Escapes &, <, > and ", and the control characters a reader would change (a line feed in an
// attribute reads as a blank, a carriage return anywhere as a line feed), so that every text
// reads back as it was stored. The other control characters have no place in XML at all:
// they are left out, as Qt's writer leaves them out of every other attribute we write.
QString escaped(const QString &text)
{
    QString result = text.toHtmlEscaped();
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        const char16_t c = result.at(i).unicode();
        if (c >= 0x20)
            continue;
        if (c == '\t' || c == '\n' || c == '\r')
            result.replace(i, 1, QStringLiteral("&#%1;").arg(int(c)));
        else
            result.remove(i, 1);
    }
    return result;
}

QString valueLine(const QString &id, int mode, const QString &text)
{
    return QStringLiteral("<value id=\"") + escaped(id) + QStringLiteral("\" mode=\"")
           + QString::number(mode) + QStringLiteral("\" >") + text + QStringLiteral("</value>\n");
}

} // namespace

void WidgetPreset::setName(const QString &name)
{
    // The old name may still be shared with a text the engine's side releases: swapped out
    // and released here, in inline code, its count is seen by the thread checker too.
    QString replaced = name;
    m_name.swap(replaced);
}

PresetEntry &WidgetPreset::entryFor(const QString &id)
{
    const int index = idIndex(id);
    if (index >= 0)
        return m_entries[index];
    PresetEntry entry;
    entry.id = id;
    m_indexOfId.insert(id, int(m_entries.size()));
    m_entries.append(entry);
    return m_entries.last();
}

void WidgetPreset::addValue(const QString &id, double value)
{
    PresetEntry &entry = entryFor(id);
    entry.mode |= 1;
    entry.value = float(value);
}

void WidgetPreset::addValue2(const QString &id, double value)
{
    PresetEntry &entry = entryFor(id);
    entry.mode |= 2;
    entry.value2 = float(value);
}

void WidgetPreset::addStringValue(const QString &id, const QString &value)
{
    PresetEntry &entry = entryFor(id);
    entry.mode |= 4;
    entry.stringValue = value;
}

int WidgetPreset::idIndex(const QString &id) const
{
    return m_indexOfId.value(id, -1);
}

QStringList WidgetPreset::getWidgetIds() const
{
    QStringList ids;
    for (const PresetEntry &entry : m_entries)
        ids.append(entry.id);
    return ids;
}

int WidgetPreset::getMode(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].mode : 0;
}

double WidgetPreset::getValue(int index) const
{
    return index >= 0 && index < m_entries.size() ? double(m_entries[index].value) : 0.0;
}

double WidgetPreset::getValue2(int index) const
{
    return index >= 0 && index < m_entries.size() ? double(m_entries[index].value2) : 0.0;
}

QString WidgetPreset::getStringValue(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].stringValue : QString();
}

QString WidgetPreset::getXmlText() const
{
    QString text = QStringLiteral("<preset name=\"") + escaped(m_name)
                   + QStringLiteral("\" number=\"") + QString::number(m_number)
                   + QStringLiteral("\" >\n");
    for (const PresetEntry &entry : m_entries) {
        if (entry.mode & 1)
            text += valueLine(entry.id, 1, numberText(entry.value));
        if (entry.mode & 2)
            text += valueLine(entry.id, 2, numberText(entry.value2));
        if (entry.mode & 4)
            text += valueLine(entry.id, 4, escaped(entry.stringValue));
    }
    return text + QStringLiteral("</preset>\n");
}
