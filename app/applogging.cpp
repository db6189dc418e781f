#include "app/applogging.h"

#include "base/logging.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

TONELITH_LOGGING_CATEGORY(lcApp, "tonelith.app")

namespace {

QMutex s_mutex;
QFile *s_logFile = nullptr;            // guarded by s_mutex
QSet<QByteArray> s_terminalCategories; // tonelith categories the rules let through; s_mutex
QtMessageHandler s_previousHandler = nullptr;
QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
bool s_installed = false;

bool isOurs(const char *category)
{
    return category && qstrncmp(category, "tonelith.", 9) == 0;
}

// Qt's filter (the logging rules) decides what reaches the terminal; with a log file set,
// every category of ours writes its debug lines too, but those of the real-time threads.
void filterCategory(QLoggingCategory *category)
{
    if (s_previousFilter)
        s_previousFilter(category);
    const QByteArray name(category->categoryName());
    if (!isOurs(name.constData()))
        return;
    QMutexLocker locker(&s_mutex);
    if (category->isDebugEnabled())
        s_terminalCategories.insert(name);
    else
        s_terminalCategories.remove(name);
    if (s_logFile && !name.endsWith(".realtime"))
        category->setEnabled(QtDebugMsg, true);
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && isOurs(context.category)) {
        QMutexLocker locker(&s_mutex);
        if (s_logFile && s_logFile->isOpen())
            s_logFile->write(qFormatLogMessage(type, context, message).toUtf8() + '\n');
        if (!s_terminalCategories.contains(QByteArray(context.category)))
            return;
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

} // namespace

namespace AppLogging {

void install()
{
    if (s_installed)
        return;
    s_installed = true;
    s_previousHandler = qInstallMessageHandler(&handleMessage);
    s_previousFilter = QLoggingCategory::installFilter(&filterCategory);
}

void setLogFile(QFile *file)
{
    {
        QMutexLocker locker(&s_mutex);
        s_logFile = file;
    }
    // Every category is filtered again: with a file, debug lines are made for it.
    if (s_installed)
        QLoggingCategory::installFilter(&filterCategory);
}

void writeToLogFile(QFile *file, const QByteArray &bytes)
{
    QMutexLocker locker(&s_mutex);
    if (file->isOpen())
        file->write(bytes);
}

} // namespace AppLogging
