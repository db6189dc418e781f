/*
 * Removes an earlier build's platform folder and copies the files of a new one. AppWizard first
 * clears the old folder, then builds a CopyList, to which addLibraries adds the shared libraries
 * found, and passes it to copyAll, which hands folders to the recursive copyFolder. The functions
 * keep no state: what failed or is no regular file is appended to the two lists the caller passes
 * in.
 */
#include "tools/appbuilder.h"

#include "tools/toolslogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <vector>

#ifndef TONELITH_MULTIARCH
#define TONELITH_MULTIARCH ""
#endif

bool AppBuilder::isOneFolderName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Compares resolved paths: for the target "/tmp/out", the name "Synth" and the platform "linux",
// the folder's canonical path must be exactly "/tmp/out/Synth/linux". A link in the target path
// itself does no harm, as the target is resolved first; a link below it gives false.
bool AppBuilder::removeOldPlatformFolder(const QString &targetDir, const QString &appName,
                                         const QString &platform, const QString &marker)
{
    const QString appFolder = targetDir + QLatin1Char('/') + appName;
    const QString path = appFolder + QLatin1Char('/') + platform;
    const QFileInfo folder(path);
    // exists() follows links and is false for a broken one, so isSymLink is needed to keep such a
    // link from passing as "nothing there".
    if (!folder.exists() && !folder.isSymLink())
        return true;
    const QString target = QFileInfo(targetDir).canonicalFilePath();
    const QString expected = target + QLatin1Char('/') + appName + QLatin1Char('/') + platform;
    if (!isOneFolderName(appName) || target.isEmpty() || QFileInfo(appFolder).isSymLink()
        || folder.isSymLink() || !folder.isDir() || folder.canonicalFilePath() != expected) {
        qCDebug(lcTools) << "not an earlier build's folder:" << path;
        return false;
    }
    // With the marker "data/vornapp.csd", a "data" that is itself a link makes the canonical path
    // differ, so the folder is kept.
    const QFileInfo document(expected + QLatin1Char('/') + marker);
    if (!document.isFile() || document.isSymLink()
        || document.canonicalFilePath() != expected + QLatin1Char('/') + marker) {
        qCDebug(lcTools) << "no earlier build's document in" << path;
        return false;
    }
    // removeRecursively removes links themselves and never follows them.
    if (!QDir(expected).removeRecursively())
        return false;
    qCDebug(lcTools) << "Deleted directory" << expected;
    return true;
}

namespace {

/// True when the canonical path `path` is the folder `folder` or lies inside it.
bool isWithin(const QString &path, const QString &folder)
{
    // An empty folder matches nothing, which is how the default skipFolder turns the check off.
    // The slash keeps "/a/Synth2" from counting as inside "/a/Synth".
    return !folder.isEmpty() && !path.isEmpty()
           && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

} // namespace

void AppBuilder::copyAll(const CopyList &copies, QStringList *notCopied, QStringList *notRegular,
                         const QString &skipFolder)
{
    for (const auto &copy : copies) {
        // QFileInfo follows links, so a listed link to a folder is copied as a folder, unlike
        // links found inside a folder. A missing source matches neither of the first two branches;
        // QFile::copy then fails and it is reported.
        const QFileInfo source(copy.first);
        if (source.isDir()) {
            copyFolder(copy.first, copy.second, notCopied, notRegular, skipFolder);
            qCDebug(lcTools) << "dir copied:" << copy.first;
        } else if (source.exists() && !source.isFile()) {
            qCDebug(lcTools) << "not a regular file, not copied:" << copy.first;
            notRegular->append(copy.first);
        } else if (QFile::copy(copy.first, copy.second)) {
            qCDebug(lcTools) << "copied:" << copy.first;
        } else {
            qCDebug(lcTools) << "error copying: " << copy.first << copy.second;
            notCopied->append(copy.first);
        }
    }
}

void AppBuilder::copyFolder(const QString &source, const QString &destination,
                            QStringList *notCopied, QStringList *notRegular,
                            const QString &skipFolder)
{
    const QDir from(source);
    if (!QFileInfo(source).isDir()) {
        qCDebug(lcTools) << "source dir does not exist" << source;
        notCopied->append(source);
        return;
    }
    // A folder inside the copy being made would be copied into itself without end.
    if (isWithin(QFileInfo(source).canonicalFilePath(), skipFolder)) {
        qCDebug(lcTools) << "source dir lies in the application being built" << source;
        notCopied->append(source);
        return;
    }
    // mkdir makes one level only, so the parent must exist. A destination that is already there is
    // added to, but QFile::copy and symlink refuse names already taken, and those sources go to
    // notCopied.
    if (!QFileInfo(destination).isDir() && !QDir().mkdir(destination)) {
        notCopied->append(source);
        return;
    }
    // System lists links whose target is missing too; hidden entries (".DS_Store") stay out.
    const QFileInfoList entries = from.entryInfoList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString to = destination + QLatin1Char('/') + entry.fileName();
        bool copied = false;
        // Links are tested first because isDir and isFile look at the target: a link to a folder
        // would otherwise be copied as a whole folder.
        if (entry.isSymLink()) {
            const QByteArray text = QFile::encodeName(linkText(entry.filePath()));
            copied = !text.isEmpty() && ::symlink(text.constData(), QFile::encodeName(to)) == 0;
        } else if (entry.isDir()) {
            if (isWithin(entry.canonicalFilePath(), skipFolder)) {
                qCDebug(lcTools) << "not descending into" << entry.filePath();
                continue;
            }
            copyFolder(entry.filePath(), to, notCopied, notRegular, skipFolder);
            continue;
        } else if (entry.isFile()) {
            copied = QFile::copy(entry.filePath(), to);
        } else if (entry.exists()) {
            qCDebug(lcTools) << "not a regular file, not copied:" << entry.filePath();
            notRegular->append(entry.filePath());
            continue;
        }
        if (!copied) {
            qCDebug(lcTools) << "error copying: " << entry.filePath() << to;
            notCopied->append(entry.filePath());
        }
    }
}

QString AppBuilder::linkText(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    std::vector<char> buffer(256);
    for (;;) {
        // readlink cuts a long target short without an error, so a result that fills the buffer
        // may be incomplete. A 300-byte target returns 256 at first, the buffer grows to 512, and
        // the next call returns 300.
        const ssize_t length = ::readlink(name.constData(), buffer.data(), buffer.size());
        if (length < 0)
            return QString();
        if (static_cast<size_t>(length) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), static_cast<int>(length)));
        buffer.resize(buffer.size() * 2);
    }
}

QStringList AppBuilder::libraryNames()
{
    // Csound (with the soname the player is linked against) and its audio and MIDI
    // libraries; the libraries the player's engine links that a Csound installation lacks
    // (Csound's C++ interface, RtMidi); then the Qt libraries of older players.
    return {QStringLiteral("libcsound64.so"),     QStringLiteral("libcsound64.so.6.0"),
            QStringLiteral("libcsound64.so.5.2"), QStringLiteral("libportaudio.so"),
            QStringLiteral("libportmidi.so"),     QStringLiteral("libcsnd6.so.6.0"),
            QStringLiteral("librtmidi.so.6"),     QStringLiteral("libQtCore.4.so"),
            QStringLiteral("libQtGui.4.so"),      QStringLiteral("libQtXml.4.so")};
}

QStringList AppBuilder::defaultLibraryFolders()
{
    QStringList folders{QStringLiteral("/usr/lib")};
    const QString multiarch = QStringLiteral(TONELITH_MULTIARCH);
    if (!multiarch.isEmpty())
        folders << QStringLiteral("/usr/lib/") + multiarch;
    folders << QStringLiteral("/usr/local/lib");
    return folders;
}

void AppBuilder::addLibraries(const QStringList &folders, const QString &libDir, CopyList *copies)
{
    const QStringList names = libraryNames();
    for (const QString &name : names) {
        for (const QString &folder : folders) {
            const QString path = folder + QLatin1Char('/') + name;
            // Both exists() and QFile::copy follow links, so a soname link yields the library's
            // contents under that name. The search stops at the first hit, since a second copy to
            // the same destination would fail. A name found nowhere is left out without a report.
            if (QFileInfo::exists(path)) {
                copies->append({path, libDir + QLatin1Char('/') + name});
                break;
            }
        }
    }
}
