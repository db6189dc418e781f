#pragma once

#include <QVariant>

#include <cmath>
#include <limits>

/// The one way a number from the engine, MIDI, a preset or a file becomes an int in the panel
/// and its widgets: NaN gives 0, values beyond the int range give the nearest bound, anything
/// else is truncated towards zero. A plain cast of such doubles is undefined behaviour.
/// Any thread; no allocation.
inline int clampedInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

/// A property or setting as an int: numbers (and numeric texts) through clampedInt(double);
/// anything that is not a number gives 0. Not for the performance thread (a text converts).
inline int clampedInt(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? clampedInt(number) : 0;
}

/// The largest widget coordinate or size a file, a channel or a preset can set: a place plus
/// a size is still an int, and Qt places no widget further (2^24).
constexpr int MaxWidgetCoordinate = 1 << 24;

/// A widget coordinate or size: clampedInt, then within -MaxWidgetCoordinate and
/// MaxWidgetCoordinate. Any thread; no allocation.
inline int clampedCoordinate(double value)
{
    const int number = clampedInt(value);
    return number < -MaxWidgetCoordinate  ? -MaxWidgetCoordinate
           : number > MaxWidgetCoordinate ? MaxWidgetCoordinate
                                          : number;
}

/// A property as a widget coordinate or size (see clampedInt(const QVariant &)).
inline int clampedCoordinate(const QVariant &value)
{
    return clampedCoordinate(double(clampedInt(value)));
}
