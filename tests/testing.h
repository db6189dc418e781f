#pragma once

// Helpers every test may use. TONELITH_FIXTURES, the path of tests/fixtures, is defined for
// each test by tonelith_add_test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

/// How long a check waits for what a run, a thread, a timer or another program brings about.
/// A waiting check ends as soon as its condition holds, so the limit costs nothing when all
/// is well; it only has to lie far beyond the pace a busy machine under a sanitizer may set,
/// and well within the program's own time limit.
constexpr int waitLimitMs = 20000;

/// A file of tests/fixtures (name may hold subfolders: "csd/x.csd").
inline QString fixture(const QString &name)
{
    return QStringLiteral(TONELITH_FIXTURES "/") + name;
}

/// The bytes of the file at path, or empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Read, write and run for the owner only: the permissions of a stand-in program.
inline const QFileDevice::Permissions ownerExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

/// Writes bytes to the file at path, replacing it, and gives it permissions when some are
/// named; whether every byte was written and the permissions were set.
inline bool writeFile(const QString &path, const QByteArray &bytes,
                      QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return !permissions || file.setPermissions(permissions);
}

/// The text (UTF-8) of a file of tests/fixtures, or empty when it cannot be read.
inline QString fixtureText(const QString &name)
{
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

/// The number of a field of this process's status ("VmRSS:", "Threads:"), its first word
/// (Linux; 0 where it cannot be read).
inline qint64 processStatusNumber(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').constFirst().toLongLong();
    }
    return 0;
}

/// The resident memory of this process in bytes.
inline qint64 residentBytes()
{
    return processStatusNumber("VmRSS:") * 1024;
}

/// The threads of this process.
inline int threadCount()
{
    return int(processStatusNumber("Threads:"));
}

/// The text of a CSD with these sections (each line ended), to write into a test's folder.
inline QByteArray csdWithSections(const QString &options, const QString &orchestra,
                                  const QString &score)
{
    return QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n%1\n</CsOptions>\n<CsInstruments>\n"
                          "%2\n</CsInstruments>\n<CsScore>\n%3\n</CsScore>\n</CsoundSynthesizer>\n")
        .arg(options, orchestra, score)
        .toUtf8();
}

/// Puts an entry of `kind` at `path`, as a user may name one where a file is expected:
/// "fifo", "socket", "1 GB" (a sparse file of 1 GiB), "device link" (a link to /dev/zero),
/// "dangling link" (to `path` + ".missing"), "directory". Whether it was made.
inline bool makeEntry(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("socket"))
        return ::mknod(QFile::encodeName(path).constData(), S_IFSOCK | 0600, 0) == 0;
    if (kind == QLatin1String("1 GB")) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 30);
    }
    if (kind == QLatin1String("device link"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == QLatin1String("dangling link"))
        return QFile::link(path + QStringLiteral(".missing"), path);
    if (kind == QLatin1String("directory"))
        return QDir().mkpath(path);
    return false;
}
