#include "app/privatetemp.h"

#include "base/filewriting.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString directoryPath()
{
    return QDir::tempPath() + QStringLiteral("/tonelith-tmp-")
           + QString::number(static_cast<qulonglong>(::getuid()));
}

} // namespace

namespace PrivateTemp {

QString directory()
{
    const QString path = directoryPath();
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning() << "PrivateTemp::directory: cannot create" << path;
        return {};
    }
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid()) {
        qWarning() << "PrivateTemp::directory: not a private directory of this user:" << path;
        return {};
    }
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        qWarning() << "PrivateTemp::directory: cannot restrict" << path;
        return {};
    }
    return path;
}

bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return writeRegularFile(path, bytes, error);
}

QString newUntitledRunPath()
{
    const QString dir = directory();
    if (dir.isEmpty())
        return {};
    // Each open untitled document keeps its file until its tab closes, so an existing file is
    // some document's (of this window or of another instance of the program).
    for (int number = 1;; ++number) {
        const QString path = dir + QStringLiteral("/tonelith-temp-%1.csd").arg(number);
        if (!QFileInfo::exists(path))
            return path;
    }
}

bool isUntitledRunPath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1String(":/")))
        return false;
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("tonelith-temp(-[0-9]+)?\\.csd")));
    const QFileInfo info(path);
    if (!name.match(info.fileName()).hasMatch())
        return false;
    // Compared by the folder's path only: the folder is not created for the question.
    return QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(directoryPath());
}

} // namespace PrivateTemp
