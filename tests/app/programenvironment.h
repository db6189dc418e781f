#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment of the program a test starts as a user would from a terminal without a
// display: a home, settings and runtime folder of its own (`home`), a server name of its own
// (`instance`: no other instance takes its files over), none of the test's logging rules, and
// the web engine without its sandbox (it refuses to run as root with it).
inline QProcessEnvironment programEnvironment(const QString &home, const QString &instance)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       QStringLiteral("--no-sandbox"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("TONELITH_INSTANCE_NAME"), instance);
    return environment;
}
