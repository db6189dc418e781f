#pragma once

// Shared set-up of the main-window tests: settings in a temporary folder, message boxes and
// file dialogs answered by a handler that records them, the debug log captured.

#include "app/tonelith.h"
#include "base/userprompt.h"
#include "engine/csoundcompat.h"
#include "engine/options.h"

#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

class WindowFixture
{
public:
    /// Once per test program.
    void setUp()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
        s_log = &log;
        qInstallMessageHandler(&WindowFixture::capture);
        UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
            prompts.append(request);
            if (!answers.isEmpty())
                return answers.takeFirst();
            if (request.kind >= PromptRequest::OpenFile)
                return request.kind == PromptRequest::OpenFiles ? QVariant(QStringList())
                                                                : QVariant(QString());
            return static_cast<int>(request.buttons & QMessageBox::No ? QMessageBox::No
                                                                      : QMessageBox::Ok);
        });
    }
    void tearDown()
    {
        UserPrompt::setHandler({});
        qInstallMessageHandler(nullptr);
        s_log = nullptr;
    }
    /// Before each test: an empty store, no answers, no log.
    void reset()
    {
        QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).clear();
        prompts.clear();
        answers.clear();
        clearLog();
    }
    Tonelith *makeWindow(const QStringList &files = {})
    {
        window = new Tonelith(files);
        window->m_options->rtAudioModule = QStringLiteral("null");
        return window;
    }
    void destroyWindow()
    {
        if (!window)
            return;
        window->stopAll();
        window->close();
        delete window;
        window = nullptr;
    }
    void clearLog()
    {
        const QMutexLocker locker(&s_logMutex);
        log.clear();
    }
    /// Writes `bytes` to the file `name` in `files`; its path, empty when it cannot be written.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path
                                                                                    : QString();
    }
    /// Renders the orchestra and score of `csd` with Csound into the 16-bit WAV `output`.
    static bool renderWav(const QString &output, const char *csd)
    {
        CSOUND *csound = csoundCreate(nullptr);
        csoundSetMessageLevel(csound, 0);
        bool ok = true;
        for (const QString &option : {QStringLiteral("-o") + output, QStringLiteral("-W"),
                                      QStringLiteral("-s"), QStringLiteral("-d")})
            ok = ok && csoundSetOption(csound, option.toLocal8Bit().constData()) == 0;
        ok = ok && csoundCompileCsdText(csound, csd) == 0 && csoundStart(csound) == 0;
        while (ok && csoundPerformKsmps(csound) == 0) {
        }
        csoundCleanup(csound);
        csoundDestroy(csound);
        return ok;
    }
    bool logContains(const QString &text) const
    {
        const QMutexLocker locker(&s_logMutex);
        for (const QString &line : log) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

    Tonelith *window = nullptr;
    QList<PromptRequest> prompts;
    QList<QVariant> answers;
    QStringList log;
    QTemporaryDir files; // the tests' documents

private:
    static void capture(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        // Engine threads log too.
        {
            const QMutexLocker locker(&s_logMutex);
            if (s_log)
                s_log->append(message);
        }
        if (type != QtDebugMsg && type != QtInfoMsg)
            fprintf(stderr, "%s\n", qPrintable(message));
    }
    static inline QStringList *s_log = nullptr;
    static inline QMutex s_logMutex;
    QTemporaryDir m_config;
};
