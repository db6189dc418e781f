#pragma once

// This test program started again as a child process, for what only a process of its own
// shows: a lock that goes with the process, a death by a signal.

#include "tests/testing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QProcess>
#include <QString>

/// Starts this program as `child`, `variables` added to its environment (one of them tells
/// its main() to run the child's part), and reads its standard output into *seen until it
/// holds `line`. False when the child ended or the wait limit passed first.
inline bool startChild(QProcess &child, const QHash<QString, QString> &variables,
                       const QByteArray &line, QByteArray *seen)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted(waitLimitMs))
        return false;
    const QDeadlineTimer deadline(waitLimitMs);
    while (!seen->contains(line) && child.state() == QProcess::Running && !deadline.hasExpired()) {
        child.waitForReadyRead(100);
        *seen += child.readAllStandardOutput();
    }
    return seen->contains(line);
}
