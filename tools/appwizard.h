#pragma once

#include "tools/appbuilder.h"
#include "tools/appproperties.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWizard>

#include <variant>
#include <vector>

class AppDetailsPage;

/// One wizard field that a document's application settings keep: the field's name and the
/// record's member it fills.
struct AppWizardField
{
    using Member =
        std::variant<QString AppProperties::*, bool AppProperties::*, int AppProperties::*>;
    const char *name;
    Member member;
};

/// "Standalone Application Generator": turns a saved .csd document into an application folder
/// around the VornApp player. Two pages: the application details (AppDetailsPage) and the data
/// files found in the document (AdditionalFilesPage). makeApp() builds, for "All Platforms",
/// a Linux folder and a macOS bundle side by side in `{targetDir}/{appName}`, each holding the
/// document as "vornapp.csd" and the chosen data files. GUI thread only; a build is
/// synchronous.
class AppWizard : public QWizard
{
    Q_OBJECT
public:
    /// `sdkDir` is the VornApp kit folder; empty, the program's own player is used.
    AppWizard(QWidget *parent, QString opcodeDir, QString csdFileName, QString sdkDir);
    ~AppWizard() override;

    /// The fields the record keeps, one row each: the only place their names are written.
    static const std::vector<AppWizardField> &propertyFields();
    /// The name of the field that keeps `member`; null for a member no field keeps (the
    /// date, `used`).
    static const char *fieldName(AppWizardField::Member member);

    /// Fills every field of propertyFields() from `properties`.
    void setProperties(const AppProperties &properties);
    /// The record the fields hold: `used` set, the date empty.
    AppProperties properties() const;
    /// Says on the first page, or no longer, that the document's CsApp section cannot be read
    /// and the fields start from their defaults.
    void setUnreadableSectionNoteShown(bool shown);

    /// Builds from the current fields and reports the outcome in a message box: "App Creation
    /// finished!" only when everything was copied, else the list of what was not (each source
    /// once); below it, one line for each platform left out and for each source left out as
    /// no regular file (a FIFO or a device, never opened).
    void makeApp();

    /// The names of the data files the document refers to: the quoted text of each line that
    /// looks like it names a file and names one that exists (a relative name beside the
    /// document), in line order, each file once (under the first name that names it). The
    /// lines of an <html> section are left out: the application shows no page.
    QStringList processDataFiles();
    /// Whether the document has an <html> section (found as the program finds its page),
    /// which the application does not carry.
    bool documentHasHtml() const;

    /// The builders. Each returns false when it stopped early (after its own message box);
    /// copies that fail are collected for makeApp's report. plugins, libDir, opcodeDir and
    /// qtLibsDir are not used.
    bool createLinuxApp(QString appName, QString appDir, QList<QString> dataFiles,
                        QList<QString> plugins, QString sdkDir, QString libDir, QString opcodeDir,
                        QString qtLibsDir);
    bool createMacApp(QString appName, QString appDir, QList<QString> dataFiles,
                      QList<QString> plugins, QString sdkDir, QString libDir, QString opcodeDir,
                      QString qtLibsDir);
    /// No Windows application is made; the report says so.
    bool createWinApp(QString appName, QString appDir, QList<QString> dataFiles,
                      QList<QString> plugins, QString sdkDir, QString libDir, QString opcodeDir,
                      QString qtLibsDir);
    void copyFolder(QString source, QString destination);

    /// The folders searched for the libraries a Linux folder carries (AppBuilder's by default).
    void setLibraryFolders(const QStringList &folders) { m_libraryFolders = folders; }
    /// The sources the last build could not copy.
    QStringList notCopied() const { return m_notCopied; }
    /// The sources the last build left out as no regular files.
    QStringList notRegular() const { return m_notRegular; }

private:
    /// Removes an earlier build's platform folder and makes it anew; false (after a box) when
    /// either fails.
    bool preparePlatformFolder(const QString &appDir, const QString &appName,
                               const QString &platform, const QString &marker);
    /// Where a data file is copied from: an absolute name as it is, a relative one from the
    /// document's folder.
    QString dataFileSource(const QString &name) const;
    /// Appends a copy into `folder` (ending in "/") of each data file, each destination once.
    void addDataFiles(const QStringList &dataFiles, const QString &folder,
                      AppBuilder::CopyList *copies) const;
    /// The canonical path of the application folder `{appDir}/{appName}` (empty when missing):
    /// a data folder that holds it is copied without it.
    static QString applicationFolder(const QString &appDir, const QString &appName);

    QString csdFileName;
    QString sdkDir;
    AppDetailsPage *m_detailsPage = nullptr; // a page of the wizard's
    int dataFilesPageId = -1;
    QStringList scannedDataFiles;
    QStringList m_libraryFolders;
    QStringList m_notCopied;
    QStringList m_notRegular; // sources the last build left out as no regular files
    QStringList m_skipped;    // what the last build left out, a line each, each said once
};
