#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class Options;
class QCloseEvent;
class QEvent;
class QLineEdit;
struct UtilityNumber;
struct UtilityTable;

namespace Ui {
class UtilitiesDialog;
}

/// "Csound Utilities": a non-modal dialog with a tab for each of the analysis utilities
/// cvanal, hetro, lpanal, pvanal and atsa, beside the manual's page of the current one. A Run
/// button turns its tab into one utility command line and emits it with runUtility; the main
/// window runs it. The fields are kept in the Options record when the dialog closes and
/// shown again by the next dialog, for as long as the program runs. GUI thread only.
class UtilitiesDialog : public QDialog
{
    Q_OBJECT
public:
    /// Builds the dialog over the main window's record (not owned), its fields restored from
    /// the record, on the CVANAL tab with cvanal's manual page.
    UtilitiesDialog(QWidget *parent, Options *options);
    ~UtilitiesDialog() override;

    /// Shows the file in the help view when it can be read; otherwise the view keeps its page.
    void changeHelp(QString fileName);
    /// General pickers: a file to open, a folder; a non-empty choice replaces `name`. The filter
    /// is not used.
    void browseFile(QString &name, QString filter);
    void browseDir(QString &name);

    /// The output name for an input name: the input without its extension (the part after a
    /// last "." that follows the last "/"), then `extension` (".ats").
    static QString outputName(const QString &input, const QString &extension);

signals:
    /// A complete utility command line: "-U <utility> ", each option and a blank, the input
    /// and the output name each between double quotes and followed by a blank. An option that
    /// is empty or holds a blank, a double quote or a backslash is quoted too; within quotes a
    /// double quote or a backslash is escaped by a backslash. Never with an empty output name,
    /// nor with an option whose field holds what is no number of the field's range.
    void runUtility(QString flags);
    /// Emitted with false whenever the dialog closes.
    void Close(bool visible);

protected:
    void closeEvent(QCloseEvent *event) override;
    /// Escape closes the dialog as its close button does.
    void reject() override;
    void changeEvent(QEvent *event) override;

private slots:
    void changeTab(int tab);

private:
    /// Emits the command line of the utility, or, without an output name, tells the user.
    void emitCommand(const char *utility, const QStringList &options, const QString &input,
                     const QString &output);
    /// Builds the utility's command line from its tab and emits it; a number field whose
    /// text is no number of its range starts nothing and is named to the user.
    void run(const UtilityTable &utility);
    /// Tells the user which field holds what is no number of its range, and focuses it.
    void refuseNumber(QLineEdit *field, const UtilityNumber &number);
    /// "a whole number from 1 to 50", "a number above 0", ...
    static QString rangeText(const UtilityNumber &number);
    /// Gives the tab's options their defaults; the file names and the options Reset leaves
    /// (LPANAL's highest frequency) stay.
    void reset(const UtilityTable &utility);
    void restoreFields();
    void storeFields();
    void browseInput(QLineEdit *field);
    void browseOutput(QLineEdit *field);
    /// The tab's control named `name`; null (with a warning) when the form has none.
    QWidget *control(const QString &name) const;

    std::unique_ptr<Ui::UtilitiesDialog> m_ui;
    Options *m_options = nullptr;
};
