#include "app/applogging.h"

#include "app/logwriter.h"
#include "base/boundedlines.h"
#include "base/logging.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>

#include <cstdarg>
#include <cstdio>

#ifdef Q_OS_LINUX
#include <alsa/asoundlib.h>
#endif

TONELITH_LOGGING_CATEGORY(lcApp, "tonelith.app")
// ALSA's own error lines (a missing card alone makes dozens at every start of an audio
// device): a category of their own, so that one rule shows them without all of the app's.
TONELITH_LOGGING_CATEGORY(lcAlsa, "tonelith.app.alsa")
// What the Qt Quick documents of the tool windows write with console.log and the like (the
// freehand table's every value at each insert): a category of their own, so that one rule
// shows them without all of the app's.
TONELITH_LOGGING_CATEGORY(lcQml, "tonelith.app.qml")

namespace {

QMutex s_mutex;
LogWriter *s_logFile = nullptr;        // guarded by s_mutex
QSet<QByteArray> s_terminalCategories; // tonelith categories the rules let through; s_mutex
QtMessageHandler s_previousHandler = nullptr;
QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
bool s_installed = false;

bool isOurs(const char *category)
{
    return category && qstrncmp(category, "tonelith.", 9) == 0;
}

// A copy of text that a console shows (base/logging.h): the log file takes that text from the
// console itself, as whole lines, so a second copy never goes there.
bool isConsoleCopy(const QByteArray &category)
{
    return category.endsWith(".console");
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
    if (s_logFile && !name.endsWith(".realtime") && !isConsoleCopy(name))
        category->setEnabled(QtDebugMsg, true);
}

// Under s_mutex. After the first write that failed, the warning to give, once; else empty.
QString writeLocked(LogWriter *file, const QByteArray &bytes)
{
    if (!file || !file->isOpen())
        return QString();
    file->write(bytes);
    QString reason;
    if (!file->takeFirstFailure(&reason))
        return QString();
    return QStringLiteral("The log file %1 cannot be written (%2): its lines are dropped.")
        .arg(file->fileName(), reason);
}

// A warning for the terminal, never the file. Handed to the handler before ours directly: a
// message made inside our handler would not reach it.
void warnOnTerminal(const QString &text)
{
    static const QMessageLogContext context(__FILE__, __LINE__, Q_FUNC_INFO, "default");
    if (!text.isEmpty() && s_previousHandler)
        s_previousHandler(QtWarningMsg, context, text);
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The QML engine writes a document's console messages to Qt's "qml" category, which
    // shows them all: they go on as lines of our category, with the document's file and line.
    if (context.category && qstrcmp(context.category, "qml") == 0) {
        if (!lcQml().isEnabled(type))
            return;
        const QMessageLogContext ours(context.file, context.line, context.function,
                                      lcQml().categoryName());
        handleMessage(type, ours, message);
        return;
    }
    if (type == QtDebugMsg && isOurs(context.category)) {
        // Only our debug lines go to the file; the pattern gives them their file, line and
        // function in every build (see install()). A message that ends its line itself (a
        // Csound message logged as it came) gets no second line end.
        QByteArray line = qFormatLogMessage(type, context, message).toUtf8();
        if (line.endsWith('\n'))
            line.chop(1);
        line = BoundedLines::boundedLine(line);
        const QByteArray category(context.category);
        QString failure;
        bool toTerminal = false;
        {
            QMutexLocker locker(&s_mutex);
            if (!isConsoleCopy(category))
                failure = writeLocked(s_logFile, line + '\n');
            toTerminal = s_terminalCategories.contains(category);
        }
        warnOnTerminal(failure);
        if (!toTerminal)
            return;
        const QByteArray bytes = message.toUtf8();
        if (bytes.size() > BoundedLines::maxLineBytes) {
            if (s_previousHandler)
                s_previousHandler(type, context,
                                  QString::fromUtf8(BoundedLines::boundedLine(bytes)));
            return;
        }
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

#ifdef Q_OS_LINUX
// ALSA's error handler: ALSA would print each line to standard error itself. Any thread
// (ALSA reports from where it is called, the audio device's threads included): nothing is
// formatted unless the line is wanted.
void onAlsaError(const char *file, int line, const char *function, int error, const char *format,
                 ...)
{
    if (!lcAlsa().isDebugEnabled())
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    QString where = QStringLiteral("ALSA lib %1:%2:(%3)")
                        .arg(QString::fromUtf8(file ? file : ""))
                        .arg(line)
                        .arg(QString::fromUtf8(function ? function : ""));
    QString said = QString::fromLocal8Bit(text);
    if (error != 0)
        said += QStringLiteral(": ") + QString::fromLocal8Bit(snd_strerror(error));
    qCDebug(lcAlsa).noquote() << where << said;
}
#endif

} // namespace

namespace AppLogging {

void install()
{
    if (s_installed)
        return;
    s_installed = true;
    // A debug line carries its level, file, line and function everywhere (it is made only
    // when the rules or a log file ask for it). Other lines do in a debug build; in a release
    // build a user who starts the program from a terminal reads its name and the message.
#ifdef QT_NO_DEBUG
    qSetMessagePattern(QStringLiteral("%{if-debug}[D][%{file}:%{line} %{function}] %{endif}"
                                      "%{if-info}tonelith: %{endif}%{if-warning}tonelith: %{endif}"
                                      "%{if-critical}tonelith: %{endif}%{if-fatal}tonelith: "
                                      "%{endif}%{message}"));
#else
    qSetMessagePattern(QStringLiteral(
        "[%{if-debug}D%{endif}%{if-info}I%{endif}%{if-warning}W%{endif}%{if-critical}C%{endif}"
        "%{if-fatal}F%{endif}][%{file}:%{line} %{function}] %{message}"));
#endif
    // The web engine's start report (its graphics and Chromium flags, some 25 lines) is
    // information for its own developers; QT_LOGGING_RULES still turns it on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    s_previousHandler = qInstallMessageHandler(&handleMessage);
    s_previousFilter = QLoggingCategory::installFilter(&filterCategory);
#ifdef Q_OS_LINUX
    snd_lib_error_set_handler(&onAlsaError);
#endif
}

void setLogFile(LogWriter *file)
{
    {
        QMutexLocker locker(&s_mutex);
        s_logFile = file;
    }
    // Every category is filtered again: with a file, debug lines are made for it.
    if (s_installed)
        QLoggingCategory::installFilter(&filterCategory);
}

void writeToLogFile(LogWriter *file, const QByteArray &bytes)
{
    QString failure;
    {
        QMutexLocker locker(&s_mutex);
        failure = writeLocked(file, bytes);
    }
    warnOnTerminal(failure);
}

} // namespace AppLogging
