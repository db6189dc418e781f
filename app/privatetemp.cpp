#include "app/privatetemp.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace PrivateTemp {

QString directory()
{
    const QString path = QDir::tempPath() + QStringLiteral("/tonelith-tmp-")
                         + QString::number(static_cast<qulonglong>(::getuid()));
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace PrivateTemp
