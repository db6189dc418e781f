#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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

/// Starts `program` with `arguments` byte for byte, as a shell passes a file name that is no
/// UTF-8 (QProcess passes what QFile::encodeName() makes of each, which has lost such bytes):
/// through /bin/sh, each argument written as octal escapes for its printf (the whole command
/// one argument of the shell's: within the system's 128 KB for one argument).
inline void startWithBytes(QProcess *process, const QString &program,
                           const QList<QByteArray> &arguments)
{
    QString command = QStringLiteral("exec \"$0\"");
    for (const QByteArray &argument : arguments) {
        QString octal;
        for (const char c : argument)
            octal += QStringLiteral("\\%1").arg(uint(static_cast<unsigned char>(c)), 3, 8,
                                                QLatin1Char('0'));
        command += QStringLiteral(" \"$(printf '%1')\"").arg(octal);
    }
    process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command, program});
}
