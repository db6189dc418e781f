#pragma once

// Shared set-up of the main-window tests: settings in a temporary folder, message boxes and
// file dialogs answered by a handler that records them, the debug log captured.

#include "app/launcher.h"
#include "app/mainactions.h"
#include "app/outsideprograms.h"
#include "app/recoverystore.h"
#include "app/tonelith.h"
#include "base/userprompt.h"
#include "engine/options.h"
#include "language/risset.h"
#include "tests/testing.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class WindowFixture
{
public:
    /// Once per test program.
    void setUp()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
        // The windows' recovery copies stay out of the user's data too.
        RecoveryStore::setDefaultRoot(m_config.filePath(QStringLiteral("recovery")));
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
    /// A window of its own, for a test of what a start does.
    Tonelith *makeWindow(const QStringList &files = {})
    {
        if (isShared()) {
            // It writes its settings as it closes: the store is put back as the test left it.
            QSettings store(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
            QHash<QString, QVariant> kept;
            for (const QString &key : store.allKeys())
                kept.insert(key, store.value(key));
            destroyWindow();
            store.clear();
            for (auto it = kept.cbegin(); it != kept.cend(); ++it)
                store.setValue(it.key(), it.value());
        }
        window = new Tonelith(files);
        window->options()->rtAudioModule = QStringLiteral("null");
        return window;
    }
    /// The program's one window for tests of a slot, a dialog or a menu that need no start of
    /// their own: built at the first call, later handed back as a fresh start leaves it (call
    /// after reset()): runs stopped, one new untitled document, the options as built, the real
    /// launcher, no run scripts, "Run" unchecked, the last folders and recent files as built.
    /// destroyWindow() ends it.
    Tonelith *sharedWindow()
    {
        if (window && !m_builtOptions)
            destroyWindow(); // a window of makeWindow(), started for one test
        if (!window) {
            makeWindow();
            m_builtOptions = std::make_unique<Options>(*window->options());
            m_builtDarkMode = window->isDarkMode();
            m_builtFolders = {window->lastUsedDirectory(), window->lastFileDirectory()};
            m_builtRecentFiles = window->recentFileNames();
            return window;
        }
        window->stopAll();
        while (!window->documents().isEmpty())
            window->deleteTab(0);
        *window->options() = *m_builtOptions;
        window->setDarkMode(m_builtDarkMode);
        window->setLastUsedDirectory(m_builtFolders.value(0));
        window->setLastFileDirectory(m_builtFolders.value(1));
        window->setRecentFileNames(m_builtRecentFiles);
        window->newFile();
        window->outsidePrograms()->setLauncher(std::make_unique<Launcher>());
        window->outsidePrograms()->removeTempScriptFiles();
        window->setCurrentAudioFile(QString());
        if (window->mainActions()->runAct->isChecked())
            window->mainActions()->runAct->setChecked(false);
        window->setWindowModified(false);
        clearLog();
        return window;
    }
    /// True when the window is the shared one.
    bool isShared() const { return window && m_builtOptions; }
    /// Waits for the window's question to the plugin manager (asked in the background) to be
    /// answered; false when it is not within 30 s.
    [[nodiscard]] bool waitForRisset()
    {
        return window && QTest::qWaitFor([this] { return window->risset()->probed; }, 30000);
    }
    void destroyWindow()
    {
        if (!window)
            return;
        window->stopAll();
        window->close();
        delete window;
        window = nullptr;
        m_builtOptions.reset();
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
        return ::writeFile(path, bytes) ? path : QString();
    }
    /// The debug log captured since the last clearLog(), one message an entry.
    QStringList logLines() const
    {
        const QMutexLocker locker(&s_logMutex);
        return log;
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
    std::unique_ptr<Options> m_builtOptions; // the shared window's options as built
    bool m_builtDarkMode = false;
    QStringList m_builtFolders; // lastUsedDir, lastFileDir as the window was built
    QStringList m_builtRecentFiles;
};
