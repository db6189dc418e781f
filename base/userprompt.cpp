/*
 * Puts questions to the user through Qt dialogs and returns the answer. Each prompt first looks
 * for two ways round the dialog, in a fixed order: the unattended flag, which answers as a
 * dismissed dialog would, then an installed handler, which replies to a PromptRequest with a
 * QVariant. When neither applies, a dialog opens and blocks in its own event loop. Both switches
 * are shared by the whole process and read afresh at every prompt, so a change made during one
 * prompt counts from the next, even within the loop that asks for a file to write.
 */
#include "userprompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QWidget>

namespace {

// Local to the function, so the handler is constructed on first use, whatever order other statics
// start up in. The returned reference is what lets setHandler() replace the stored object; no lock
// guards it.
UserPrompt::Handler &handler()
{
    static UserPrompt::Handler current;
    return current;
}

bool &unattended()
{
    static bool current = false;
    return current;
}

// Serves the four standard boxes. An invalid QVariant from the handler gives defaultButton, not
// dismissalAnswer(): for Yes and No with Yes as default, a handler that cancels yields Yes, while
// unattended mode yields No.
QMessageBox::StandardButton ask(PromptRequest::Kind kind, QWidget *parent, const QString &title,
                                const QString &text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    if (unattended())
        return UserPrompt::dismissalAnswer(buttons);
    if (handler()) {
        PromptRequest request;
        request.kind = kind;
        request.title = title;
        request.text = text;
        request.buttons = buttons;
        request.defaultButton = defaultButton;
        const QVariant answer = handler()(request);
        return answer.isValid() ? static_cast<QMessageBox::StandardButton>(answer.toInt())
                                : defaultButton;
    }
    switch (kind) {
    case PromptRequest::Warning:
        return QMessageBox::warning(parent, title, text, buttons, defaultButton);
    case PromptRequest::Critical:
        return QMessageBox::critical(parent, title, text, buttons, defaultButton);
    case PromptRequest::Question:
        return QMessageBox::question(parent, title, text, buttons, defaultButton);
    // Information ends up here; the wrappers below pass only the four message kinds.
    default:
        return QMessageBox::information(parent, title, text, buttons, defaultButton);
    }
}

// Needs an installed handler, which callers check first: calling an empty std::function throws.
// The start directory travels in the text field, and the button and number fields keep their
// defaults.
QVariant askFile(PromptRequest::Kind kind, const QString &caption, const QString &dir,
                 const QString &filter, const QString &selectedFilter = QString(),
                 const QString &defaultSuffix = QString())
{
    PromptRequest request;
    request.kind = kind;
    request.title = caption;
    request.text = dir;
    request.filter = filter;
    request.selectedFilter = selectedFilter;
    request.defaultSuffix = defaultSuffix;
    return handler()(request);
}

// The save dialog, or the handler in its place: the name chosen as the user typed it.
QString askSaveFile(QWidget *parent, const QString &caption, const QString &dir,
                    const QString &filter, QString *selectedFilter, bool askToReplace,
                    const QString &defaultSuffix)
{
    if (unattended())
        return QString();
    if (handler()) {
        // The handler sees the current filter and the suffix a bare name will get; the suffix goes
        // no further than this request, as the real dialog below is not told of it.
        const QVariant answer =
            askFile(PromptRequest::SaveFile, caption, dir, filter,
                    selectedFilter ? *selectedFilter : QString(), defaultSuffix);
        // A plain string leaves the caller's filter alone. An invalid QVariant also takes this way
        // and becomes an empty string, which counts as cancelled.
        if (answer.typeId() != QMetaType::QStringList)
            return answer.toString();
        const QStringList chosen = answer.toStringList();
        if (selectedFilter && chosen.size() > 1)
            *selectedFilter = chosen[1];
        // An empty list yields an empty string, so it too reads as cancelled.
        return chosen.value(0);
    }
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter,
                                        askToReplace ? QFileDialog::Options()
                                                     : QFileDialog::DontConfirmOverwrite);
}

// A message box that closes without a choice (Escape, the title bar's close button, Alt+F4)
// also when none of its buttons is an Escape button (Restore and Discard): QMessageBox keeps
// such a box open until one is pressed.
class ClosableMessageBox : public QMessageBox
{
public:
    // Decided once from the buttons given here; a button added afterwards would not change how the
    // box closes.
    ClosableMessageBox(Icon icon, const QString &title, const QString &text,
                       StandardButtons buttons, QWidget *parent)
        : QMessageBox(icon, title, text, buttons, parent)
        , m_noEscapeButton(UserPrompt::dismissalAnswer(buttons) == NoButton)
    {}

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_noEscapeButton && event->matches(QKeySequence::Cancel)) {
            // Goes through closeEvent(), so Escape and the title bar's button end the box in the
            // same way.
            close();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        // QMessageBox ignores a close event when it has no escape button to click. Going straight
        // to QDialog skips that refusal and rejects the dialog, which ends exec().
        if (m_noEscapeButton)
            QDialog::closeEvent(event); // no button clicked: NoButton
        else
            QMessageBox::closeEvent(event);
    }

private:
    const bool m_noEscapeButton;
};

} // namespace

namespace UserPrompt {

// The old handler is moved out before the new one takes its place, so a caller can keep the result
// and pass it back later to restore it.
Handler setHandler(Handler newHandler)
{
    Handler previous = std::move(handler());
    handler() = std::move(newHandler);
    return previous;
}

void setUnattended(bool value)
{
    unattended() = value;
}

bool isUnattended()
{
    return unattended();
}

void closeWaiting()
{
    // Closing a submenu makes the menu beneath it the active popup, hence the loop. The bound ends
    // it even if some popup stays open after close().
    for (int popups = 0; popups < 16; ++popups) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        if (!widget->isVisible() || !widget->isModal())
            continue;
        // A message box is closed rather than rejected so that its escape button counts as
        // clicked. If it is still visible, having no such button, it falls through to reject()
        // below.
        if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            box->close();
            if (!box->isVisible())
                continue;
        }
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            dialog->reject();
        else
            widget->close();
    }
}

QMessageBox::StandardButton dismissalAnswer(QMessageBox::StandardButtons buttons)
{
    // The order of this list is the priority: Yes with No gives No, and Ok with Cancel gives
    // Cancel.
    for (const QMessageBox::StandardButton button :
         {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Ignore,
          QMessageBox::Close}) {
        if (buttons & button)
            return button;
    }
    // Each standard button is one bit, so a value with a single bit set means a single button:
    // 0x400 & 0x3ff is 0. Two buttons leave a bit over, and no buttons at all is ruled out by the
    // zero test.
    const auto value = static_cast<unsigned>(buttons.toInt());
    if (value != 0 && (value & (value - 1)) == 0)
        return static_cast<QMessageBox::StandardButton>(value); // the only button
    return QMessageBox::NoButton;                               // no choice is made for the user
}

// Unlike ask(), builds the box itself, since the static QMessageBox functions allow neither
// replaced button texts nor a close without an escape button.
QMessageBox::StandardButton message(QWidget *parent, const PromptRequest &request)
{
    if (unattended())
        return dismissalAnswer(request.buttons);
    if (handler()) {
        const QVariant answer = handler()(request);
        return answer.isValid() ? static_cast<QMessageBox::StandardButton>(answer.toInt())
                                : request.defaultButton;
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    if (request.kind == PromptRequest::Warning)
        icon = QMessageBox::Warning;
    else if (request.kind == PromptRequest::Critical)
        icon = QMessageBox::Critical;
    else if (request.kind == PromptRequest::Question)
        icon = QMessageBox::Question;
    ClosableMessageBox box(icon, request.title, request.text, request.buttons, parent);
    box.setDefaultButton(request.defaultButton);
    for (auto it = request.buttonTexts.cbegin(); it != request.buttonTexts.cend(); ++it) {
        // Texts for buttons the box does not offer are skipped, as button() returns null for them.
        if (QAbstractButton *button = box.button(it.key()))
            button->setText(it.value());
    }
    box.exec();
    // With no button clicked, clickedButton() is null and maps to NoButton.
    return box.standardButton(box.clickedButton());
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    return ask(PromptRequest::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    return ask(PromptRequest::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return ask(PromptRequest::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return ask(PromptRequest::Question, parent, title, text, buttons, defaultButton);
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter)
{
    if (unattended())
        return QString();
    if (handler())
        return askFile(PromptRequest::OpenFile, caption, dir, filter).toString();
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter)
{
    if (unattended())
        return QStringList();
    if (handler())
        return askFile(PromptRequest::OpenFiles, caption, dir, filter).toStringList();
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter, QString *selectedFilter, bool askToReplace)
{
    return askSaveFile(parent, caption, dir, filter, selectedFilter, askToReplace, QString());
}

// Loops until a name is free or its replacement is confirmed, the user cancels, or mayWrite
// refuses. If unattended mode starts meanwhile, the replace question answers No and the next round
// returns an empty name, so the loop still ends.
QString getFileNameToWrite(QWidget *parent, const QString &caption, const QString &proposed,
                           const QString &filter, const QString &ownSuffix, QString *selectedFilter,
                           const std::function<bool(const QString &)> &mayWrite)
{
    // The dialog asks nothing itself: it would ask for the name typed, not for the one written.
    QString start = proposed;
    // A local copy, so the filter picked in one round is preselected in the next while the
    // caller's variable stays untouched unless a name is returned.
    QString chosenFilter = selectedFilter ? *selectedFilter : QString();
    for (;;) {
        const QString typed =
            askSaveFile(parent, caption, start, filter, &chosenFilter, false, ownSuffix);
        if (typed.isEmpty())
            return QString();
        // The suffix is completed before any check, so both mayWrite and the replace question
        // concern the file really written: "song" under "Python Files (*.py)" is tested as
        // "song.py".
        const QString name = withSuffix(typed, suffixForFilter(chosenFilter, ownSuffix));
        if (mayWrite && !mayWrite(name))
            return QString();
        const QFileInfo info(name);
        // exists() follows links and is false for a link whose target is gone; isSymLink() makes
        // such a name count as taken too.
        const bool taken = info.exists() || info.isSymLink();
        if (!taken
            || warning(parent, QCoreApplication::translate("Tonelith", "Tonelith"),
                       QCoreApplication::translate("Tonelith",
                                                   "%1 already exists.\nDo you want to replace it?")
                           .arg(QDir::toNativeSeparators(name)),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   == QMessageBox::Yes) {
            if (selectedFilter)
                *selectedFilter = chosenFilter;
            return name;
        }
        start = name; // the dialog again, where the user was
    }
}

QString suffixForFilter(const QString &filter, const QString &ownSuffix)
{
    // The patterns between the filter's parentheses: "*.csd *.orc" gives csd, orc.
    static const QRegularExpression patterns(QStringLiteral("\\*\\.([^\\s*.()]+)"));
    // Searching from the last parenthesis keeps a pattern-like piece of the description out of the
    // match; a filter without one is searched whole.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    QStringList suffixes;
    for (auto match = patterns.globalMatch(open < 0 ? filter : filter.mid(open)); match.hasNext();)
        suffixes << match.next().captured(1);
    // For "*.csd *.orc", an ownSuffix of "orc" is kept and "txt" gives way to "csd". The
    // comparison ignores case, but the caller's spelling is what is returned.
    if (suffixes.isEmpty() || suffixes.contains(ownSuffix, Qt::CaseInsensitive))
        return ownSuffix;
    return suffixes.constFirst();
}

// Only the last path component is tested: "/a.b/song" with "csd" becomes "/a.b/song.csd", while
// "song.v2" stays as it is because a dot anywhere in the file name counts as a suffix.
QString withSuffix(const QString &name, const QString &suffix)
{
    if (suffix.isEmpty() || QFileInfo(name).fileName().contains(QLatin1Char('.')))
        return name;
    return name + QLatin1Char('.') + suffix;
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    if (unattended())
        return QString();
    if (handler())
        return askFile(PromptRequest::Directory, caption, dir, QString()).toString();
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

// On every cancelled path the caller gets its own value back as passed, not forced into the range,
// and ok set to false when given.
double getDouble(QWidget *parent, const QString &title, const QString &label, double value,
                 double minimum, double maximum, int decimals, double step, bool *ok)
{
    bool accepted = false;
    double result = value;
    if (unattended()) {
        if (ok)
            *ok = false;
        return value;
    }
    if (handler()) {
        PromptRequest request;
        request.kind = PromptRequest::Number;
        request.title = title;
        request.text = label;
        request.value = value;
        request.minimum = minimum;
        request.maximum = maximum;
        request.decimals = decimals;
        request.step = step;
        const QVariant answer = handler()(request);
        accepted = answer.isValid();
        // A handler is not held to the range as the dialog's input field is, so its number is
        // clamped: 12 for a range of 0 to 10 gives 10.
        if (accepted)
            result = qBound(minimum, answer.toDouble(), maximum);
    } else {
        result = QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals,
                                         &accepted, Qt::WindowFlags(), step);
    }
    if (ok)
        *ok = accepted;
    return accepted ? result : value;
}

} // namespace UserPrompt
