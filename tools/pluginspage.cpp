/*
 * Fills a list with the plug-in files of one folder and mirrors the user's selection into a page
 * property. The constructor wires the buttons and the list, then fills it once; each later refill
 * reads the wizard's fields again. Every button acts only on the list's selection, and the list's
 * own signal carries the result into the property.
 */
#include "tools/pluginspage.h"

#include "ui_pluginspage.h"

#include "tools/appwizard.h"
#include "tools/toolslogging.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>

PluginsPage::PluginsPage(QWidget *parent, QString opcodeDir)
    : QWizardPage(parent)
    , m_ui(std::make_unique<Ui::PluginsPage>())
{
    m_ui->setupUi(this);
    connect(m_ui->selectAllButton, &QPushButton::released, this, &PluginsPage::selectAll);
    connect(m_ui->selectNoneButton, &QPushButton::released, this, &PluginsPage::selectNone);
    connect(m_ui->deselectFltkButton, &QPushButton::released, this, &PluginsPage::deselectFltk);
    connect(m_ui->pluginsListWidget, &QListWidget::itemSelectionChanged, this,
            &PluginsPage::selectionChanged);
    // Outside a wizard (as while it is being built) the field is not there yet: no effect.
    if (!opcodeDir.isEmpty() && wizard())
        setField(AppWizard::fieldName(&AppProperties::opcodeDir), opcodeDir);
    // Must follow the connections above: selecting the entries reaches the "plugins" property only
    // through selectionChanged().
    updateOpcodeDir();
}

// Defined here, where Ui::PluginsPage is a complete type, as the unique_ptr needs to delete it.
PluginsPage::~PluginsPage() = default;

void PluginsPage::selectAll()
{
    m_ui->pluginsListWidget->selectAll();
}

void PluginsPage::selectNone()
{
    m_ui->pluginsListWidget->clearSelection();
}

void PluginsPage::deselectFltk()
{
    static const char *const fltkPrefixes[] = {"libwidgets", "libvirtual", "libfluidOpcodes"};
    // A snapshot, so deselecting entries inside the loop does not disturb the iteration.
    const QList<QListWidgetItem *> selected = m_ui->pluginsListWidget->selectedItems();
    for (QListWidgetItem *entry : selected) {
        for (const char *prefix : fltkPrefixes) {
            if (entry->text().startsWith(QLatin1String(prefix)))
                entry->setSelected(false);
        }
    }
}

void PluginsPage::updateOpcodeDir()
{
    // The fields are read only inside a wizard: outside one they are empty and reading them
    // would only warn.
    QString libDir;
    QString opcodeDir;
    bool doubles = false;
    if (wizard()) {
        libDir = field(AppWizard::fieldName(&AppProperties::libDir)).toString();
        doubles = field("useDoubles").toBool();
        opcodeDir = field(AppWizard::fieldName(&AppProperties::opcodeDir)).toString();
    }
    // With libDir "/opt" and doubles set this gives
    // "/opt/CsoundLib64.framework/Resources/Opcodes"; without doubles the "64" is left out.
    const QString candidate = libDir + QLatin1String("/CsoundLib")
                              + (doubles ? QLatin1String("64") : QLatin1String())
                              + QLatin1String(".framework/Resources/Opcodes");
    // When neither folder is available the candidate stays, although it does not exist: the list
    // is then empty and getOpcodeDir() returns that path.
    const QString folder =
        (!QFileInfo::exists(candidate) && !opcodeDir.isEmpty()) ? opcodeDir : candidate;
    qCDebug(lcTools) << "PluginsPage::updateOpcodeDir " << folder;

    // A later update replaces the entries of the one before.
    QListWidget *list = m_ui->pluginsListWidget;
    list->clear();
    // AllEntries lets folders through as well, so a directory whose name ends in ".dylib" is
    // listed too.
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.dylib")}, QDir::AllEntries | QDir::NoDotAndDotDot,
                               QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1Char('.')))
            list->addItem(name);
    }
    m_opcodeDir = folder;
    list->selectAll();
}

QString PluginsPage::getOpcodeDir()
{
    return m_opcodeDir;
}

void PluginsPage::changeEvent(QEvent *event)
{
    QWizardPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}

void PluginsPage::selectionChanged()
{
    QStringList names;
    const QList<QListWidgetItem *> selected = m_ui->pluginsListWidget->selectedItems();
    for (const QListWidgetItem *entry : selected)
        names << entry->text();
    // Replaces the whole list each time; with nothing selected it stores an empty one.
    setProperty("plugins", names);
}
