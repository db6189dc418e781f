#include "utilitiesdialog.h"

#include "ui_utilitiesdialog.h"

#include "base/userprompt.h"
#include "engine/options.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <iterator>

namespace {

/// One option: its flag followed by its value. An empty field is left out, so that no flag
/// stands alone and takes the next word as its value (a bare "-s" stops pvanal, a bare "-P"
/// makes lpanal print its usage).
void addOption(QStringList &options, const char *flag, const QString &value)
{
    if (!value.isEmpty())
        options << QLatin1String(flag) + value;
}

/// A word of the command line as the main window reads it back unchanged: between double
/// quotes, with its double quotes and backslashes escaped by a backslash, when it is empty or
/// holds a blank, a double quote or a backslash (always for a file name).
QString commandWord(const QString &word, bool quote)
{
    if (!quote && !word.isEmpty() && !word.contains(QLatin1Char(' '))
        && !word.contains(QLatin1Char('"')) && !word.contains(QLatin1Char('\\')))
        return word;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : word) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

/// "-U <utility> ", each option and a blank, then both names quoted, each with a blank.
QString commandLine(const char *utility, const QStringList &options, const QString &input,
                    const QString &output)
{
    QString line = QStringLiteral("-U ") + QLatin1String(utility) + QLatin1Char(' ');
    for (const QString &option : options)
        line += commandWord(option, false) + QLatin1Char(' ');
    line +=
        commandWord(input, true) + QLatin1Char(' ') + commandWord(output, true) + QLatin1Char(' ');
    return line;
}

} // namespace

UtilitiesDialog::UtilitiesDialog(QWidget *parent, Options *options)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::UtilitiesDialog>())
    , m_options(options)
{
    m_ui->setupUi(this);
    // The manual's relative links and images resolve in its own folder.
    m_ui->helpBrowser->setAcceptRichText(true);
    m_ui->helpBrowser->setSearchPaths({m_options->csdocdir});

    connect(m_ui->tabWidget, &QTabWidget::currentChanged, this, &UtilitiesDialog::changeTab);
    connect(m_ui->cvResetPushButton, &QPushButton::released, this, &UtilitiesDialog::resetCvanal);
    connect(m_ui->cvRunPushButton, &QPushButton::released, this, &UtilitiesDialog::runCvanal);
    connect(m_ui->hetResetPushButton, &QPushButton::released, this, &UtilitiesDialog::resetHetro);
    connect(m_ui->hetRunPushButton, &QPushButton::released, this, &UtilitiesDialog::runHetro);
    connect(m_ui->lpResetPushButton, &QPushButton::released, this, &UtilitiesDialog::resetLpanal);
    connect(m_ui->lpRunPushButton, &QPushButton::released, this, &UtilitiesDialog::runLpanal);
    connect(m_ui->pvResetPushButton, &QPushButton::released, this, &UtilitiesDialog::resetPvanal);
    connect(m_ui->pvRunPushButton, &QPushButton::released, this, &UtilitiesDialog::runPvanal);
    connect(m_ui->atsaResetPushButton, &QPushButton::released, this, &UtilitiesDialog::resetAtsa);
    connect(m_ui->atsaRunPushButton, &QPushButton::released, this, &UtilitiesDialog::runAtsa);
    connect(m_ui->atsaInputToolButton, &QToolButton::released, this,
            &UtilitiesDialog::browseAtsaInput);
    connect(m_ui->atsaOutputToolButton, &QToolButton::released, this,
            &UtilitiesDialog::browseAtsaOutput);
    connect(m_ui->pvInputToolButton, &QToolButton::released, this, &UtilitiesDialog::browsePvInput);
    connect(m_ui->pvOutputToolButton, &QToolButton::released, this,
            &UtilitiesDialog::browsePvOutput);
    connect(m_ui->hetInputToolButton, &QToolButton::released, this,
            &UtilitiesDialog::browseHetInput);
    connect(m_ui->hetOutputToolButton, &QToolButton::released, this,
            &UtilitiesDialog::browseHetOutput);
    connect(m_ui->lpInputToolButton, &QToolButton::released, this, &UtilitiesDialog::browseLpInput);
    connect(m_ui->lpOutputToolButton, &QToolButton::released, this,
            &UtilitiesDialog::browseLpOutput);
    connect(m_ui->cvInputToolButton, &QToolButton::released, this, &UtilitiesDialog::browseCvInput);
    connect(m_ui->cvOutputToolButton, &QToolButton::released, this,
            &UtilitiesDialog::browseCvOutput);
    connect(m_ui->atsaInputLineEdit, &QLineEdit::textChanged, this,
            &UtilitiesDialog::setAtsaOutput);
    connect(m_ui->pvInputLineEdit, &QLineEdit::textChanged, this,
            &UtilitiesDialog::setPvanalOutput);
    connect(m_ui->hetInputLineEdit, &QLineEdit::textChanged, this,
            &UtilitiesDialog::setHetroOutput);
    connect(m_ui->lpInputLineEdit, &QLineEdit::textChanged, this,
            &UtilitiesDialog::setLpanalOutput);
    connect(m_ui->cvInputLineEdit, &QLineEdit::textChanged, this,
            &UtilitiesDialog::setCvanalOutput);

    // The form opens on the CVANAL tab, so the first page shown is cvanal's.
    changeHelp(m_options->csdocdir + QStringLiteral("/cvanal.html"));
    restoreFields();
}

UtilitiesDialog::~UtilitiesDialog() = default;

void UtilitiesDialog::restoreFields()
{
    // Each input name is set before its output name: the input's change writes a derived
    // output name, which the stored one then replaces.
    Ui::UtilitiesDialog &ui = *m_ui;
    const Options &o = *m_options;
    ui.atsaInputLineEdit->setText(o.atsaInput);
    ui.atsaOutputLineEdit->setText(o.atsaOutput);
    ui.atsaBeginLineEdit->setText(o.atsaBegin);
    ui.atsaEndLineEdit->setText(o.atsaEnd);
    ui.atsaLowestLineEdit->setText(o.atsaLowest);
    ui.atsaHighestLineEdit->setText(o.atsaHighest);
    ui.atsaDeviationLineEdit->setText(o.atsaDeviation);
    ui.atsaCycleLineEdit->setText(o.atsaCycle);
    ui.atsaHopSizeLineEdit->setText(o.atsaHopSize);
    ui.atsaMagnitudeLineEdit->setText(o.atsaMagnitude);
    ui.atsaLengthLineEdit->setText(o.atsaLength);
    ui.atsaMinSegmentLineEdit->setText(o.atsaShortestSegment);
    ui.atsaMinGapLineEdit->setText(o.atsaShortestGap);
    ui.atsaThresholdLineEdit->setText(o.atsaThreshold);
    ui.atsaLastPeakLineEdit->setText(o.atsaLastPeak);
    ui.atsaSmrLineEdit->setText(o.atsaSmr);
    ui.atsaFileTypeComboBox->setCurrentIndex(o.atsaFileType);
    ui.atsaWindowComboBox->setCurrentIndex(o.atsaWindow);

    ui.cvInputLineEdit->setText(o.cvInput);
    ui.cvOutputLineEdit->setText(o.cvOutput);
    ui.cvSrLineEdit->setText(o.cvSr);
    ui.cvBeginLineEdit->setText(o.cvBegin);
    ui.cvDurationLineEdit->setText(o.cvDuration);
    ui.cvChannelLineEdit->setText(o.cvChannel);

    ui.hetInputLineEdit->setText(o.hetInput);
    ui.hetOutputLineEdit->setText(o.hetOutput);
    ui.hetSrLineEdit->setText(o.hetSr);
    ui.hetChannelLineEdit->setText(o.hetChannel);
    ui.hetBeginLineEdit->setText(o.hetBegin);
    ui.hetDurationLineEdit->setText(o.hetDuration);
    ui.hetStartLineEdit->setText(o.hetStart);
    ui.hetPartialsLineEdit->setText(o.hetPartials);
    ui.hetMaxLineEdit->setText(o.hetMax);
    ui.hetMinLineEdit->setText(o.hetMin);
    ui.hetBreakpointsLineEdit->setText(o.hetBreakpoints);
    ui.hetCutoffLineEdit->setText(o.hetCutoff);

    ui.lpInputLineEdit->setText(o.lpInput);
    ui.lpOutputLineEdit->setText(o.lpOutput);
    ui.lpSrLineEdit->setText(o.lpSr);
    ui.lpChannelLineEdit->setText(o.lpChannel);
    ui.lpBeginLineEdit->setText(o.lpBegin);
    ui.lpDurationLineEdit->setText(o.lpDuration);
    ui.lpPolesLineEdit->setText(o.lpPoles);
    ui.lpHopSizeLineEdit->setText(o.lpHopSize);
    ui.lpLowestLineEdit->setText(o.lpLowest);
    ui.lpVerbosityComboBox->setCurrentIndex(o.lpVerbosity);
    ui.lpAlternateCheckBox->setChecked(o.lpAlternate);

    ui.pvInputLineEdit->setText(o.pvInput);
    ui.pvOutputLineEdit->setText(o.pvOutput);
    ui.pvSrLineEdit->setText(o.pvSr);
    ui.pvChannelLineEdit->setText(o.pvChannel);
    ui.pvBeginLineEdit->setText(o.pvBegin);
    ui.pvDurationLineEdit->setText(o.pvDuration);
    ui.pvFrameLineEdit->setText(o.pvFrame);
    ui.pvOverlapLineEdit->setText(o.pvOverlap);
    ui.pvWindowComboBox->setCurrentIndex(o.pvWindow);
    ui.pvBetaLineEdit->setText(o.pvBeta);
}

void UtilitiesDialog::storeFields()
{
    // "Max freq (-Q)" has no field: every dialog starts it at the form's value.
    const Ui::UtilitiesDialog &ui = *m_ui;
    Options &o = *m_options;
    o.cvInput = ui.cvInputLineEdit->text();
    o.cvOutput = ui.cvOutputLineEdit->text();
    o.cvSr = ui.cvSrLineEdit->text();
    o.cvBegin = ui.cvBeginLineEdit->text();
    o.cvDuration = ui.cvDurationLineEdit->text();
    o.cvChannel = ui.cvChannelLineEdit->text();

    o.hetInput = ui.hetInputLineEdit->text();
    o.hetOutput = ui.hetOutputLineEdit->text();
    o.hetSr = ui.hetSrLineEdit->text();
    o.hetChannel = ui.hetChannelLineEdit->text();
    o.hetBegin = ui.hetBeginLineEdit->text();
    o.hetDuration = ui.hetDurationLineEdit->text();
    o.hetStart = ui.hetStartLineEdit->text();
    o.hetPartials = ui.hetPartialsLineEdit->text();
    o.hetMax = ui.hetMaxLineEdit->text();
    o.hetMin = ui.hetMinLineEdit->text();
    o.hetBreakpoints = ui.hetBreakpointsLineEdit->text();
    o.hetCutoff = ui.hetCutoffLineEdit->text();

    o.lpInput = ui.lpInputLineEdit->text();
    o.lpOutput = ui.lpOutputLineEdit->text();
    o.lpSr = ui.lpSrLineEdit->text();
    o.lpChannel = ui.lpChannelLineEdit->text();
    o.lpBegin = ui.lpBeginLineEdit->text();
    o.lpDuration = ui.lpDurationLineEdit->text();
    o.lpPoles = ui.lpPolesLineEdit->text();
    o.lpHopSize = ui.lpHopSizeLineEdit->text();
    o.lpLowest = ui.lpLowestLineEdit->text();
    o.lpVerbosity = ui.lpVerbosityComboBox->currentIndex();
    o.lpAlternate = ui.lpAlternateCheckBox->isChecked();

    o.pvInput = ui.pvInputLineEdit->text();
    o.pvOutput = ui.pvOutputLineEdit->text();
    o.pvSr = ui.pvSrLineEdit->text();
    o.pvChannel = ui.pvChannelLineEdit->text();
    o.pvBegin = ui.pvBeginLineEdit->text();
    o.pvDuration = ui.pvDurationLineEdit->text();
    o.pvFrame = ui.pvFrameLineEdit->text();
    o.pvOverlap = ui.pvOverlapLineEdit->text();
    o.pvWindow = ui.pvWindowComboBox->currentIndex();
    o.pvBeta = ui.pvBetaLineEdit->text();

    o.atsaInput = ui.atsaInputLineEdit->text();
    o.atsaOutput = ui.atsaOutputLineEdit->text();
    o.atsaBegin = ui.atsaBeginLineEdit->text();
    o.atsaEnd = ui.atsaEndLineEdit->text();
    o.atsaLowest = ui.atsaLowestLineEdit->text();
    o.atsaHighest = ui.atsaHighestLineEdit->text();
    o.atsaDeviation = ui.atsaDeviationLineEdit->text();
    o.atsaCycle = ui.atsaCycleLineEdit->text();
    o.atsaHopSize = ui.atsaHopSizeLineEdit->text();
    o.atsaMagnitude = ui.atsaMagnitudeLineEdit->text();
    o.atsaLength = ui.atsaLengthLineEdit->text();
    o.atsaShortestSegment = ui.atsaMinSegmentLineEdit->text();
    o.atsaShortestGap = ui.atsaMinGapLineEdit->text();
    o.atsaThreshold = ui.atsaThresholdLineEdit->text();
    o.atsaLastPeak = ui.atsaLastPeakLineEdit->text();
    o.atsaSmr = ui.atsaSmrLineEdit->text();
    o.atsaFileType = ui.atsaFileTypeComboBox->currentIndex();
    o.atsaWindow = ui.atsaWindowComboBox->currentIndex();
}

void UtilitiesDialog::closeEvent(QCloseEvent *event)
{
    storeFields();
    emit Close(false);
    // Accepted here: QDialog's own handler would reject() and store a second time.
    event->accept();
}

void UtilitiesDialog::reject()
{
    storeFields();
    emit Close(false);
    QDialog::reject();
}

void UtilitiesDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}

void UtilitiesDialog::changeTab(int tab)
{
    static const char *const pages[] = {"/cvanal.html", "/hetro.html", "/lpanal.html",
                                        "/pvanal.html", "/UtilityAtsa.html"};
    if (tab < 0 || tab >= static_cast<int>(std::size(pages)))
        return;
    changeHelp(m_options->csdocdir + QLatin1String(pages[tab]));
}

void UtilitiesDialog::changeHelp(QString fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    file.close();
    m_ui->helpBrowser->setSource(QUrl::fromLocalFile(fileName));
}

QString UtilitiesDialog::outputName(const QString &input, const QString &extension)
{
    // "/my.dir/sound" has no extension: the dot belongs to a folder's name.
    const int dot = input.lastIndexOf(QLatin1Char('.'));
    const int slash = input.lastIndexOf(QLatin1Char('/'));
    return (dot > slash ? input.left(dot) : input) + extension;
}

void UtilitiesDialog::runAtsa()
{
    const Ui::UtilitiesDialog &ui = *m_ui;
    QStringList options;
    addOption(options, "-b", ui.atsaBeginLineEdit->text());
    addOption(options, "-e", ui.atsaEndLineEdit->text());
    addOption(options, "-l", ui.atsaLowestLineEdit->text());
    addOption(options, "-H", ui.atsaHighestLineEdit->text());
    addOption(options, "-d", ui.atsaDeviationLineEdit->text());
    addOption(options, "-c", ui.atsaCycleLineEdit->text());
    addOption(options, "-h", ui.atsaHopSizeLineEdit->text());
    addOption(options, "-m", ui.atsaMagnitudeLineEdit->text());
    addOption(options, "-t", ui.atsaLengthLineEdit->text());
    addOption(options, "-s", ui.atsaMinSegmentLineEdit->text());
    addOption(options, "-g", ui.atsaMinGapLineEdit->text());
    addOption(options, "-T", ui.atsaThresholdLineEdit->text());
    addOption(options, "-P", ui.atsaLastPeakLineEdit->text());
    // atsa's flag for the SMR contribution is -S (its label says -M).
    addOption(options, "-S", ui.atsaSmrLineEdit->text());
    // atsa counts file types from 1.
    addOption(options, "-F", QString::number(ui.atsaFileTypeComboBox->currentIndex() + 1));
    addOption(options, "-w", QString::number(ui.atsaWindowComboBox->currentIndex()));
    emitCommand("atsa", options, ui.atsaInputLineEdit->text(), ui.atsaOutputLineEdit->text());
}

void UtilitiesDialog::emitCommand(const char *utility, const QStringList &options,
                                  const QString &input, const QString &output)
{
    // No utility is started without a place for its result: an empty name would become a
    // file named by whatever the command line makes of it.
    if (output.trimmed().isEmpty()) {
        UserPrompt::warning(this, tr("Csound Utilities"),
                            tr("Please enter the name of the output file."));
        return;
    }
    emit runUtility(commandLine(utility, options, input, output));
}

void UtilitiesDialog::resetAtsa()
{
    Ui::UtilitiesDialog &ui = *m_ui;
    ui.atsaBeginLineEdit->setText(QStringLiteral("0.0"));
    ui.atsaEndLineEdit->setText(QStringLiteral("0.0"));
    ui.atsaLowestLineEdit->setText(QStringLiteral("20"));
    ui.atsaHighestLineEdit->setText(QStringLiteral("20000"));
    ui.atsaDeviationLineEdit->setText(QStringLiteral("0.1"));
    ui.atsaCycleLineEdit->setText(QStringLiteral("4"));
    ui.atsaHopSizeLineEdit->setText(QStringLiteral("0.25"));
    ui.atsaMagnitudeLineEdit->setText(QStringLiteral("-60"));
    ui.atsaLengthLineEdit->setText(QStringLiteral("3"));
    ui.atsaMinSegmentLineEdit->setText(QStringLiteral("3"));
    ui.atsaMinGapLineEdit->setText(QStringLiteral("3"));
    ui.atsaThresholdLineEdit->setText(QStringLiteral("30"));
    ui.atsaLastPeakLineEdit->setText(QStringLiteral("0.0"));
    ui.atsaSmrLineEdit->setText(QStringLiteral("0.5"));
    ui.atsaFileTypeComboBox->setCurrentIndex(3);
    ui.atsaWindowComboBox->setCurrentIndex(1);
}

void UtilitiesDialog::setAtsaOutput(QString name)
{
    m_ui->atsaOutputLineEdit->setText(outputName(name, QStringLiteral(".ats")));
}

void UtilitiesDialog::runPvanal()
{
    const Ui::UtilitiesDialog &ui = *m_ui;
    QStringList options;
    addOption(options, "-s", ui.pvSrLineEdit->text());
    addOption(options, "-c", ui.pvChannelLineEdit->text());
    addOption(options, "-b", ui.pvBeginLineEdit->text());
    addOption(options, "-d", ui.pvDurationLineEdit->text());
    addOption(options, "-n", ui.pvFrameLineEdit->text());
    addOption(options, "-w", ui.pvOverlapLineEdit->text());
    switch (ui.pvWindowComboBox->currentIndex()) {
    case 1:
        options << QStringLiteral("-H");
        break;
    case 2:
        options << QStringLiteral("-K");
        addOption(options, "-B", ui.pvBetaLineEdit->text());
        break;
    default: // von Hann, pvanal's own choice
        break;
    }
    emitCommand("pvanal", options, ui.pvInputLineEdit->text(), ui.pvOutputLineEdit->text());
}

void UtilitiesDialog::resetPvanal()
{
    Ui::UtilitiesDialog &ui = *m_ui;
    ui.pvSrLineEdit->clear();
    ui.pvChannelLineEdit->setText(QStringLiteral("1"));
    ui.pvBeginLineEdit->setText(QStringLiteral("0.0"));
    ui.pvDurationLineEdit->setText(QStringLiteral("0.0"));
    ui.pvFrameLineEdit->setText(QStringLiteral("1024"));
    ui.pvOverlapLineEdit->setText(QStringLiteral("4"));
    ui.pvWindowComboBox->setCurrentIndex(0);
    ui.pvBetaLineEdit->setText(QStringLiteral("6.4"));
}

void UtilitiesDialog::setPvanalOutput(QString name)
{
    m_ui->pvOutputLineEdit->setText(outputName(name, QStringLiteral(".pvx")));
}

void UtilitiesDialog::runHetro()
{
    const Ui::UtilitiesDialog &ui = *m_ui;
    QStringList options;
    addOption(options, "-s", ui.hetSrLineEdit->text());
    addOption(options, "-c", ui.hetChannelLineEdit->text());
    addOption(options, "-b", ui.hetBeginLineEdit->text());
    addOption(options, "-d", ui.hetDurationLineEdit->text());
    addOption(options, "-f", ui.hetStartLineEdit->text());
    addOption(options, "-h", ui.hetPartialsLineEdit->text());
    addOption(options, "-M", ui.hetMaxLineEdit->text());
    addOption(options, "-m", ui.hetMinLineEdit->text());
    addOption(options, "-n", ui.hetBreakpointsLineEdit->text());
    addOption(options, "-l", ui.hetCutoffLineEdit->text());
    emitCommand("hetro", options, ui.hetInputLineEdit->text(), ui.hetOutputLineEdit->text());
}

void UtilitiesDialog::resetHetro()
{
    Ui::UtilitiesDialog &ui = *m_ui;
    ui.hetSrLineEdit->setText(QStringLiteral("44100"));
    ui.hetChannelLineEdit->setText(QStringLiteral("1"));
    ui.hetBeginLineEdit->setText(QStringLiteral("0.0"));
    ui.hetDurationLineEdit->setText(QStringLiteral("0.0"));
    ui.hetStartLineEdit->setText(QStringLiteral("100.0"));
    ui.hetPartialsLineEdit->setText(QStringLiteral("10"));
    ui.hetMaxLineEdit->setText(QStringLiteral("32767"));
    ui.hetMinLineEdit->setText(QStringLiteral("64"));
    ui.hetBreakpointsLineEdit->setText(QStringLiteral("256"));
    ui.hetCutoffLineEdit->setText(QStringLiteral("0"));
}

void UtilitiesDialog::setHetroOutput(QString name)
{
    m_ui->hetOutputLineEdit->setText(outputName(name, QStringLiteral(".het")));
}

void UtilitiesDialog::runLpanal()
{
    const Ui::UtilitiesDialog &ui = *m_ui;
    QStringList options;
    addOption(options, "-s", ui.lpSrLineEdit->text());
    addOption(options, "-c", ui.lpChannelLineEdit->text());
    addOption(options, "-b", ui.lpBeginLineEdit->text());
    addOption(options, "-d", ui.lpDurationLineEdit->text());
    addOption(options, "-p", ui.lpPolesLineEdit->text());
    addOption(options, "-h", ui.lpHopSizeLineEdit->text());
    addOption(options, "-P", ui.lpLowestLineEdit->text());
    addOption(options, "-Q", ui.lpMaxLineEdit->text());
    addOption(options, "-v", QString::number(ui.lpVerbosityComboBox->currentIndex()));
    if (ui.lpAlternateCheckBox->isChecked())
        options << QStringLiteral("-a");
    emitCommand("lpanal", options, ui.lpInputLineEdit->text(), ui.lpOutputLineEdit->text());
}

void UtilitiesDialog::resetLpanal()
{
    // The file names and "Max freq (-Q)" stay.
    Ui::UtilitiesDialog &ui = *m_ui;
    ui.lpSrLineEdit->setText(QStringLiteral("44100"));
    ui.lpChannelLineEdit->setText(QStringLiteral("1"));
    ui.lpBeginLineEdit->setText(QStringLiteral("0.0"));
    ui.lpDurationLineEdit->setText(QStringLiteral("0.0"));
    ui.lpPolesLineEdit->setText(QStringLiteral("34"));
    ui.lpHopSizeLineEdit->setText(QStringLiteral("200"));
    ui.lpLowestLineEdit->clear();
    ui.lpVerbosityComboBox->setCurrentIndex(0);
    ui.lpAlternateCheckBox->setChecked(true);
}

void UtilitiesDialog::setLpanalOutput(QString name)
{
    m_ui->lpOutputLineEdit->setText(outputName(name, QStringLiteral(".lp")));
}

void UtilitiesDialog::runCvanal()
{
    const Ui::UtilitiesDialog &ui = *m_ui;
    QStringList options;
    addOption(options, "-s", ui.cvSrLineEdit->text());
    addOption(options, "-b", ui.cvBeginLineEdit->text());
    addOption(options, "-d", ui.cvDurationLineEdit->text());
    addOption(options, "-c", ui.cvChannelLineEdit->text());
    emitCommand("cvanal", options, ui.cvInputLineEdit->text(), ui.cvOutputLineEdit->text());
}

void UtilitiesDialog::resetCvanal()
{
    Ui::UtilitiesDialog &ui = *m_ui;
    ui.cvSrLineEdit->setText(QStringLiteral("44100"));
    ui.cvBeginLineEdit->setText(QStringLiteral("0.0"));
    ui.cvDurationLineEdit->setText(QStringLiteral("0.0"));
    ui.cvChannelLineEdit->clear();
}

void UtilitiesDialog::setCvanalOutput(QString name)
{
    m_ui->cvOutputLineEdit->setText(outputName(name, QStringLiteral(".cv")));
}

void UtilitiesDialog::browseInput(QLineEdit *field)
{
    const QString name = UserPrompt::getOpenFileName(this, tr("Open File"), field->text());
    if (!name.isEmpty())
        field->setText(name);
}

void UtilitiesDialog::browseOutput(QLineEdit *field)
{
    const QString name = UserPrompt::getSaveFileName(this, tr("Select File"), field->text());
    if (!name.isEmpty())
        field->setText(name);
}

void UtilitiesDialog::browseAtsaInput()
{
    browseInput(m_ui->atsaInputLineEdit);
}

void UtilitiesDialog::browseAtsaOutput()
{
    browseOutput(m_ui->atsaOutputLineEdit);
}

void UtilitiesDialog::browsePvInput()
{
    browseInput(m_ui->pvInputLineEdit);
}

void UtilitiesDialog::browsePvOutput()
{
    browseOutput(m_ui->pvOutputLineEdit);
}

void UtilitiesDialog::browseHetInput()
{
    browseInput(m_ui->hetInputLineEdit);
}

void UtilitiesDialog::browseHetOutput()
{
    browseOutput(m_ui->hetOutputLineEdit);
}

void UtilitiesDialog::browseLpInput()
{
    browseInput(m_ui->lpInputLineEdit);
}

void UtilitiesDialog::browseLpOutput()
{
    browseOutput(m_ui->lpOutputLineEdit);
}

void UtilitiesDialog::browseCvInput()
{
    browseInput(m_ui->cvInputLineEdit);
}

void UtilitiesDialog::browseCvOutput()
{
    browseOutput(m_ui->cvOutputLineEdit);
}

void UtilitiesDialog::browseFile(QString &name, QString filter)
{
    Q_UNUSED(filter)
    const QString chosen = UserPrompt::getOpenFileName(this, tr("Select File"), name);
    if (!chosen.isEmpty())
        name = chosen;
}

void UtilitiesDialog::browseDir(QString &name)
{
    const QString chosen = UserPrompt::getExistingDirectory(this, tr("Select Directory"), name);
    if (!chosen.isEmpty())
        name = chosen;
}
