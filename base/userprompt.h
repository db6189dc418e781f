#pragma once

#include <QMap>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

/// One question put to the user: a message box or a file dialog.
struct PromptRequest
{
    enum Kind {
        Information,
        Warning,
        Critical,
        Question,
        OpenFile,
        OpenFiles,
        SaveFile,
        Directory,
        Number
    };
    Kind kind = Information;
    QString title;
    QString text;           // message text, or the file dialog's start directory
    QString filter;         // file dialogs only
    QString selectedFilter; // save dialogs: the filter shown first
    QString defaultSuffix;  // getFileNameToWrite(): the suffix a name typed without one gets
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // Message boxes of message() only: the texts some buttons show in place of their standard
    // ones ("Restore" on QMessageBox::Yes).
    QMap<QMessageBox::StandardButton, QString> buttonTexts;
    // Number dialogs only: the starting value, its range, decimals and step.
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    int decimals = 0;
    double step = 1.0;
};

/// The one door through which the program asks the user something. Normally it shows the
/// Qt dialog; tests install a handler that answers instead (and may record the requests).
/// GUI thread only.
namespace UserPrompt {

/// Answers a request: a QMessageBox::StandardButton (as int) for message boxes, a QString
/// for OpenFile, SaveFile and Directory, a QStringList for OpenFiles, a double for Number (an
/// invalid QVariant when the user cancels). A SaveFile answer may also be a QStringList of the
/// name and the filter the user chose.
using Handler = std::function<QVariant(const PromptRequest &)>;

/// Installs `handler` (an empty one restores the real dialogs). Returns the previous one.
Handler setHandler(Handler handler);

/// While set, nobody is there to answer (the program ends on a signal): no dialog is shown and
/// no handler asked; every question is answered as if its box had been closed: a message box
/// with dismissalAnswer(), a file dialog with nothing chosen, a number dialog cancelled.
void setUnattended(bool unattended);
bool isUnattended();

/// Closes the menus and the modal dialogs that wait for the user, those of the prompts above
/// and any other; each ends its own event loop once control returns to it. A message box
/// closes with its Escape key's button (dismissalAnswer()).
void closeWaiting();

/// The answer of a message box offering `buttons` that is closed without a choice, as its
/// Escape key gives it: Cancel, else No, else Abort, else Ignore, else Close, else its only
/// button; NoButton when it offers several others.
QMessageBox::StandardButton dismissalAnswer(QMessageBox::StandardButtons buttons);

QMessageBox::StandardButton
information(QWidget *parent, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton
warning(QWidget *parent, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton
critical(QWidget *parent, const QString &title, const QString &text,
         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton
question(QWidget *parent, const QString &title, const QString &text,
         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

/// A message box of the request's kind (Information to Question), title, text, buttons,
/// default button and button texts. A box closed without a choice answers NoButton.
QMessageBox::StandardButton message(QWidget *parent, const PromptRequest &request);

/// File dialogs: an empty result means the user cancelled.
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString());
QStringList getOpenFileNames(QWidget *parent, const QString &caption,
                             const QString &dir = QString(), const QString &filter = QString());
/// `selectedFilter`, when given, names the filter shown first and receives the one chosen.
/// With `askToReplace` false the dialog does not ask before it names an existing file: the
/// caller asks, for the name it makes of the one chosen.
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                        const QString &filter = QString(), QString *selectedFilter = nullptr,
                        bool askToReplace = true);
/// The name of a file to write, chosen in a save dialog (caption, proposed path, filter, and
/// selectedFilter as for getSaveFileName()). A name typed without a suffix (its file name holds
/// no dot, whatever its folders hold) gets the chosen filter's, else `ownSuffix`
/// (suffixForFilter()). Then `mayWrite`, when given, may refuse that name, having said why: the
/// result is empty. An existing file of that name is replaced only when the user says so;
/// otherwise the dialog comes back with the name. Empty when the user cancels.
QString getFileNameToWrite(QWidget *parent, const QString &caption, const QString &proposed,
                           const QString &filter, const QString &ownSuffix,
                           QString *selectedFilter = nullptr,
                           const std::function<bool(const QString &)> &mayWrite = {});
/// The suffix, without its dot, that a name typed without one gets when `filter` (one entry of
/// a dialog's filter list, "Python Files (*.py)") is chosen: `ownSuffix` when the filter lists
/// it or lists no suffix ("All Files (*)"), else the filter's first.
QString suffixForFilter(const QString &filter, const QString &ownSuffix);
/// `name` with "." and `suffix` appended when its file name holds no dot and `suffix` is not
/// empty; else `name` as it is.
QString withSuffix(const QString &name, const QString &suffix);
QString getExistingDirectory(QWidget *parent, const QString &caption,
                             const QString &dir = QString());

/// A number dialog: the number chosen (within minimum..maximum), or value when the user
/// cancels; ok (when given) tells which.
double getDouble(QWidget *parent, const QString &title, const QString &label, double value,
                 double minimum, double maximum, int decimals, double step = 1.0,
                 bool *ok = nullptr);

} // namespace UserPrompt
