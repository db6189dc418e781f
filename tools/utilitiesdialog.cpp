#include "utilitiesdialog.h"

#include "ui_utilitiesdialog.h"
#include "utilitytable.h"

#include "base/userprompt.h"
#include "engine/options.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QUrl>
#include <QVariant>

#include <iterator>
#include <limits>
#include <type_traits>
#include <variant>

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

/// The control's value as its field keeps it: a line edit's text, a combo box's index, a
/// check box's state.
QVariant controlValue(const QWidget *control)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (const auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentIndex();
    if (const auto *check = qobject_cast<const QCheckBox *>(control))
        return check->isChecked();
    return {};
}

void setControlValue(QWidget *control, const QVariant &value)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(value.toString());
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        combo->setCurrentIndex(value.toInt());
    else if (auto *check = qobject_cast<QCheckBox *>(control))
        check->setChecked(value.toBool());
}

/// The field's value; invalid for a row without a field.
QVariant fieldValue(const UtilityField &field, const Options &options)
{
    return std::visit(
        [&options](auto member) { return member ? QVariant(options.*member) : QVariant(); }, field);
}

void setFieldValue(const UtilityField &field, Options &options, const QVariant &value)
{
    std::visit(
        [&options, &value](auto member) {
            using Value = std::remove_reference_t<decltype(options.*member)>;
            if (member)
                options.*member = value.value<Value>();
        },
        field);
}

/// The row's option from its control, added to `options` unless it gives none.
void addRowOption(QStringList &options, const UtilityRow &row, const QWidget *control)
{
    if (const auto *combo = qobject_cast<const QComboBox *>(control)) {
        const QString item =
            QString::fromLatin1(row.flag).split(QLatin1Char('|')).value(combo->currentIndex());
        if (!item.isEmpty())
            options << item;
    } else if (const auto *check = qobject_cast<const QCheckBox *>(control)) {
        if (check->isChecked())
            options << QLatin1String(row.flag);
    } else {
        addOption(options, row.flag, controlValue(control).toString());
    }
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
    for (const UtilityTable &utility : UtilityTables::all()) {
        const QString prefix = QLatin1String(utility.prefix);
        auto *runButton =
            qobject_cast<QPushButton *>(control(prefix + QLatin1String("RunPushButton")));
        auto *resetButton =
            qobject_cast<QPushButton *>(control(prefix + QLatin1String("ResetPushButton")));
        auto *input = qobject_cast<QLineEdit *>(control(prefix + QLatin1String("InputLineEdit")));
        auto *output = qobject_cast<QLineEdit *>(control(prefix + QLatin1String("OutputLineEdit")));
        auto *browseIn =
            qobject_cast<QToolButton *>(control(prefix + QLatin1String("InputToolButton")));
        auto *browseOut =
            qobject_cast<QToolButton *>(control(prefix + QLatin1String("OutputToolButton")));
        if (!runButton || !resetButton || !input || !output || !browseIn || !browseOut)
            continue;
        connect(runButton, &QPushButton::released, this, [this, &utility] { run(utility); });
        connect(resetButton, &QPushButton::released, this, [this, &utility] { reset(utility); });
        connect(browseIn, &QToolButton::released, this, [this, input] { browseInput(input); });
        connect(browseOut, &QToolButton::released, this, [this, output] { browseOutput(output); });
        const QString extension = QLatin1String(utility.extension);
        connect(input, &QLineEdit::textChanged, this, [output, extension](const QString &name) {
            output->setText(outputName(name, extension));
        });
    }

    // The form opens on the CVANAL tab, so the first page shown is cvanal's.
    changeHelp(m_options->csdocdir + QStringLiteral("/cvanal.html"));
    restoreFields();
}

UtilitiesDialog::~UtilitiesDialog() = default;

QWidget *UtilitiesDialog::control(const QString &name) const
{
    auto *found = findChild<QWidget *>(name);
    if (!found)
        qWarning() << "UtilitiesDialog: the form has no control" << name;
    return found;
}

void UtilitiesDialog::restoreFields()
{
    // Each input name is set before its output name: the input's change writes a derived
    // output name, which the stored one then replaces.
    for (const UtilityTable &utility : UtilityTables::all()) {
        for (const UtilityRow &row : utility.rows) {
            const QVariant value = fieldValue(row.field, *m_options);
            if (value.isValid())
                setControlValue(control(QLatin1String(row.control)), value);
        }
    }
}

void UtilitiesDialog::storeFields()
{
    for (const UtilityTable &utility : UtilityTables::all()) {
        for (const UtilityRow &row : utility.rows)
            setFieldValue(row.field, *m_options, controlValue(control(QLatin1String(row.control))));
    }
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

void UtilitiesDialog::run(const UtilityTable &utility)
{
    QStringList options;
    QString input;
    QString output;
    for (const UtilityRow &row : utility.rows) {
        QWidget *rowControl = control(QLatin1String(row.control));
        if (row.role == UtilityRow::Role::Input) {
            input = controlValue(rowControl).toString();
        } else if (row.role == UtilityRow::Role::Output) {
            output = controlValue(rowControl).toString();
        } else if (!row.after
                   || (!options.isEmpty() && options.last() == QLatin1String(row.after))) {
            // The utilities read a text that is no number as 0 or as their default, and
            // run: nothing starts until every option given is a number of its range.
            if (auto *edit = qobject_cast<QLineEdit *>(rowControl);
                edit && !row.number.takes(edit->text())) {
                refuseNumber(edit, row.number);
                return;
            }
            addRowOption(options, row, rowControl);
        }
    }
    emitCommand(utility.command, options, input, output);
}

void UtilitiesDialog::refuseNumber(QLineEdit *field, const UtilityNumber &number)
{
    QString name = field->objectName();
    for (const QLabel *label : findChildren<QLabel *>()) {
        if (label->buddy() == field) {
            name = label->text().remove(QLatin1Char('&'));
            break;
        }
    }
    UserPrompt::warning(this, tr("Tonelith"),
                        tr("\"%1\" takes %2: \"%3\" is none.\nThe utility was not started.")
                            .arg(name, rangeText(number), field->text()));
    field->setFocus();
    field->selectAll();
}

QString UtilitiesDialog::rangeText(const UtilityNumber &number)
{
    const auto shown = [](double value) { return QLocale::c().toString(value, 'g', 10); };
    const bool whole = number.kind == UtilityNumber::Kind::Integer;
    const bool noMinimum = number.minimum <= -std::numeric_limits<double>::max();
    const bool noMaximum = number.maximum >= (whole ? double(std::numeric_limits<int>::max())
                                                    : std::numeric_limits<double>::max());
    const QString min = shown(number.minimum);
    const QString max = shown(number.maximum);
    if (noMaximum) {
        if (number.aboveMinimum)
            return whole ? tr("a whole number above %1").arg(min)
                         : tr("a number above %1").arg(min);
        return whole ? tr("a whole number of %1 or more").arg(min)
                     : tr("a number of %1 or more").arg(min);
    }
    if (noMinimum)
        return whole ? tr("a whole number of %1 or less").arg(max)
                     : tr("a number of %1 or less").arg(max);
    if (number.aboveMinimum)
        return tr("a number above %1, up to %2").arg(min, max);
    if (number.belowMaximum)
        return tr("a number from %1 to below %2").arg(min, max);
    return whole ? tr("a whole number from %1 to %2").arg(min, max)
                 : tr("a number from %1 to %2").arg(min, max);
}

void UtilitiesDialog::emitCommand(const char *utility, const QStringList &options,
                                  const QString &input, const QString &output)
{
    // No utility is started without a place for its result: an empty name would become a
    // file named by whatever the command line makes of it.
    if (output.trimmed().isEmpty()) {
        UserPrompt::warning(this, tr("Tonelith"), tr("Please enter the name of the output file."));
        return;
    }
    emit runUtility(commandLine(utility, options, input, output));
}

void UtilitiesDialog::reset(const UtilityTable &utility)
{
    // The record's initializers are the defaults.
    const Options defaults(nullptr);
    for (const UtilityRow &row : utility.rows) {
        const QVariant value = fieldValue(row.field, defaults);
        if (row.role == UtilityRow::Role::Option && row.reset && value.isValid())
            setControlValue(control(QLatin1String(row.control)), value);
    }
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
