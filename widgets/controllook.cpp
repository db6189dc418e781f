#include "controllook.h"

#include <QFont>
#include <QWidget>

namespace controllook {

namespace {

bool sheetFree = true;

// A family a sheet names with no escapes and no second family: letters, digits, blanks
// between words, and the marks font names use.
bool plainFamily(const QString &family)
{
    if (family.isEmpty() || family.front().isSpace() || family.back().isSpace())
        return false;
    for (const QChar c : family) {
        if (!c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QLatin1Char('-')
            && c != QLatin1Char('_') && c != QLatin1Char('.'))
            return false;
    }
    return !family.contains(QLatin1String("  "));
}

} // namespace

void setSheetFreeLooks(bool on)
{
    sheetFree = on;
}

bool sheetFreeLooks()
{
    return sheetFree;
}

bool pixelFont(const QWidget *control, const QString &family, const QString &pixels, QFont *font)
{
    if (!plainFamily(family))
        return false;
    bool whole = false;
    const int size = pixels.toInt(&whole);
    if (!whole || size <= 0 || size >= (1 << 24))
        return false;
    QFont result = control->font();
    result.setFamilies({family});
    result.setPixelSize(size);
    *font = result;
    return true;
}

} // namespace controllook
