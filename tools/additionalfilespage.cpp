/*
 * Shows candidate data files in a list and keeps the user's choice in a dynamic property of the
 * page. setFiles fills the list and preselects rows; a change of selection runs selectionChanged,
 * which rebuilds "dataFiles" from the selected texts. AppWizard::makeApp reads that property, so
 * the connection has to exist before setFiles is called.
 */
#include "tools/additionalfilespage.h"

#include "ui_additionalfilespage.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>

AdditionalFilesPage::AdditionalFilesPage(QWidget *parent)
    : QWizardPage(parent)
    , m_ui(std::make_unique<Ui::AdditionalFilesPage>())
{
    m_ui->setupUi(this);
    connect(m_ui->additionalListWidget, &QListWidget::itemSelectionChanged, this,
            &AdditionalFilesPage::selectionChanged);
}

// Defined here, where the Ui class is complete, because unique_ptr must be able to delete it.
AdditionalFilesPage::~AdditionalFilesPage() = default;

void AdditionalFilesPage::setFiles(const QStringList &files, const QString &insideFolder)
{
    QListWidget *list = m_ui->additionalListWidget;
    const int first = list->count();
    for (const QString &name : files)
        list->addItem(name);
    if (insideFolder.isEmpty()) {
        list->selectAll();
        return;
    }
    const QString folder = QFileInfo(insideFolder).canonicalFilePath();
    const QDir base(insideFolder);
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *entry = list->item(row);
        // Rows that were there before this call are selected without the folder test.
        if (row < first) {
            entry->setSelected(true);
            continue;
        }
        const QFileInfo file(base.absoluteFilePath(entry->text()));
        const QString resolved = file.canonicalFilePath();
        // The added slash keeps siblings out: with the folder "/a/doc", "/a/docs/x.wav" does not
        // match but "/a/doc/x.wav" does. canonicalFilePath is empty for a missing file or a broken
        // link, so such an entry counts as outside.
        const bool inside = !folder.isEmpty() && !resolved.isEmpty()
                            && resolved.startsWith(folder + QLatin1Char('/'));
        // A FIFO or a device is no data file: the build would not copy it.
        const bool copied = file.isFile() || file.isDir();
        if (!inside)
            entry->setToolTip(resolved.isEmpty() ? QDir::cleanPath(file.absoluteFilePath())
                                                 : resolved);
        else if (!copied)
            entry->setToolTip(tr("%1 is not a regular file").arg(resolved));
        entry->setSelected(inside && copied);
    }
}

void AdditionalFilesPage::setHtmlNoteShown(bool shown)
{
    m_ui->htmlNoteLabel->setVisible(shown);
}

void AdditionalFilesPage::changeEvent(QEvent *event)
{
    QWizardPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}

void AdditionalFilesPage::selectionChanged()
{
    QStringList names;
    const QList<QListWidgetItem *> selected = m_ui->additionalListWidget->selectedItems();
    for (const QListWidgetItem *entry : selected)
        names << entry->text();
    setProperty("dataFiles", names);
}
