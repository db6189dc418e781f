/*
 * Checks the calls that ask the user something, from message boxes to file dialogs, without a
 * person at the screen. A request goes to a handler the test has set, to the unattended answers
 * when that mode is on, or, in one test, to a real box that the test closes itself. Handler and
 * unattended mode are set through static calls and outlast a test, so a test that sets them puts
 * them back at its end. The other checks are about names: which suffix a typed file name gets, and
 * when the user is asked about replacing an existing file.
 */
#include "base/userprompt.h"

#include "tests/realmessagebox.h"
#include "tests/testing.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class tst_UserPrompt : public QObject
{
    Q_OBJECT
private slots:
    void handlerAnswersAndSeesTheRequest();
    void unattendedAnswers_data();
    void unattendedAnswers();
    void unattendedAsksNobody();
    void boxClosedUnanswered_data();
    void boxClosedUnanswered();
    void suffixes_data();
    void suffixes();
    void fileNameToWrite_data();
    void fileNameToWrite();
};

void tst_UserPrompt::handlerAnswersAndSeesTheRequest()
{
    QList<PromptRequest> seen;
    // The answer's type follows the kind of request: a path as a string for a file dialog, a
    // button as an int for a question.
    UserPrompt::setHandler([&seen](const PromptRequest &request) -> QVariant {
        seen.append(request);
        if (request.kind == PromptRequest::SaveFile)
            return QStringLiteral("/tmp/x.csd");
        return int(QMessageBox::No);
    });
    QCOMPARE(UserPrompt::question(nullptr, "Save?", "Save changes?"), QMessageBox::No);
    QCOMPARE(UserPrompt::getSaveFileName(nullptr, "Save As", "/tmp", "*.csd"),
             QStringLiteral("/tmp/x.csd"));
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].kind, PromptRequest::Question);
    QCOMPARE(seen[0].text, QStringLiteral("Save changes?"));
    QCOMPARE(seen[1].filter, QStringLiteral("*.csd"));
    // The handler holds a reference to seen, which ends with this function, so it must not stay
    // set.
    UserPrompt::setHandler({});
}

void tst_UserPrompt::unattendedAnswers_data()
{
    using B = QMessageBox;
    QTest::addColumn<B::StandardButtons>("buttons");
    QTest::addColumn<B::StandardButton>("defaultButton");
    QTest::addColumn<B::StandardButton>("expected");
    // clang-format off
    QTest::addRow("save question")   << (B::Yes | B::No | B::Cancel) << B::Yes     << B::Cancel;
    QTest::addRow("yes or no")       << (B::Yes | B::No)             << B::Yes     << B::No;
    QTest::addRow("open or cancel")  << (B::Open | B::Cancel)        << B::Open    << B::Cancel;
    // Neither button backs out without a consequence, so the answer is NoButton, which is not one
    // of the buttons offered.
    QTest::addRow("save or discard") << (B::Save | B::Discard)       << B::Save    << B::NoButton;
    QTest::addRow("ok alone")        << B::StandardButtons(B::Ok)    << B::NoButton << B::Ok;
    QTest::addRow("retry or close")  << (B::Retry | B::Close)        << B::Retry   << B::Close;
    // clang-format on
}

void tst_UserPrompt::unattendedAnswers()
{
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, defaultButton);
    QFETCH(QMessageBox::StandardButton, expected);
    QCOMPARE(UserPrompt::dismissalAnswer(buttons), expected);
    int asked = 0;
    // Yes is no row's expected answer, so an unattended call that still reached the handler would
    // show up in the result as well as in the count.
    UserPrompt::setHandler([&asked](const PromptRequest &) -> QVariant {
        ++asked;
        return int(QMessageBox::Yes);
    });
    UserPrompt::setUnattended(true);
    QVERIFY(UserPrompt::isUnattended());
    QCOMPARE(UserPrompt::warning(nullptr, "Tonelith", "Sure?", buttons, defaultButton), expected);
    QCOMPARE(UserPrompt::question(nullptr, "Tonelith", "Sure?", buttons, defaultButton), expected);
    UserPrompt::setUnattended(false);
    QCOMPARE(asked, 0);
    // Attended again, the handler's Yes comes back as it is, even in rows such as Retry and Close
    // that offer no Yes.
    QCOMPARE(UserPrompt::warning(nullptr, "Tonelith", "Sure?", buttons, defaultButton),
             QMessageBox::Yes);
    QCOMPARE(asked, 1);
    UserPrompt::setHandler({});
}

void tst_UserPrompt::unattendedAsksNobody()
{
    // Without a handler a real dialog would wait for an answer: none is shown.
    UserPrompt::setHandler({});
    UserPrompt::setUnattended(true);
    // File dialogs answer as if cancelled, with an empty name or list.
    QCOMPARE(UserPrompt::getOpenFileName(nullptr, "Open", "/tmp"), QString());
    QCOMPARE(UserPrompt::getOpenFileNames(nullptr, "Open", "/tmp"), QStringList());
    QCOMPARE(UserPrompt::getSaveFileName(nullptr, "Save As", "/tmp", "*.csd"), QString());
    QCOMPARE(UserPrompt::getExistingDirectory(nullptr, "Folder", "/tmp"), QString());
    // Set to true first, so the check below proves that getDouble() writes false. The number it
    // returns is the starting value, 2.5.
    bool ok = true;
    QCOMPARE(UserPrompt::getDouble(nullptr, "Number", "Value", 2.5, 0, 10, 1, 1, &ok), 2.5);
    QVERIFY(!ok);
    QCOMPARE(UserPrompt::information(nullptr, "Record", "Recorded to audiofile x.wav"),
             QMessageBox::Ok);
    UserPrompt::setUnattended(false);
    QVERIFY(!UserPrompt::isUnattended());
}

void tst_UserPrompt::boxClosedUnanswered_data()
{
    using B = QMessageBox;
    QTest::addColumn<B::StandardButtons>("buttons");
    QTest::addColumn<bool>("escape"); // Escape, else closed as the window manager closes it
    QTest::addColumn<B::StandardButton>("expected");
    // clang-format off
    QTest::addRow("restore or discard, Escape")  << (B::Yes | B::Discard) << true  << B::NoButton;
    QTest::addRow("restore or discard, closed")  << (B::Yes | B::Discard) << false << B::NoButton;
    QTest::addRow("save or discard, Escape")     << (B::Save | B::Discard) << true << B::NoButton;
    QTest::addRow("yes or no, Escape")           << (B::Yes | B::No)      << true  << B::No;
    QTest::addRow("yes or no, closed")           << (B::Yes | B::No)      << false << B::No;
    // clang-format on
}

void tst_UserPrompt::boxClosedUnanswered()
{
    // A real box: Escape, or the title bar's close button and Alt+F4 (a close event from the
    // window manager), end it without a choice, whatever its buttons.
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(bool, escape);
    QFETCH(QMessageBox::StandardButton, expected);
    PromptRequest request;
    request.kind = PromptRequest::Warning;
    request.title = QStringLiteral("Tonelith");
    request.text = QStringLiteral("Restore?");
    request.buttons = buttons;
    // Ok is in none of the rows, so the comparison fails if message() has not returned an answer.
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    // message() does not return until the box has ended, so the second function, which acts on the
    // open box, is handed over beforehand.
    QVERIFY(actOnRealBox([&] { answer = UserPrompt::message(nullptr, request); },
                         [escape](QMessageBox *box) {
                             if (escape)
                                 QTest::keyClick(box, Qt::Key_Escape);
                             else
                                 box->close();
                         }));
    QCOMPARE(answer, expected);
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_UserPrompt::suffixes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter"); // the one chosen
    QTest::addColumn<QString>("own");    // the document's suffix
    QTest::addColumn<QString>("written");
    const QString known = QStringLiteral("Known Files (*.csd *.orc *.sco *.py *.udo *.html)");
    const QString csound =
        QStringLiteral("Csound Files (*.csd *.orc *.sco *.udo *.inc *.CSD *.ORC*.SCO *.UDO)");
    const QString python = QStringLiteral("Python Files (*.py)");
    const QString all = QStringLiteral("All Files (*)");
    // clang-format off
    QTest::addRow("bare name")              << "/w/mywork"            << known  << "csd" << "/w/mywork.csd";
    // The dot in album.2024 belongs to the folder; the file name itself has none, so the suffix is
    // still added.
    QTest::addRow("dotted folder")          << "/w/album.2024/mywork" << known  << "csd" << "/w/album.2024/mywork.csd";
    QTest::addRow("dotted home")            << "/home/j.smith/mywork" << known  << "csd" << "/home/j.smith/mywork.csd";
    QTest::addRow("a suffix of its own")    << "/w/mywork.orc"        << known  << "csd" << "/w/mywork.orc";
    // A dot in the file name counts as a suffix already there, even .v2, which the filter does not
    // list.
    QTest::addRow("any dot in the name")    << "/w/take.v2"           << known  << "csd" << "/w/take.v2";
    QTest::addRow("python document")        << "/w/tool2"             << known  << "py"  << "/w/tool2.py";
    QTest::addRow("python filter chosen")   << "/w/tool2"             << python << "csd" << "/w/tool2.py";
    QTest::addRow("own suffix in filter")   << "/w/part"              << csound << "orc" << "/w/part.orc";
    // The suffix keeps the document's capitals rather than turning into the filter's lower-case
    // orc.
    QTest::addRow("own suffix, other case") << "/w/part"              << csound << "ORC" << "/w/part.ORC";
    // The document's py is not in this filter, so the filter's first suffix, csd, is used instead.
    QTest::addRow("filter without own")     << "/w/part"              << csound << "py"  << "/w/part.csd";
    QTest::addRow("all files")              << "/w/mywork"            << all    << "py"  << "/w/mywork.py";
    QTest::addRow("no filter")              << "/w/mywork"            << ""     << "bin" << "/w/mywork.bin";
    QTest::addRow("nothing to add")         << "/w/mywork"            << all    << ""    << "/w/mywork";
    // clang-format on
}

void tst_UserPrompt::suffixes()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, own);
    QFETCH(QString, written);
    // Two steps: suffixForFilter() picks a suffix from the filter and the document's own, then
    // withSuffix() adds it if the file name has no dot.
    QCOMPARE(UserPrompt::withSuffix(typed, UserPrompt::suffixForFilter(filter, own)), written);
}

void tst_UserPrompt::fileNameToWrite_data()
{
    // The dialog's answers, then what is asked and what comes back. A folder holds mywork.csd.
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<bool>("mayWrite");   // the caller lets the name be written
    QTest::addColumn<int>("questions");   // "already exists" questions asked
    QTest::addColumn<int>("dialogs");     // times the dialog was shown
    QTest::addColumn<QString>("written"); // relative to the folder; "" for nothing
    const QVariant no = int(QMessageBox::No);
    const QVariant yes = int(QMessageBox::Yes);
    // clang-format off
    QTest::addRow("new name")             << QVariantList{"fresh"}                     << true  << 0 << 1 << "fresh.csd";
    QTest::addRow("existing, replaced")   << QVariantList{"mywork", yes}               << true  << 1 << 1 << "mywork.csd";
    QTest::addRow("existing, typed whole") << QVariantList{"mywork.csd", yes}          << true  << 1 << 1 << "mywork.csd";
    // The first answer names an existing file, so one question follows. No opens the dialog a
    // second time, and other.csd is new, so nothing more is asked: 1 question, 2 dialogs.
    QTest::addRow("existing, then other") << QVariantList{"mywork", no, "other"}       << true  << 1 << 2 << "other.csd";
    QTest::addRow("existing, cancelled")  << QVariantList{"mywork", no, QString()}     << true  << 1 << 2 << "";
    // mywork.csd exists, yet there are 0 questions: the caller's refusal comes first and ends the
    // call with an empty name, without another dialog.
    QTest::addRow("refused by the caller") << QVariantList{"mywork"}                   << false << 0 << 1 << "";
    QTest::addRow("cancelled")            << QVariantList{QString()}                   << true  << 0 << 1 << "";
    // A list carries the name and the filter picked in the dialog, which turns the suffix from csd
    // into py.
    QTest::addRow("filter chosen")        << QVariantList{QStringList{"tool", "Python Files (*.py)"}}
                                          << true << 0 << 1 << "tool.py";
    // clang-format on
}

// The question whether to replace a file is asked for the name that is written, suffix and
// all, after the caller has accepted that name; No brings the dialog back with it.
void tst_UserPrompt::fileNameToWrite()
{
    QFETCH(QVariantList, answers);
    QFETCH(bool, mayWrite);
    QFETCH(int, questions);
    QFETCH(int, dialogs);
    QFETCH(QString, written);
    const QTemporaryDir dir;
    // Makes mywork and mywork.csd meet an existing file; fresh, other and tool are new names in
    // this folder.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("mywork.csd")), "precious\n"));
    QList<PromptRequest> seen;
    UserPrompt::setHandler([&](const PromptRequest &request) -> QVariant {
        seen.append(request);
        // Each request uses up one answer in turn. When they run out, the handler works with an
        // invalid QVariant.
        QVariant answer = answers.isEmpty() ? QVariant() : answers.takeFirst();
        if (request.kind != PromptRequest::SaveFile)
            return answer;
        if (answer.typeId() == QMetaType::QStringList) {
            QStringList chosen = answer.toStringList();
            chosen[0] = dir.filePath(chosen[0]);
            return chosen;
        }
        // An empty answer stands for a cancelled dialog and must stay empty; joined to dir it
        // would become the folder's path.
        return answer.toString().isEmpty() ? QString() : dir.filePath(answer.toString());
    });
    QStringList offered;
    const QString filter = QStringLiteral("Known Files (*.csd *.py);;Python Files (*.py)");
    const QString name = UserPrompt::getFileNameToWrite(
        nullptr, QStringLiteral("Save File As"), dir.filePath(QStringLiteral("untitled.csd")),
        filter, QStringLiteral("csd"), nullptr, [&](const QString &chosen) {
            offered << chosen;
            return mayWrite;
        });
    // Removed before the checks, because a failed QCOMPARE returns at once and would leave a
    // handler that refers to locals of this function.
    UserPrompt::setHandler({});
    QCOMPARE(name, written.isEmpty() ? QString() : dir.filePath(written));
    int dialogsShown = 0;
    int questionsAsked = 0;
    for (const PromptRequest &request : std::as_const(seen)) {
        if (request.kind == PromptRequest::SaveFile) {
            ++dialogsShown;
            QCOMPARE(request.defaultSuffix, QStringLiteral("csd"));
            QCOMPARE(request.filter, filter);
            // Back again where the user was: with the name it would have written.
            QCOMPARE(request.text, dialogsShown == 1 ? dir.filePath(QStringLiteral("untitled.csd"))
                                                     : dir.filePath(QStringLiteral("mywork.csd")));
        } else {
            ++questionsAsked;
            QCOMPARE(request.kind, PromptRequest::Warning);
            QCOMPARE(request.title, QStringLiteral("Tonelith"));
            QCOMPARE(request.text, QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                       .arg(dir.filePath(QStringLiteral("mywork.csd"))));
            // No is the default, so pressing Enter keeps the existing file.
            QCOMPARE(request.defaultButton, QMessageBox::No);
        }
    }
    QCOMPARE(questionsAsked, questions);
    QCOMPARE(dialogsShown, dialogs);
    // The caller is asked about the name with its suffix, never the one typed.
    for (const QString &chosen : std::as_const(offered))
        QVERIFY2(chosen.endsWith(QLatin1String(".csd")) || chosen.endsWith(QLatin1String(".py")),
                 qPrintable(chosen));
}

QTEST_MAIN(tst_UserPrompt)
#include "tst_userprompt.moc"
