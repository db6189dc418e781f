/*
 * Collects the build settings and publishes them as wizard fields. Names of the recorded fields
 * come from AppWizard::fieldName, so this page and the wizard's setProperties and properties
 * address the same entries. The browse buttons go through browseInto, which reads and writes a
 * field rather than a widget. Changes of platform, library or opcode folder are passed on as
 * signals without arguments, so a listener has to read the fields itself.
 */
#include "tools/appdetailspage.h"

#include "ui_appdetailspage.h"

#include "base/userprompt.h"
#include "tools/appwizard.h"

#include <QEvent>

AppDetailsPage::AppDetailsPage(QWidget *parent)
    : QWizardPage(parent)
    , m_ui(std::make_unique<Ui::AppDetailsPage>())
{
    m_ui->setupUi(this);
    // Opens on the first tab, whichever tab the form was saved with.
    m_ui->tabWidget->setCurrentIndex(0);

    // The fields the record keeps take their names from the wizard's table.
    const auto name = [](AppWizardField::Member member) {
        // fieldName returns null for a member without a row in the table, such as date, so a new
        // recorded field needs its row there before it is registered here.
        return QString::fromLatin1(AppWizard::fieldName(member));
    };
    registerField(name(&AppProperties::appName), m_ui->appNameLineEdit);
    registerField(name(&AppProperties::targetDir), m_ui->targetDirLineEdit);
    registerField(name(&AppProperties::autorun), m_ui->autorunCheckBox);
    // A combo box field carries the current index, so this field is an integer although useSdk is
    // a bool in the record.
    registerField(name(&AppProperties::useSdk), m_ui->platformComboBox);
    registerField(name(&AppProperties::runMode), m_ui->runModeComboBox);
    registerField(name(&AppProperties::saveState), m_ui->saveStatecheckBox);
    registerField(name(&AppProperties::newParser), m_ui->newParserCheckBox);
    registerField(name(&AppProperties::showRun), m_ui->showRunCheckBox);
    registerField(name(&AppProperties::author), m_ui->authorLineEdit);
    registerField(name(&AppProperties::version), m_ui->versionLineEdit);
    registerField(name(&AppProperties::email), m_ui->emailLineEdit);
    registerField(name(&AppProperties::website), m_ui->websiteLineEdit);
    // QWizard has no default property for text edits, so the property and its change signal are
    // named here.
    registerField(name(&AppProperties::instructions), m_ui->instructionsTextEdit, "plainText",
                  SIGNAL(textChanged()));
    registerField(name(&AppProperties::libDir), m_ui->libLineEdit);
    registerField(name(&AppProperties::opcodeDir), m_ui->opcodeLineEdit);
    registerField("qtLibsDir", m_ui->qtLibsLineEdit); // not kept in the record
    registerField(name(&AppProperties::useCustomPaths), m_ui->customPathsCheckBox);

    connect(m_ui->browseTargetButton, &QPushButton::released, this, &AppDetailsPage::browseTarget);
    connect(m_ui->browseLibraryButton, &QPushButton::released, this,
            &AppDetailsPage::browseLibrary);
    connect(m_ui->browseOpcodesButton, &QPushButton::released, this,
            &AppDetailsPage::browseOpcodes);
    connect(m_ui->browseQtLibsButton, &QToolButton::released, this, &AppDetailsPage::browseQtLibs);
    connect(m_ui->opcodeLineEdit, &QLineEdit::textChanged, this, &AppDetailsPage::opcodeDirChanged);
    connect(m_ui->libLineEdit, &QLineEdit::textChanged, this, &AppDetailsPage::libDirChanged);
    connect(m_ui->platformComboBox, &QComboBox::currentIndexChanged, this,
            &AppDetailsPage::platformChanged);
}

AppDetailsPage::~AppDetailsPage() = default;

void AppDetailsPage::setUnreadableSectionNoteShown(bool shown)
{
    m_ui->unreadableSectionNoteLabel->setVisible(shown);
}

void AppDetailsPage::changeEvent(QEvent *event)
{
    QWizardPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi sets the combo boxes' item texts; their indexes stay.
        m_ui->retranslateUi(this);
    }
}

void AppDetailsPage::browseInto(const char *field, const QString &title)
{
    // An empty result leaves the field as it was. A chosen folder goes into the line edit, so for
    // the library and opcode folders the matching change signal follows.
    const QString chosen =
        UserPrompt::getExistingDirectory(this, title, this->field(field).toString());
    if (!chosen.isEmpty())
        setField(field, chosen);
}

void AppDetailsPage::browseTarget()
{
    browseInto(AppWizard::fieldName(&AppProperties::targetDir), tr("Select Target Directory"));
}

void AppDetailsPage::browseLibrary()
{
    browseInto(AppWizard::fieldName(&AppProperties::libDir), tr("Select Csound Library Directory"));
}

void AppDetailsPage::browseOpcodes()
{
    browseInto(AppWizard::fieldName(&AppProperties::opcodeDir),
               tr("Select Csound Opcodes Directory"));
}

void AppDetailsPage::browseQtLibs()
{
    browseInto("qtLibsDir", tr("Select Qt Libraries Directory"));
}

void AppDetailsPage::platformChanged(int index)
{
    // Index 0 is the local build, the one choice for which the two tabs are enabled. They are
    // switched before the signal goes out, so a listener finds them in their new state. Setting
    // the same index again does not run this slot.
    const bool local = index == 0;
    m_ui->tab_2->setEnabled(local);
    m_ui->tab_3->setEnabled(local);
    emit platformChangedSignal();
}

void AppDetailsPage::opcodeDirChanged()
{
    emit opcodeDirChangedSignal();
}

void AppDetailsPage::libDirChanged()
{
    emit libDirChangedSignal();
}
