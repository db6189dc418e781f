#pragma once

// A launcher for the main-window tests: it records program starts and desktop hand-overs
// instead of making them.

#include "app/launcher.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

class RecordingLauncher : public Launcher
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString directory;
    };
    int startProcess(const QString &program, const QStringList &arguments, const QString &directory,
                     QString *error) override
    {
        starts.append({program, arguments, directory});
        if (result != 0 && error)
            *error = failure;
        return result;
    }
    bool openUrl(const QUrl &url) override
    {
        urls.append(url);
        return opens;
    }
    QList<Start> starts;
    QList<QUrl> urls;
    int result = 0;                                                // what startProcess answers
    QString failure = QStringLiteral("execvp: Permission denied"); // why a start failed
    bool opens = true; // what openUrl answers: false as a desktop without a file manager
};
