#pragma once

// Helpers every test may use. TONELITH_FIXTURES, the path of tests/fixtures, is defined for
// each test by tonelith_add_test.

#include <QFile>
#include <QString>

/// A file of tests/fixtures (name may hold subfolders: "csd/x.csd").
inline QString fixture(const QString &name)
{
    return QStringLiteral(TONELITH_FIXTURES "/") + name;
}

/// The text (UTF-8) of a file of tests/fixtures, or empty when it cannot be read.
inline QString fixtureText(const QString &name)
{
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
