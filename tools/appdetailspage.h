#pragma once

#include <QWizardPage>

#include <memory>

class QEvent;

namespace Ui {
class AppDetailsPage;
}

/// The first page of the standalone-application wizard: name, target folder, platform, run
/// options, author data and custom library folders, each published as a wizard field
/// ("appName", "targetDir", "autorun", "useSdk", "runMode", "saveState", "newParser",
/// "showRun", "author", "version", "email", "website", "instructions", "libDir", "opcodeDir",
/// "qtLibsDir", "customPaths"). It validates nothing. GUI thread only.
class AppDetailsPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AppDetailsPage(QWidget *parent);
    ~AppDetailsPage() override;

    /// Shows or hides the note that the document's CsApp section cannot be read, so that the
    /// settings start from their defaults.
    void setUnreadableSectionNoteShown(bool shown);

signals:
    void opcodeDirChangedSignal();
    void libDirChangedSignal();
    /// After the "Additional" and "Advanced" tabs have followed the platform choice.
    void platformChangedSignal();

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void browseTarget();
    void browseLibrary();
    void browseOpcodes();
    void browseQtLibs();
    void platformChanged(int index);
    void opcodeDirChanged();
    void libDirChanged();

private:
    /// Asks for a folder, starting at the field's value; a chosen one replaces it.
    void browseInto(const char *field, const QString &title);

    std::unique_ptr<Ui::AppDetailsPage> m_ui;
};
