#pragma once

#include <QStringList>
#include <QWizardPage>

#include <memory>

class QEvent;

namespace Ui {
class AdditionalFilesPage;
}

/// The second page of the standalone-application wizard: the data files found in the document,
/// from which the user picks the ones to copy. The page's property "dataFiles" (a string list)
/// holds the selected entries; it exists once the selection has changed. GUI thread only.
class AdditionalFilesPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit AdditionalFilesPage(QWidget *parent);
    ~AdditionalFilesPage() override;

    /// Appends one entry per name, in order, and selects every entry. With `insideFolder`, an
    /// entry is selected only when it resolves (links followed, a relative name against that
    /// folder) to a regular file or a folder inside the folder; the others stay unselected,
    /// their absolute path as tool tip, so that a file from elsewhere goes into an application
    /// only by the user's choice (and a FIFO or a device, which the build leaves out, not at
    /// all unless chosen).
    void setFiles(const QStringList &files, const QString &insideFolder = QString());
    /// Shows (or hides) the note that the document has an <html> section, which the
    /// application does not carry.
    void setHtmlNoteShown(bool shown);

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void selectionChanged();

private:
    std::unique_ptr<Ui::AdditionalFilesPage> m_ui;
};
