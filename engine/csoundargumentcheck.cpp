#include "engine/csoundargumentcheck.h"

#include "engine/csoundcompat.h"

#include <QHash>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

struct Answer
{
    bool accepted = false;
    QString reason;
};

// The scratch instance's error messages, in the order printed.
struct ErrorText
{
    QByteArray text;
};

void collectErrors(CSOUND *csound, int attributes, const char *format, va_list arguments)
{
    if ((attributes & CSOUNDMSG_TYPE_MASK) != CSOUNDMSG_ERROR)
        return; // the usage text and the scratch instance's own progress
    auto *errors = static_cast<ErrorText *>(csoundGetHostData(csound));
    char buffer[512];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    if (errors && length > 0)
        errors->text.append(buffer, qMin(length, static_cast<int>(sizeof buffer) - 1));
}

// The error lines, without the version banner Csound prints as an error as well.
QString reasonFrom(const QByteArray &text)
{
    QStringList lines;
    for (const QString &line : QString::fromLocal8Bit(text).split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty() && !simple.startsWith(QLatin1String("--Csound version"))
            && !simple.startsWith(QLatin1String("[commit")))
            lines << simple;
    }
    return lines.join(QLatin1String("; "));
}

Answer ask(const QByteArray &flag)
{
    ErrorText errors;
    CSOUND *scratch = createCsound(&errors);
    csoundSetMessageCallback(scratch, &collectErrors);
    // "--daemon" lets the compile end without an orchestra once the flags are read; flag
    // goes last, so that a missing value is not taken from another argument.
    const char *argv[] = {"csound", "--daemon", flag.constData(), nullptr};
    const int result = csoundCompileArgs(scratch, 3, argv);
    Answer answer;
    answer.accepted = result == 0; // an info flag or a utility run answers otherwise
    if (!answer.accepted)
        answer.reason = reasonFrom(errors.text);
    csoundSetHostData(scratch, nullptr);
    csoundDestroy(scratch);
    return answer;
}

bool isShortFlag(const QByteArray &argument)
{
    return argument.size() >= 2 && argument.startsWith('-') && argument.at(1) != '-'
           && argument.at(1) != '+';
}

} // namespace

bool CsoundArgumentCheck::accepts(const QByteArray &flag, QString *reason)
{
    static std::mutex mutex;
    static QHash<QByteArray, Answer> answers; // mutex
    Answer answer;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto known = answers.constFind(flag);
        if (known != answers.constEnd())
            answer = *known;
        else
            answer = answers.insert(flag, ask(flag)).value();
    }
    if (reason)
        *reason = answer.reason;
    return answer.accepted;
}

std::vector<QByteArray> CsoundArgumentCheck::settableFlags(const std::vector<QByteArray> &arguments,
                                                           std::vector<Refusal> *refused)
{
    std::vector<QByteArray> flags;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        QString reason;
        if (accepts(argument, &reason)) {
            flags.push_back(argument);
            continue;
        }
        // Csound takes a short flag's value from the next argument when the flag holds none
        // and that argument is no flag: only a flag refused alone can want one.
        if (isShortFlag(argument) && i + 1 < arguments.size()
            && !arguments[i + 1].startsWith('-')) {
            const QByteArray joined = argument + arguments[i + 1];
            if (accepts(joined)) {
                flags.push_back(joined);
                ++i;
                continue;
            }
        }
        if (refused)
            refused->push_back({QString::fromLocal8Bit(argument), reason});
    }
    return flags;
}
