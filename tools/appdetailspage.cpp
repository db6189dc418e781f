#include "tools/appdetailspage.h"

#include "ui_appdetailspage.h"

#include "base/userprompt.h"

#include <QEvent>

AppDetailsPage::AppDetailsPage(QWidget *parent)
    : QWizardPage(parent)
    , m_ui(std::make_unique<Ui::AppDetailsPage>())
{
    m_ui->setupUi(this);
    m_ui->tabWidget->setCurrentIndex(0);

    registerField("appName", m_ui->appNameLineEdit);
    registerField("targetDir", m_ui->targetDirLineEdit);
    registerField("autorun", m_ui->autorunCheckBox);
    registerField("useSdk", m_ui->platformComboBox);
    registerField("runMode", m_ui->runModeComboBox);
    registerField("saveState", m_ui->saveStatecheckBox);
    registerField("newParser", m_ui->newParserCheckBox);
    registerField("showRun", m_ui->showRunCheckBox);
    registerField("author", m_ui->authorLineEdit);
    registerField("version", m_ui->versionLineEdit);
    registerField("email", m_ui->emailLineEdit);
    registerField("website", m_ui->websiteLineEdit);
    registerField("instructions", m_ui->instructionsTextEdit, "plainText", SIGNAL(textChanged()));
    registerField("libDir", m_ui->libLineEdit);
    registerField("opcodeDir", m_ui->opcodeLineEdit);
    registerField("qtLibsDir", m_ui->qtLibsLineEdit);
    registerField("customPaths", m_ui->customPathsCheckBox);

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
    const QString chosen =
        UserPrompt::getExistingDirectory(this, title, this->field(field).toString());
    if (!chosen.isEmpty())
        setField(field, chosen);
}

void AppDetailsPage::browseTarget()
{
    browseInto("targetDir", tr("Select Target Directory"));
}

void AppDetailsPage::browseLibrary()
{
    browseInto("libDir", tr("Select Csound Library Directory"));
}

void AppDetailsPage::browseOpcodes()
{
    browseInto("opcodeDir", tr("Select Csound Opcodes Directory"));
}

void AppDetailsPage::browseQtLibs()
{
    browseInto("qtLibsDir", tr("Select Qt Libraries Directory"));
}

void AppDetailsPage::platformChanged(int index)
{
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
