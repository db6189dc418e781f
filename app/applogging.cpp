#include "app/applogging.h"

#include "app/logwriter.h"
#include "base/logging.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>

TONELITH_LOGGING_CATEGORY(lcApp, "tonelith.app")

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
    if (type == QtDebugMsg && isOurs(context.category)) {
        // Only our debug lines go to the file, with their file, line and function (see
        // install()).
        const QByteArray line =
            AppLogging::boundedLine(qFormatLogMessage(type, context, message).toUtf8());
        QString failure;
        bool toTerminal = false;
        {
            QMutexLocker locker(&s_mutex);
            failure = writeLocked(s_logFile, line + '\n');
            toTerminal = s_terminalCategories.contains(QByteArray(context.category));
        }
        warnOnTerminal(failure);
        if (!toTerminal)
            return;
        const QByteArray bytes = message.toUtf8();
        if (bytes.size() > AppLogging::maxLineBytes) {
            if (s_previousHandler)
                s_previousHandler(type, context, QString::fromUtf8(AppLogging::boundedLine(bytes)));
            return;
        }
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
    // Log lines carry their level, file, line and function (a debug line in the log file too).
    qSetMessagePattern(QStringLiteral(
        "[%{if-debug}D%{endif}%{if-info}I%{endif}%{if-warning}W%{endif}%{if-critical}C%{endif}"
        "%{if-fatal}F%{endif}][%{file}:%{line} %{function}] %{message}"));
    s_previousHandler = qInstallMessageHandler(&handleMessage);
    s_previousFilter = QLoggingCategory::installFilter(&filterCategory);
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

QByteArray boundedLine(const QByteArray &line)
{
    if (line.size() <= maxLineBytes)
        return line;
    const QByteArray note =
        " [... cut: the line has " + QByteArray::number(line.size()) + " bytes]";
    qsizetype end = maxLineBytes - note.size();
    // Back to the first byte of a character: continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<unsigned char>(line.at(end)) & 0xC0) == 0x80)
        --end;
    return line.left(end) + note;
}

} // namespace AppLogging
