#pragma once

// Values for the settings rows that tests set and expect back.

#include "engine/settingrows.h"

#include <QColor>
#include <QVariant>

/// A value of the row's type that differs from its default and lies inside its range.
inline QVariant offDefault(const SettingRow &row)
{
    const QVariant value = row.defaultValue;
    if (row.isNumber()) {
        const double base = value.toDouble();
        const double step =
            value.typeId() == QMetaType::Float || value.typeId() == QMetaType::Double ? 0.25 : 7;
        for (const double candidate : {base + step, base - step, row.minimum, row.maximum}) {
            if (candidate != base && candidate >= row.minimum && candidate <= row.maximum) {
                QVariant result(candidate);
                result.convert(value.metaType());
                return result;
            }
        }
        return {};
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::QColor:
        return QColor(QStringLiteral("#123456"));
    default:
        return value.toString() + QStringLiteral("-changed");
    }
}
