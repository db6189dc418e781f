/*
 * Runs the standalone-application wizard: it scans the document for data files, moves settings
 * between AppProperties and the wizard fields, and writes the application folders. The constructor
 * adds both pages and offers the scanned names; makeApp later reads the fields and the page's
 * "dataFiles" and calls the three create functions in turn. These share m_notCopied, m_notRegular
 * and m_skipped, which makeApp empties before the builds and turns into one final message. The
 * Linux and macOS builds prepare a fresh platform folder, gather a CopyList and give it to
 * AppBuilder::copyAll.
 */
#include "tools/appwizard.h"

#include "base/documenttext.h"
#include "base/userprompt.h"
#include "tools/additionalfilespage.h"
#include "tools/appbuilder.h"
#include "tools/appdetailspage.h"
#include "tools/toolslogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <type_traits>

AppWizard::AppWizard(QWidget *parent, QString opcodeDir, QString csdFileName, QString sdkDir)
    : QWizard(parent)
    , csdFileName(std::move(csdFileName))
    , sdkDir(std::move(sdkDir))
    , m_libraryFolders(AppBuilder::defaultLibraryFolders())
{
    m_detailsPage = new AppDetailsPage(this);
    addPage(m_detailsPage);
    // QWizard learns a page's fields when the page is added, so this has to follow addPage; before
    // it the name would be unknown and the value lost.
    setField(fieldName(&AppProperties::opcodeDir), opcodeDir);
    auto *filesPage = new AdditionalFilesPage(this);
    dataFilesPageId = addPage(filesPage);
    scannedDataFiles = processDataFiles();
    // this-> is needed here, as the parameter of the same name was moved from in the initializer
    // list. The page also gets the document's folder, so that entries outside it start unselected.
    filesPage->setFiles(scannedDataFiles, QFileInfo(this->csdFileName).absolutePath());
    filesPage->setHtmlNoteShown(documentHasHtml());
    setWindowTitle(tr("Standalone Application Generator"));
}

AppWizard::~AppWizard() = default;

// One table serves field registration, setProperties and properties, so a setting added here also
// needs a widget registered under the same name in AppDetailsPage. The members date and used have
// no row, so date is empty in what properties() returns. The table is built on first use, which
// comes early: the constructor of AppDetailsPage already asks for names.
const std::vector<AppWizardField> &AppWizard::propertyFields()
{
    // The combo box of "useSdk" holds an index: 1 reads as true, true writes as 1.
    // clang-format off
    static const std::vector<AppWizardField> fields = {
        {"appName",      &AppProperties::appName},
        {"targetDir",    &AppProperties::targetDir},
        {"author",       &AppProperties::author},
        {"version",      &AppProperties::version},
        {"email",        &AppProperties::email},
        {"website",      &AppProperties::website},
        {"instructions", &AppProperties::instructions},
        {"autorun",      &AppProperties::autorun},
        {"showRun",      &AppProperties::showRun},
        {"saveState",    &AppProperties::saveState},
        {"runMode",      &AppProperties::runMode},
        {"newParser",    &AppProperties::newParser},
        {"useSdk",       &AppProperties::useSdk},
        {"customPaths",  &AppProperties::useCustomPaths},
        {"libDir",       &AppProperties::libDir},
        {"opcodeDir",    &AppProperties::opcodeDir},
    };
    // clang-format on
    return fields;
}

const char *AppWizard::fieldName(AppWizardField::Member member)
{
    for (const AppWizardField &field : propertyFields()) {
        if (field.member == member)
            return field.name;
    }
    return nullptr;
}

void AppWizard::setProperties(const AppProperties &properties)
{
    for (const AppWizardField &row : propertyFields()) {
        std::visit([&](auto member) { setField(row.name, properties.*member); }, row.member);
    }
}

void AppWizard::setUnreadableSectionNoteShown(bool shown)
{
    m_detailsPage->setUnreadableSectionNoteShown(shown);
}

AppProperties AppWizard::properties() const
{
    AppProperties properties;
    properties.used = true;
    for (const AppWizardField &row : propertyFields()) {
        const QVariant value = field(row.name);
        std::visit(
            [&](auto member) {
                using Value = std::decay_t<decltype(properties.*member)>;
                // The type of the record's member, not that of the field, picks the conversion:
                // combo index 1 of "useSdk" is read with toBool, while "runMode" keeps its number
                // through toInt.
                if constexpr (std::is_same_v<Value, QString>)
                    properties.*member = value.toString();
                else if constexpr (std::is_same_v<Value, bool>)
                    properties.*member = value.toBool();
                else
                    properties.*member = value.toInt();
            },
            row.member);
    }
    return properties;
}

void AppWizard::makeApp()
{
    const QString appName = field(fieldName(&AppProperties::appName)).toString();
    const QString targetDir = field(fieldName(&AppProperties::targetDir)).toString();
    const int useSdk = field(fieldName(&AppProperties::useSdk)).toInt();
    // The property is missing until the selection has changed once; it then reads as an empty
    // list, and the application is built without data files.
    const QStringList dataFiles = page(dataFilesPageId)->property("dataFiles").toStringList();

    if (targetDir.isEmpty() || !QFileInfo::exists(targetDir)) {
        UserPrompt::critical(this, tr("Tonelith"),
                             tr("The destination directory does not exist!\nAborting."));
        return;
    }
    // The name comes from the document: it must not lead out of the target folder.
    if (!AppBuilder::isOneFolderName(appName)) {
        UserPrompt::critical(this, tr("Tonelith"),
                             tr("The application name must be one folder name.\nAborting."));
        return;
    }
    qCDebug(lcTools) << "target directory" << targetDir;
    if (useSdk != 1) {
        UserPrompt::critical(this, tr("Tonelith"),
                             tr("Can't build for local platform for single presicion. Aborted."));
        return;
    }

    m_notCopied.clear();
    m_notRegular.clear();
    m_skipped.clear();
    bool complete = createLinuxApp(appName, targetDir, dataFiles, {}, sdkDir, "", "", "");
    // The call stands left of && so that it runs even when an earlier build returned false; with
    // the operands swapped, a failed Linux build would leave out the macOS one.
    complete = createMacApp(appName, targetDir, dataFiles, {}, sdkDir, "", "", "") && complete;
    complete = createWinApp(appName, targetDir, dataFiles, {}, sdkDir, "", "", "") && complete;
    // A source both builds could not copy is named once.
    m_notCopied.removeDuplicates();
    m_notRegular.removeDuplicates();
    for (const QString &source : std::as_const(m_notRegular))
        m_skipped << tr("Skipped, as it is not a regular file: %1").arg(source);
    const QString skipped = m_skipped.isEmpty()
                                ? QString()
                                : QStringLiteral("\n\n") + m_skipped.join(QLatin1Char('\n'));
    // Copy failures take precedence over the success text. When a build returned false and no copy
    // failed, no message follows, as preparePlatformFolder has already shown the reason.
    if (!m_notCopied.isEmpty()) {
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("App creation finished with errors. Not copied:\n")
                                + m_notCopied.join(QLatin1Char('\n')) + skipped);
    } else if (complete) {
        UserPrompt::information(this, tr("Tonelith"), tr("App Creation finished!") + skipped);
    }
}

// Filters line by line and does not parse: a line counts when it has exactly two quotes, no
// channel opcode, no semicolon before the string, and neither "if" nor "=". In the line f1 0 0 1
// "loop.wav" 0 0 0 the quotes are at 9 and 18, so mid(10, 8) gives "loop.wav". A document that
// cannot be opened gives an empty list.
QStringList AppWizard::processDataFiles()
{
    QStringList names;
    QFile file(csdFileName);
    if (!file.open(QIODevice::ReadOnly))
        return names;
    const QDir folder = QFileInfo(csdFileName).absoluteDir();
    static const char *const channelOpcodes[] = {"invalue", "outvalue", "chnget", "chnset"};
    // The lines as the program and the player read the document: in its own encoding (a
    // Latin-1 file's names too), each line end counted once, a lone "\r" as well.
    const QStringList lines = readDocumentFile(&file).split(QLatin1Char('\n'));
    QSet<QString> files; // each file once, whatever names it
    bool page = false;   // inside the <html> section
    for (const QString &line : lines) {
        if (line.trimmed().startsWith(QLatin1String("</CsoundSynthesizer>")))
            break;
        // The player shows no page: what only the page uses is no data file of the application.
        if (page || line.contains(QLatin1String("<html"), Qt::CaseInsensitive)) {
            // A line that holds both tags switches the state off again at once; otherwise lines
            // are passed over up to and including the one with the closing tag.
            page = !line.contains(QLatin1String("</html>"), Qt::CaseInsensitive);
            continue;
        }
        if (line.count(QLatin1Char('"')) != 2)
            continue;
        bool channel = false;
        for (const char *opcode : channelOpcodes)
            channel = channel || line.contains(QLatin1String(opcode));
        if (channel)
            continue;
        const int quote = line.indexOf(QLatin1Char('"'));
        const int comment = line.indexOf(QLatin1Char(';'));
        if (comment >= 0 && comment < quote)
            continue;
        // Conditions and assignments name strings that are not files; so do variables
        // whose names hold "if" (ifn, gifile).
        if (line.contains(QLatin1String("if")) || line.contains(QLatin1Char('=')))
            continue;
        const int last = line.lastIndexOf(QLatin1Char('"'));
        const QString name = line.mid(quote + 1, last - quote - 1);
        if (name.isEmpty())
            continue;
        // A relative name only counts beside the document, where the builders take it from.
        const QString path = QDir::isAbsolutePath(name) ? name : folder.filePath(name);
        const QFileInfo found(path);
        if (!found.exists())
            continue;
        // Links and different spellings lead to the same canonical path, so "a.wav" and "./a.wav"
        // give one entry, under the name met first.
        const QString canonical = found.canonicalFilePath();
        if (files.contains(canonical))
            continue;
        files.insert(canonical);
        names << name;
    }
    return names;
}

bool AppWizard::documentHasHtml() const
{
    QFile file(csdFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll().toLower().contains("<html");
}

QString AppWizard::dataFileSource(const QString &name) const
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return QFileInfo(csdFileName).absolutePath() + QLatin1Char('/') + name;
}

void AppWizard::addDataFiles(const QStringList &dataFiles, const QString &folder,
                             AppBuilder::CopyList *copies) const
{
    // A file the document names twice is copied once (a second copy would fail on the first).
    QStringList destinations;
    for (const QString &name : dataFiles) {
        // The last part of the name alone is kept, so "samples/kick.wav" lands directly in the
        // given folder as "kick.wav". That folder must end in a slash, as the two strings are
        // simply joined.
        const QString destination = folder + name.section(QLatin1Char('/'), -1);
        if (destinations.contains(destination))
            continue;
        destinations << destination;
        copies->append({dataFileSource(name), destination});
    }
}

QString AppWizard::applicationFolder(const QString &appDir, const QString &appName)
{
    // canonicalFilePath is empty for a path that does not exist, and an empty skipFolder turns
    // skipping off, so call this only after preparePlatformFolder has made the folder.
    return QFileInfo(QDir(appDir).absoluteFilePath(appName)).canonicalFilePath();
}

// The name is tested first because the paths are built from it; then the old folder goes and a new
// one is made. The copying counts on a fresh folder, since QFile::copy does not overwrite. The
// marker must be the path at which the same builder stores the document: otherwise the next build
// would not recognise this one and would refuse to remove it.
bool AppWizard::preparePlatformFolder(const QString &appDir, const QString &appName,
                                      const QString &platform, const QString &marker)
{
    if (!AppBuilder::isOneFolderName(appName)) {
        UserPrompt::critical(this, tr("Tonelith"),
                             tr("The application name must be one folder name.\nAborting."));
        return false;
    }
    if (!AppBuilder::removeOldPlatformFolder(appDir, appName, platform, marker)) {
        UserPrompt::critical(this, tr("Tonelith"),
                             tr("Could not delete old application directory! Aborted."));
        return false;
    }
    if (!QDir(appDir).mkpath(appName + QLatin1Char('/') + platform)) {
        UserPrompt::critical(this, tr("Tonelith"), tr("Error creating app directory."));
        return false;
    }
    return true;
}

// Puts the launcher script at the top of the platform folder, the player and libraries in "lib",
// and the document and data files in "data". True means only that the folder was prepared; copies
// that failed are listed in m_notCopied.
bool AppWizard::createLinuxApp(QString appName, QString appDir, QList<QString> dataFiles,
                               QList<QString> /*plugins*/, QString sdkDir, QString /*libDir*/,
                               QString /*opcodeDir*/, QString /*qtLibsDir*/)
{
    if (!preparePlatformFolder(appDir, appName, QStringLiteral("linux"),
                               QStringLiteral("data/vornapp.csd")))
        return false;
    const QString platformDir = QDir(appDir).absoluteFilePath(appName + QLatin1String("/linux"));
    // QFile::copy makes no folders, so both must exist before copyAll runs.
    QDir(platformDir).mkdir(QStringLiteral("lib"));
    QDir(platformDir).mkdir(QStringLiteral("data"));

    const QString kit =
        sdkDir.isEmpty() ? QStringLiteral(":/res/linux/") : sdkDir + QLatin1String("/linux/lib/");
    const QString player = platformDir + QLatin1String("/lib/VornApp");
    const QString launcher = platformDir + QLatin1Char('/') + appName + QLatin1String(".sh");
    AppBuilder::CopyList copies;
    copies.append({kit + QLatin1String("VornApp_d"), player});
    copies.append({kit + QLatin1String("launch.sh"), launcher});
    copies.append({csdFileName, platformDir + QLatin1String("/data/vornapp.csd")});
    addDataFiles(dataFiles, platformDir + QLatin1String("/data/"), &copies);
    AppBuilder::addLibraries(m_libraryFolders, platformDir + QLatin1String("/lib"), &copies);
    // A chosen data folder may contain the target folder; passing the application folder keeps the
    // copy from descending into its own output.
    AppBuilder::copyAll(copies, &m_notCopied, &m_notRegular, applicationFolder(appDir, appName));

    const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                                | QFileDevice::WriteUser | QFileDevice::ExeUser
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // Files in the Qt resources carry no execute rights, and QFile::copy passes on the source's
    // permissions. A path that does not exist is passed over, as copyAll has already reported its
    // source.
    for (const QString &path : {player, launcher}) {
        if (QFileInfo::exists(path) && !QFile::setPermissions(path, executable))
            m_notCopied.append(path);
    }
    return true;
}

bool AppWizard::createMacApp(QString appName, QString appDir, QList<QString> dataFiles,
                             QList<QString> /*plugins*/, QString sdkDir, QString /*libDir*/,
                             QString /*opcodeDir*/, QString /*qtLibsDir*/)
{
    const QString player = sdkDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                  + QLatin1String("/../Resources/VornApp_d.app")
                                            : sdkDir + QLatin1String("/osx/VornApp_d.app");
    // Without the macOS player there is no bundle to fill: nothing is made (an earlier
    // bundle stays) and the report says so once.
    if (!QFileInfo(player).isDir()) {
        qCDebug(lcTools) << "no macOS player at" << player;
        // The two places a player is taken from, as the settings choose: the one looked at
        // and how to have the other looked at.
        m_skipped << (sdkDir.isEmpty()
                          ? tr("The macOS application was skipped: there is no macOS player "
                               "beside the program (%1). A VornApp kit folder holding "
                               "osx/VornApp_d.app is used instead when the settings file names "
                               "it as Options/Environment/sdkDir.")
                          : tr("The macOS application was skipped: there is no macOS player in "
                               "the VornApp kit folder that the settings file names as "
                               "Options/Environment/sdkDir (%1)."))
                         .arg(QDir::cleanPath(player));
        // Counts as complete: a skipped platform is named in the final message but does not hold
        // back the success text.
        return true;
    }
    if (!preparePlatformFolder(appDir, appName, QStringLiteral("osx"),
                               appName + QLatin1String(".app/Contents/Resources/vornapp.csd")))
        return false;
    const QString osx = QDir(appDir).absoluteFilePath(appName + QLatin1String("/osx"));
    const QString bundle = osx + QLatin1Char('/') + appName + QLatin1String(".app");
    const QString resources = bundle + QLatin1String("/Contents/Resources/");
    AppBuilder::CopyList copies;
    // The bundle has to come first: nothing else here makes the Contents/Resources folder into
    // which the following copies go.
    copies.append({player, bundle});
    copies.append({csdFileName, resources + QLatin1String("vornapp.csd")});
    addDataFiles(dataFiles, resources, &copies);
    AppBuilder::copyAll(copies, &m_notCopied, &m_notRegular, applicationFolder(appDir, appName));
    return true;
}

// Writes nothing and uses none of its arguments. It adds a note for makeApp's message and returns
// true, so that the result depends on the other builds.
bool AppWizard::createWinApp(QString, QString, QList<QString>, QList<QString>, QString, QString,
                             QString, QString)
{
    m_skipped << tr("The Windows application was skipped: the wizard makes no Windows "
                    "application.");
    return true;
}

// No folder is skipped here, so the destination must not lie inside the source. Failures join the
// lists of the builds and stay there until makeApp clears them.
void AppWizard::copyFolder(QString source, QString destination)
{
    AppBuilder::copyFolder(source, destination, &m_notCopied, &m_notRegular);
}
