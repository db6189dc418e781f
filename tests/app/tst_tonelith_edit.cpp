/*
 * Drives the main window's commands on real files: document information, clipboard, Cabbage
 * options, printing, exports, environment variables, examples, templates and the log file. All
 * functions share one window, obtained with sharedWindow(), so the paste and environment tests
 * undo the docks, view modes and variables they change. Dialogs are answered from
 * m_fixture.answers in the order they are asked, and what was asked is read back from
 * m_fixture.prompts. Tests that need a document write its bytes and load it through openFixture(),
 * then compare the page, the file on disk or the prompts with literal expectations.
 */
#include "windowfixture.h"

#include "app/mainactions.h"
#include "base/boundedlines.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/eventsheet.h"
#include "document/findreplace.h"
#include "document/livecodeeditor.h"
#include "document/scoreeditor.h"
#include "document/texteditlinenumbers.h"
#include "engine/csoundcompat.h"
#include "language/dockhelp.h"
#include "panel/widgetlayout.h"
#include "panel/widgetpanel.h"
#include "tests/testing.h"
#include "widgets/vornwidget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidgetSelectionRange>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>

#include <unistd.h>

namespace {

// Pure ASCII, so bytes and characters count the same. It has 25 lines when the final line end does
// not open another, one opcode definition and two instruments. The second `instr` is indented, so
// a count that looks only at column 0 would find one. fileInformation() depends on these numbers.
const QByteArray counted = "<CsoundSynthesizer>\n<CsOptions>\n-odac\n</CsOptions>\n"
                           "<CsInstruments>\nsr = 44100\nksmps = 32\n\n"
                           "opcode Twice, a, a\nain xin\nxout ain * 2\nendop\n\n"
                           "instr 1\nout oscili(0.1, 440)\nendin\n\n"
                           "  instr 2\nout oscili(0.1, 220)\nendin\n"
                           "</CsInstruments>\n<CsScore>\ni 1 0 1\n</CsScore>\n"
                           "</CsoundSynthesizer>\n";

// Asks Csound without an instance, which is what setupEnvironment() is checked against. A null
// result becomes an empty string, so an unset variable and an empty one look the same to the
// callers.
QString envValue(const char *name)
{
    const char *value = csoundGetEnv(nullptr, name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

} // namespace

/// Receives the URLs the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot, because QDesktopServices calls it by its name, given as a string.
    void openUrl(const QUrl &url) { urls.append(url); }
};

class tst_TonelithEdit : public QObject
{
    Q_OBJECT
    WindowFixture m_fixture;
    Tonelith *window() const { return m_fixture.window; }
    // value() yields a null pointer when there is no page at the current index, so callers check
    // the result.
    DocumentPage *current() const { return window()->documents().value(window()->currentIndex()); }
    // Returns null when the file cannot be written or loadFile() gives a negative result.
    // Otherwise it returns the current page, which relies on a loaded file becoming current.
    DocumentPage *openFixture(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_fixture.writeFile(name, bytes);
        if (path.isEmpty() || window()->loadFile(path, false) < 0)
            return nullptr;
        return current();
    }

private slots:
    void initTestCase() { m_fixture.setUp(); }
    void init() { m_fixture.reset(); }
    // One window serves every function (each gets it reset); it goes with the program.
    void cleanupTestCase()
    {
        // The window goes first, while what the fixture set up for it still exists.
        m_fixture.destroyWindow();
        m_fixture.tearDown();
    }

    void lineAndColumn_data();
    void lineAndColumn();
    void fileInformation();
    void fileInformationPanelAndFiles();
    void copyFollowsFocus();
    void pasteWithoutClipboard_data();
    void pasteWithoutClipboard();
    void cabbageOptions_data();
    void cabbageOptions();
    void printToPdf();
    void qmlName_data();
    void qmlName();
    void qmlExport();
    void qmlExportUnwritable();
    void panelExportCommands();
    void environment();
    void examplePath();
    void examplesFolderUrl();
    void templateCopy();
    void templateRefusals();
    void quickReference_data();
    void quickReference();
    void templateAndExampleActions();
    void logFileAppends();
    void logFileTakesConsoleLines();
};

// The two rows sit on either side of the limit: column 80 is shown plain, 81 is the first shown in
// bold red.
void tst_TonelithEdit::lineAndColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addRow("80") << 80 << "Line : 3, Column : 80";
    QTest::addRow("81") << 81 << "Line : 3, Column : <span style='color:red;'><b>81</b></span>";
}

void tst_TonelithEdit::lineAndColumn()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    m_fixture.sharedWindow();
    // The line stays at 3, so that the column alone decides the markup.
    window()->setLineAndColumn(3, column);
    QCOMPARE(window()->findChild<QLabel *>(QStringLiteral("lineColumnLabel"))->text(), text);
}

// Takes the message box's text apart line by line, so the order and wording of the lines are part
// of what is fixed here.
void tst_TonelithEdit::fileInformation()
{
    m_fixture.sharedWindow();
    DocumentPage *page = openFixture(QStringLiteral("counted.csd"), counted);
    QVERIFY(page);
    window()->info();
    QCOMPARE(m_fixture.prompts.size(), 1);
    const PromptRequest &box = m_fixture.prompts.first();
    QCOMPARE(box.title, QStringLiteral("Tonelith"));
    QCOMPARE(box.defaultButton, QMessageBox::Ok);
    const QStringList lines = box.text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 11); // the path, a blank line, eight counts, the last line end
    QCOMPARE(lines[0], QStringLiteral("Full Path: ") + page->getFileName());
    QCOMPARE(lines[1], QString());
    // The line end after the last tag does not count as a 26th line.
    QCOMPARE(lines[2], QStringLiteral("Number of lines (Csound Text): 25"));
    QCOMPARE(lines[3], QStringLiteral("Number of characters (Csound Text): %1")
                           .arg(QString::fromUtf8(counted).size()));
    // Of the totals only the labels are checked here; fileInformationPanelAndFiles() compares
    // their values.
    QVERIFY(lines[4].startsWith(QLatin1String("Number of lines (total): ")));
    QVERIFY(lines[5].startsWith(QLatin1String("Number of characters (total): ")));
    QCOMPARE(lines[6], QStringLiteral("Number of instruments: 2"));
    QCOMPARE(lines[7], QStringLiteral("Number of UDOs: 1"));
    QCOMPARE(lines[8], QStringLiteral("Number of Widgets: 0"));
    QCOMPARE(lines[9], QStringLiteral("Embedded Files: 0"));
    QCOMPARE(lines[10], QString());
}

// A document with a panel and embedded files: they count in the totals only.
void tst_TonelithEdit::fileInformationPanelAndFiles()
{
    m_fixture.sharedWindow();
    // The local variable hides the fixture() helper from its own initialiser on, hence the leading
    // `::`.
    QFile fixture(::fixture(QStringLiteral("csd/full.csd")));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray bytes = fixture.readAll();
    QVERIFY(openFixture(QStringLiteral("full.csd"), bytes));
    window()->info();
    const QStringList lines = m_fixture.prompts.last().text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 11);
    // Takes what follows the last space: "Embedded Files: 2" gives 2. Text that is not a number
    // gives 0, which would fail the comparisons with a positive count.
    const auto number = [&lines](int line) {
        return lines[line].section(QLatin1Char(' '), -1).toInt();
    };
    QVERIFY2(number(4) > number(2), qPrintable(lines[4]));
    QVERIFY2(number(5) > number(3), qPrintable(lines[5]));
    QCOMPARE(lines[6], QStringLiteral("Number of instruments: 1"));
    QCOMPARE(lines[7], QStringLiteral("Number of UDOs: 0"));
    // Counted from the file itself, so the fixture can gain widgets without a change here. A
    // closing tag starts with "</" and is not counted.
    QCOMPARE(lines[8], QStringLiteral("Number of Widgets: %1").arg(bytes.count("<bsbObject")));
    QCOMPARE(lines[9], QStringLiteral("Embedded Files: 2"));
}

// Moves the focus between the help browser and the editor, and checks after each move which of
// them copy, cut and find act on. Both hold a selection throughout, so a command sent to the wrong
// one would show.
void tst_TonelithEdit::copyFollowsFocus()
{
    m_fixture.sharedWindow();
    DocumentPage *page = openFixture(QStringLiteral("copy.csd"), counted);
    QVERIFY(page);
    window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    auto *editor = page->getView()->getMainEditor();
    QTextCursor cursor = editor->textCursor();
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    // textCursor() hands out a copy, so the selection takes effect only once it is set back.
    editor->setTextCursor(cursor);
    // Kept now because the cut further down removes this text from the editor.
    const QString selected = cursor.selectedText();
    window()->findChild<DockHelp *>()->show();
    auto *browser = window()->findChild<DockHelp *>()->findChild<QTextBrowser *>();
    QVERIFY(browser);
    browser->setPlainText(QStringLiteral("help text"));
    browser->selectAll();
    QApplication::setActiveWindow(window());
    browser->setFocus();
    // Focus changes arrive through the event loop; running the command before they do would test
    // the previous target.
    QTRY_VERIFY_WITH_TIMEOUT(window()->findChild<DockHelp *>()->hasFocus(), waitLimitMs);
    // Emptied so that the text found next can only come from copy().
    QApplication::clipboard()->clear();
    window()->copy();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("help text"));
    // Cut goes to the document, whatever has the focus; with its editor focused it cuts
    // the editor's selection.
    window()->cut();
    // The help text must survive a cut made while the browser has the focus.
    QCOMPARE(browser->toPlainText(), QStringLiteral("help text"));
    editor->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!window()->findChild<DockHelp *>()->hasFocus(), waitLimitMs);
    // Every string starts with an empty one, so the check after the cut makes sense only with
    // something selected.
    QVERIFY(!selected.isEmpty());
    window()->cut();
    QCOMPARE(QApplication::clipboard()->text(), selected);
    QVERIFY(!editor->toPlainText().startsWith(selected));
    // Find goes to the help page's find field while the help dock has the focus, else to the
    // document's find dialog.
    browser->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(window()->findChild<DockHelp *>()->hasFocus(), waitLimitMs);
    window()->findReplace();
    // No dialog may have been created so far; the count of 1 at the end then belongs to the second
    // findReplace().
    QVERIFY(page->getView()->findChildren<FindReplace *>().isEmpty());
    bool fieldShown = false;
    // Any visible line edit in the dock will do; the find field is not looked up by its name here.
    for (QLineEdit *field : window()->findChild<DockHelp *>()->findChildren<QLineEdit *>())
        fieldShown = fieldShown || field->isVisible();
    QVERIFY(fieldShown);
    editor->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!window()->findChild<DockHelp *>()->hasFocus(), waitLimitMs);
    window()->findReplace();
    QCOMPARE(page->getView()->findChildren<FindReplace *>().size(), 1);
}

void tst_TonelithEdit::pasteWithoutClipboard_data()
{
    // "target": what has the keyboard: the document's "editor", the "code pad", the orchestra's
    // "section editor" of the split view, the "panel" in widget edit mode, the split view's
    // "event sheet". "route": the paste "key" (Ctrl+V), Edit > Paste ("menu"), the "middle
    // button" (the selection; the offscreen platform has none, so the row checks only that the
    // click is harmless there). "clipboard": "nothing copied" (no data at all), "owner gone"
    // (data without a single format: what an X11 clipboard hands out when nothing was copied on
    // the display, or the program that copied has ended), "copied" (the route does paste).
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("clipboard");
    const QStringList textRoutes{"key", "menu", "middle button"};
    // The panel and the event sheet have no middle button rows: that route needs a QPlainTextEdit
    // to click into. The three text targets give 8 rows each (3 + 3 + 2) and the other two 6 each,
    // 36 in all.
    const std::pair<QString, QStringList> targets[] = {{"editor", textRoutes},
                                                       {"code pad", textRoutes},
                                                       {"section editor", textRoutes},
                                                       {"panel", {"key", "menu"}},
                                                       {"event sheet", {"key", "menu"}}};
    for (const auto &[target, routes] : targets) {
        for (const QString &route : routes) {
            for (const char *clipboard : {"nothing copied", "owner gone", "copied"}) {
                // qstrcmp() compares the characters; == on two char pointers would compare
                // addresses.
                if (route == QLatin1String("middle button") && qstrcmp(clipboard, "copied") == 0)
                    continue; // no selection to paste from here
                QTest::addRow("%s, %s, %s", qPrintable(target), qPrintable(route), clipboard)
                    << target << route << QString::fromLatin1(clipboard);
            }
        }
    }
}

// A paste with nothing on the clipboard, or a clipboard whose owner has gone, pastes nothing,
// whatever the route and the target: the program runs on and every text stays as it was. With
// something copied, the same route pastes it.
void tst_TonelithEdit::pasteWithoutClipboard()
{
    QFETCH(QString, target);
    QFETCH(QString, route);
    QFETCH(QString, clipboard);
    m_fixture.sharedWindow();
    DocumentPage *page = openFixture(QStringLiteral("paste.csd"), counted);
    QVERIFY(page);
    window()->show();
    window()->activateWindow();
    // Key events and focus need the active window, so the test waits for that and not merely for
    // exposure.
    QVERIFY(QTest::qWaitForWindowActive(window()));
    MainActions *actions = window()->mainActions();
    DocumentView *view = page->getView();
    QDockWidget *pad = window()->codePadDock();
    WidgetPanel *widgets = window()->widgetDock();
    // The window is shared, so the docks must be hidden again however the function ends; a failed
    // QVERIFY returns early and still runs this guard.
    const auto restore = qScopeGuard([&] {
        pad->hide();
        widgets->hide();
        actions->showWidgetsAct->setChecked(false);
    });

    // Each branch below fills in these two, and may change `copied`, so that the steps after it
    // need not know the target.
    QWidget *holder = nullptr;        // the widget that takes the keys
    std::function<QString()> content; // what the target holds
    QString copied = QStringLiteral("PASTED");
    if (target == QLatin1String("editor")) {
        actions->focusEditorAct->trigger();
        holder = view->getMainEditor();
        content = [view] { return view->getMainEditor()->toPlainText(); };
    } else if (target == QLatin1String("code pad")) {
        // Shown before setFocus(), since a hidden widget cannot hold the focus.
        pad->show();
        QPlainTextEdit *editor =
            qobject_cast<LiveCodeEditor *>(pad->widget())->getDocumentView()->getMainEditor();
        editor->setFocus(Qt::MouseFocusReason);
        holder = editor;
        content = [editor] { return editor->toPlainText(); };
    } else if (target == QLatin1String("section editor")) {
        // The action toggles the split view; the end of the function triggers it again to return
        // to the single view.
        actions->splitViewAct->trigger();
        auto *orchestra = view->findChild<QPlainTextEdit *>(QStringLiteral("orcEditor"));
        QVERIFY(orchestra && orchestra->isVisible());
        orchestra->setFocus(Qt::MouseFocusReason);
        holder = orchestra;
        content = [orchestra] { return orchestra->toPlainText(); };
    } else if (target == QLatin1String("panel")) {
        WidgetLayout *panel = page->getWidgetLayout();
        panel->createNewKnob(10, 10, QStringLiteral("k"));
        // The panel takes widgets and not plain text, so a widget's own saved XML is what gets
        // copied.
        copied = panel->getWidgets().first()->getSavedXmlText();
        actions->showWidgetsAct->setChecked(true);
        widgets->show();
        widgets->raise();
        // trigger() flips the action, so calling it when edit mode is already on would turn it
        // off.
        if (!actions->editAct->isChecked())
            actions->editAct->trigger(); // Edit > Widget Edit Mode
        QVERIFY(panel->isEditMode());
        page->focusWidgets();
        holder = panel;
        content = [panel] { return panel->getWidgetsText(); };
    } else {
        actions->splitViewAct->trigger();
        auto *score = view->findChild<ScoreEditor *>(QStringLiteral("scoreEditor"));
        QVERIFY(score && score->isVisible());
        EventSheet *sheet = score->getSheet();
        sheet->setFocus(Qt::MouseFocusReason);
        // Row 0, columns 0 to 2: the arguments are top, left, bottom and right.
        sheet->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 2), true);
        copied = QStringLiteral("f");
        holder = sheet;
        content = [sheet] { return sheet->getPlainText(false); };
    }
    // The focus may settle on a child of the holder, so a descendant counts as well.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget()
                                 && (QApplication::focusWidget() == holder
                                     || holder->isAncestorOf(QApplication::focusWidget())),
                             waitLimitMs);
    // clear() leaves no data at all, while an empty QMimeData is data without formats; code that
    // tests only one of the two cases would miss the other. The clipboard takes ownership of the
    // object.
    if (clipboard == QLatin1String("nothing copied"))
        QApplication::clipboard()->clear();
    else if (clipboard == QLatin1String("owner gone"))
        QApplication::clipboard()->setMimeData(new QMimeData);
    else
        QApplication::clipboard()->setText(copied);
    // Taken after the set-up, so the knob made for the panel is already included and does not pass
    // for a paste.
    const QString before = content();
    const QString document = page->getFullText();

    if (route == QLatin1String("key")) {
        // Sent to the widget that really has the focus, which can be a child of the holder, as a
        // key press would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    } else if (route == QLatin1String("menu")) {
        actions->pasteAct->trigger();
    } else {
        auto *editor = qobject_cast<QPlainTextEdit *>(holder);
        QVERIFY(editor);
        // A text edit gets its mouse events through its viewport, not through the outer widget.
        QTest::mouseClick(editor->viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
    }
    if (clipboard == QLatin1String("copied")) {
        QTRY_VERIFY_WITH_TIMEOUT(content() != before, waitLimitMs);
        // The knob made above plus the pasted one. Its XML need not come back unchanged, so the
        // widgets are counted and the text is not searched.
        if (target == QLatin1String("panel"))
            QCOMPARE(page->getWidgetLayout()->widgetCount(), 2);
        else
            QVERIFY2(content().contains(copied), qPrintable(content()));
    } else {
        QCOMPARE(content(), before);
        // Also compares the whole document, to catch a paste that went somewhere other than the
        // target.
        QCOMPARE(page->getFullText(), document);
    }
    // The guard does not cover the split view, so it is switched back here for the next row.
    if (target == QLatin1String("section editor") || target == QLatin1String("event sheet"))
        actions->splitViewAct->trigger();
}

// Each row gives the two sections before, the replies, the questions expected and the two sections
// after. An empty `asked` list means that no question may appear.
void tst_TonelithEdit::cabbageOptions_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("score");
    QTest::addColumn<QVariantList>("answers");
    QTest::addColumn<QStringList>("asked"); // the first line of each question
    QTest::addColumn<QString>("newOptions");
    QTest::addColumn<QString>("newScore");
    const QString line = "-n -d -+rtmidi=NULL -M0 --midi-key-cps=4 --midi-velocity-amp=5";
    const QString cabbageScore = "f 0 3600\n;i 1 0 3600 ; don't forget to start your "
                                 "instrument if you are using it as an effect!";
    // Stored as int because the replies travel in a QVariantList.
    const QVariant yes = int(QMessageBox::Yes);
    const QVariant no = int(QMessageBox::No);
    // Yes adds the line below what was there: "-odac" becomes "-odac", a line end and the new
    // options.
    QTest::addRow("options yes")
        << "-odac"
        << "i 1 0 1" << QVariantList{yes}
        << QStringList{"There seems to be no Cabbage specific options in <CsOptions>."}
        << "-odac\n" + line << "i 1 0 1";
    QTest::addRow("options no")
        << "-odac"
        << "i 1 0 1" << QVariantList{no}
        << QStringList{"There seems to be no Cabbage specific options in <CsOptions>."} << "-odac"
        << "i 1 0 1";
    // Options of blanks alone count as empty: the new line replaces them, where the first row
    // appended.
    QTest::addRow("blank options")
        << "   "
        << "i 1 0 1" << QVariantList{yes}
        << QStringList{"There seems to be no Cabbage specific options in <CsOptions>."} << line
        << "i 1 0 1";
    // The flags need not be written exactly as "-n -d": "-nm0 --displays" raises no question and
    // stays untouched.
    QTest::addRow("has -d and -n")
        << "-nm0 --displays"
        << "i 1 0 1" << QVariantList{} << QStringList{} << "-nm0 --displays"
        << "i 1 0 1";
    // White space alone counts as an empty score, and a Yes fills in both lines of the Cabbage
    // score.
    QTest::addRow("blank score")
        << "-n -d"
        << "  \n " << QVariantList{yes}
        << QStringList{"The score is empty. Cabbage needs some lines to work."} << "-n -d"
        << cabbageScore;
}

void tst_TonelithEdit::cabbageOptions()
{
    QFETCH(QString, options);
    QFETCH(QString, score);
    QFETCH(QVariantList, answers);
    QFETCH(QStringList, asked);
    QFETCH(QString, newOptions);
    QFETCH(QString, newScore);
    m_fixture.sharedWindow();
    // arg() with both strings fills %1 and %2 in one pass, so a percent sign in the options could
    // not be taken for a place marker.
    const QString text = QStringLiteral("<CsoundSynthesizer>\n<CsOptions>\n%1\n</CsOptions>\n"
                                        "<CsInstruments>\ninstr 1\nendin\n</CsInstruments>\n"
                                        "<CsScore>\n%2\n</CsScore>\n</CsoundSynthesizer>\n")
                             .arg(options, score);
    DocumentPage *page = openFixture(QStringLiteral("cabbage.csd"), text.toUtf8());
    QVERIFY(page);
    // First the document's own warning about a panel without widgets.
    m_fixture.answers = QVariantList{int(QMessageBox::Ok)} + answers;
    // Cleared so that only boxes raised by updateCabbageText() are collected below.
    m_fixture.prompts.clear();
    window()->updateCabbageText();
    // The questions by their first lines (each box is titled with the program's name).
    QStringList questions;
    // Other kinds of box, such as the warning answered first, are passed over.
    for (const PromptRequest &request : std::as_const(m_fixture.prompts)) {
        if (request.kind == PromptRequest::Question) {
            QCOMPARE(request.title, QStringLiteral("Tonelith"));
            questions << request.text.section(QLatin1Char('\n'), 0, 0);
        }
    }
    QCOMPARE(questions, asked);
    // Trimmed because the section's text can carry the line ends next to its tags; only the
    // content is compared.
    QCOMPARE(page->getOptionsText().trimmed(), newOptions);
    QCOMPARE(page->getSco().trimmed(), newScore.trimmed());
}

// A function given to setPrintDialog() takes the dialog's place: it sets up the printer and
// returns whether the user accepted.
void tst_TonelithEdit::printToPdf()
{
    m_fixture.sharedWindow();
    QVERIFY(openFixture(QStringLiteral("print.csd"), counted));
    const QString pdf = m_fixture.files.filePath(QStringLiteral("printed.pdf"));
    window()->setPrintDialog([&pdf](QPrinter *printer) {
        // Printing to a PDF file needs no printer on the machine, and such a file can be
        // recognised by its first bytes.
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return true;
    });
    window()->print();
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF"));
    // A cancelled dialog prints nothing.
    QFile::remove(pdf);
    // The first file was removed just before, so a file found afterwards could only come from the
    // cancelled print.
    window()->setPrintDialog([](QPrinter *) { return false; });
    window()->print();
    QVERIFY(!QFile::exists(pdf));
}

// Only the last suffix of the file name changes: "/t/a.b.csd" gives "/t/a.b.qml", and in
// "/t.csd/a.csd" the folder keeps its ".csd".
void tst_TonelithEdit::qmlName_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("proposed");
    QTest::addRow("csd") << "/t/song.csd"
                         << "/t/song.qml";
    QTest::addRow("orc") << "/t/x.orc"
                         << "/t/x.qml";
    QTest::addRow("two dots") << "/t/a.b.csd"
                              << "/t/a.b.qml";
    QTest::addRow("csd in folder name") << "/t.csd/a.csd"
                                        << "/t.csd/a.qml";
}

void tst_TonelithEdit::qmlName()
{
    QFETCH(QString, document);
    QFETCH(QString, proposed);
    m_fixture.sharedWindow();
    QCOMPARE(window()->qmlExportName(document), proposed);
}

// Exports twice, first to the proposed name and then onto the document itself, which must be
// refused with a message.
void tst_TonelithEdit::qmlExport()
{
    m_fixture.sharedWindow();
    DocumentPage *page = openFixture(QStringLiteral("song.csd"), counted);
    QVERIFY(page);
    const QString target = m_fixture.files.filePath(QStringLiteral("song.qml"));
    m_fixture.answers = {target};
    window()->saveWidgetsToQml();
    QCOMPARE(m_fixture.prompts.last().kind, PromptRequest::SaveFile);
    // The prompt's text is the proposed file name; it equals the target because the document lies
    // in the same folder as song.qml.
    QCOMPARE(m_fixture.prompts.last().text, target);
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), page->getQml());
    // The document itself is never the target.
    m_fixture.answers = {page->getFileName()};
    window()->saveWidgetsToQml();
    QCOMPARE(m_fixture.prompts.last().title, QStringLiteral("Tonelith"));
    QFile source(page->getFileName());
    QVERIFY(source.open(QIODevice::ReadOnly));
    // Compared byte for byte, so any write to the source file would be noticed.
    QCOMPARE(source.readAll(), counted);
}

// Needs a target that cannot be created, and gets it in one of two ways depending on the user
// running the test.
void tst_TonelithEdit::qmlExportUnwritable()
{
    m_fixture.sharedWindow();
    QVERIFY(openFixture(QStringLiteral("locked.csd"), counted));
    QString target;
    QTemporaryDir locked;
    // Permission bits do not stop the superuser, so a locked folder would not make the export fail
    // for that user.
    if (::geteuid() == 0) {
        target = QStringLiteral("/proc/tonelith-locked.qml"); // the superuser writes anywhere else
    } else {
        target = locked.filePath(QStringLiteral("locked.qml"));
        // Without the write permission on a folder no file can be created in it.
        QVERIFY(QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner));
    }
    m_fixture.answers = {target};
    window()->saveWidgetsToQml();
    // Given back before the checks, since a failed one returns at once and the temporary folder
    // must still be removable.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(m_fixture.prompts.last().title, QStringLiteral("Tonelith"));
    // Only the beginning is compared; the text after the line end is left open.
    QVERIFY2(m_fixture.prompts.last().text.startsWith(
                 QStringLiteral("Cannot write file %1:\n").arg(target)),
             qPrintable(m_fixture.prompts.last().text));
    QVERIFY(!QFile::exists(target));
}

void tst_TonelithEdit::panelExportCommands()
{
    // The menu's export commands reach the panel of the current document.
    m_fixture.sharedWindow();
    DocumentPage *page = openFixture(QStringLiteral("exports.csd"), counted);
    QVERIFY(page);
    WidgetLayout *panel = page->getWidgetLayout();
    panel->createNewSlider(10, 10, QStringLiteral("freq"));
    // The widget just created is taken to be the last in the list.
    VornWidget *slider = panel->getWidgets().constLast();
    slider->setProperty("TNLT_minimum", 100.0);
    slider->setProperty("TNLT_maximum", 2000.0);
    slider->setProperty("TNLT_midichan", 1);
    slider->setProperty("TNLT_midicc", 7);
    // The properties are set directly on the widget, so the panel is told of the change before
    // anything is exported.
    panel->widgetChanged(slider);

    m_fixture.answers = {int(QMessageBox::Ok)};
    window()->mainActions()->insertMidiControlInstrumentAct->trigger();
    // The slider's values reappear in order: channel 1, controller 7, then the range 100 to 2000.
    // Its name is the channel written by chnset.
    QVERIFY(page->getBasicText().contains(
        QLatin1String("instr MidiControl\n\tchnset ctrl7:k(1, 7, 100, 2000), \"freq\"\nendin\n")));

    window()->mainActions()->csladspaAct->trigger();
    QVERIFY(page->getBasicText().contains(QLatin1String("ControlPort=freq|freq\nRange=")));

    // A No to the Cabbage questions leaves options and score alone; the exported text must be
    // there regardless.
    m_fixture.answers = {int(QMessageBox::No), int(QMessageBox::No)};
    window()->mainActions()->cabbageAct->trigger();
    const QString text = page->getBasicText();
    QVERIFY(text.contains(QLatin1String("<Cabbage>\nform caption(\"Widgets\"), size(")));
    QVERIFY(text.contains(QLatin1String("slider channel(\"freq\"),  bounds(10,10,")));
}

// Runs setupEnvironment() again and again with changed options. Each step builds on the values the
// previous one left, so the order of the blocks matters.
void tst_TonelithEdit::environment()
{
    m_fixture.sharedWindow();
    Options *o = window()->options();
    o->sadir = QStringLiteral("/x");
    o->sadirActive = true;
    o->incdir = QStringLiteral("/inc");
    // A folder that is set but not active must not be exported, so INCDIR is expected to read as
    // empty.
    o->incdirActive = false;
    // Put there from outside: while the option is inactive, setupEnvironment() has to leave this
    // value as it is.
    qputenv("RAWWAVE_PATH", "/r");
    window()->setupEnvironment();
    QCOMPARE(envValue("SADIR"), QStringLiteral("/x"));
    QCOMPARE(envValue("INCDIR"), QString());
    QCOMPARE(envValue("RAWWAVE_PATH"), QStringLiteral("/r"));
    // Switching the option off takes the value exported earlier back out; the folder itself stays
    // in the options.
    o->sadirActive = false;
    o->rawWave = QStringLiteral("/w");
    o->rawWaveActive = true;
    window()->setupEnvironment();
    QCOMPARE(envValue("SADIR"), QString());
    QCOMPARE(envValue("RAWWAVE_PATH"), QStringLiteral("/w"));
    // The value must reach the process environment too, not just what Csound reports.
    QCOMPARE(qgetenv("RAWWAVE_PATH"), QByteArray("/w"));

    // The plugin folder goes to the variable the linked library reads.
    o->opcode7dir64 = QStringLiteral("/p");
    o->opcode7dir64Active = true;
    window()->setupEnvironment();
    QCOMPARE(envValue(csoundPluginDirVariable), QStringLiteral("/p"));
    // An active option with an empty folder keeps the value set before: "/p" is still expected.
    o->opcode7dir64.clear();
    window()->setupEnvironment();
    QCOMPARE(envValue(csoundPluginDirVariable), QStringLiteral("/p"));
    o->opcode7dir64Active = false;
    // Emptied so that the message can only come from the next call, where the option is off.
    m_fixture.log.clear();
    window()->setupEnvironment();
    QVERIFY(m_fixture.logContains(
        QStringLiteral("No %1 found").arg(QLatin1String(csoundPluginDirVariable))));
    // Later instances of this test find their plugins again.
    csoundSetGlobalEnv(csoundPluginDirVariable, nullptr);
    // The environment belongs to the whole process, so what was set here is taken back for the
    // functions that follow.
    csoundSetGlobalEnv("SADIR", "");
    o->rawWaveActive = false;
    qunsetenv("RAWWAVE_PATH");
    // Runs once more with the option off and the variable gone, so neither "/w" nor "/r" remains.
    window()->setupEnvironment();
}

// The setting acts as a prefix and no slash is added: ".../x" with "y" gives the folder ".../xy",
// which is created first.
void tst_TonelithEdit::examplePath()
{
    m_fixture.sharedWindow();
    QVERIFY(QDir(m_fixture.files.path()).mkpath(QStringLiteral("xy")));
    window()->options()->examplePath = m_fixture.files.filePath(QStringLiteral("x"));
    QCOMPARE(window()->getExamplePath(QStringLiteral("y")),
             m_fixture.files.filePath(QStringLiteral("xy")));
    // No such folder under the setting, and the build tree holds no collection of the
    // program's own: the manual's examples stand in when the manual is installed.
    const QString manual = window()->manualExamplesDir();
    // The expected path depends on the machine: without a manual it is the program's own share
    // folder, even though that folder may not exist.
    QCOMPARE(window()->getExamplePath(QStringLiteral("z")),
             manual.isEmpty() ? QCoreApplication::applicationDirPath()
                                    + QStringLiteral("/../share/tonelith/examples/z")
                              : manual + QStringLiteral("/z"));
}

void tst_TonelithEdit::examplesFolderUrl()
{
    m_fixture.sharedWindow();
    UrlCatcher catcher;
    // From here on, file URLs go to the catcher, so no file manager opens.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "openUrl");
    window()->openExamplesFolder();
    // Removed before the checks, because the catcher is a local object and a failed check would
    // return with the handler still pointing at it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    QVERIFY(url.isLocalFile());
    QVERIFY(QDir::isAbsolutePath(url.toLocalFile()));
    // The path must be resolved, without the "/../" that a path built from the program's folder
    // contains.
    QVERIFY(!url.toLocalFile().contains(QLatin1String("..")));
    QVERIFY(url.toString().startsWith(QLatin1String("file:///")));
}

// Opens a template with a new name as the answer: the copy must become the current document and
// the file on disk must equal the template.
void tst_TonelithEdit::templateCopy()
{
    m_fixture.sharedWindow();
    const QByteArray text = "<CsoundSynthesizer>\n<CsInstruments>\ninstr 1\nendin\n"
                            "</CsInstruments>\n</CsoundSynthesizer>\n";
    const QString templateFile = m_fixture.writeFile(QStringLiteral("a.csd"), text);
    QVERIFY(!templateFile.isEmpty());
    QDir(m_fixture.files.path()).mkpath(QStringLiteral("out"));
    const QString target = m_fixture.files.filePath(QStringLiteral("out/mine.csd"));
    // Emptied so that no folder left by an earlier function shows up in the proposed name.
    window()->setLastUsedDirectory(QString());
    m_fixture.answers = {target};
    window()->openTemplateFile(templateFile);
    QCOMPARE(m_fixture.prompts.first().kind, PromptRequest::SaveFile);
    QCOMPARE(m_fixture.prompts.first().title, QStringLiteral("Save Template As"));
    // No document folder and no folder chosen: the home folder.
    QCOMPARE(m_fixture.prompts.first().text, QDir::homePath() + QStringLiteral("/a.csd"));
    QCOMPARE(current()->getFileName(), target);
    // Both sides drop the last character, so the page may differ in its final line end; the file
    // is compared in full below.
    QCOMPARE(current()->getFullText().left(text.size() - 1),
             QString::fromUtf8(text).left(text.size() - 1));
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), text);
}

// Three ways to end without a copy: the template itself as target, a target that cannot be
// written, and a cancelled dialog. The number of open pages is compared after the first two.
void tst_TonelithEdit::templateRefusals()
{
    m_fixture.sharedWindow();
    const QByteArray text = "<CsoundSynthesizer>\n</CsoundSynthesizer>\n";
    const QString templateFile = m_fixture.writeFile(QStringLiteral("t.csd"), text);
    const int pages = window()->documents().size();
    // The template as its own target.
    m_fixture.answers = {templateFile};
    window()->openTemplateFile(templateFile);
    QCOMPARE(m_fixture.prompts.last().title, QStringLiteral("Tonelith"));
    QCOMPARE(window()->documents().size(), pages);
    QFile own(templateFile);
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), text);
    // A target that cannot be written keeps what it held.
    QString target;
    QByteArray before;
    QTemporaryDir locked;
    target = locked.filePath(QStringLiteral("old.csd"));
    {
        // The braces close the file, which flushes "old" to disk before the permissions are taken
        // away.
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // A read-only file stops the superuser too, whom a locked folder does not.
    if (::geteuid() == 0)
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup));
    else
        QVERIFY(QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::ReadOnly));
        // Read back from disk, so the later comparison is with what the file really held.
        before = existing.readAll();
    }
    // Two replies, as the target exists: the name, then the consent to replace it.
    m_fixture.answers = {target, static_cast<int>(QMessageBox::Yes)}; // replace it
    window()->openTemplateFile(templateFile);
    // Unlocked before the checks, so that the folder can be deleted even if one of them fails.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(m_fixture.prompts.last().title, QStringLiteral("Tonelith"));
    QVERIFY(m_fixture.prompts.last().text.startsWith(
        QStringLiteral("Cannot write file %1:\n").arg(target)));
    QFile existing(target);
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), before);
    QCOMPARE(window()->documents().size(), pages);
    // Cancelled: nothing.
    m_fixture.answers = {QString()};
    window()->openTemplateFile(templateFile);
    QVERIFY(m_fixture.logContains(QStringLiteral("No file selected")));
}

// German and Italian have a PDF of their own; Russian stands for a language without one and gets
// the same file as English.
void tst_TonelithEdit::quickReference_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("resource");
    QTest::addRow("de") << "de"
                        << ":/doc/Tonelith Quick Reference-de.pdf";
    QTest::addRow("it") << "it"
                        << ":/doc/Tonelith Quick Reference-it.pdf";
    QTest::addRow("ru") << "ru"
                        << ":/doc/Tonelith Quick Reference.pdf";
    QTest::addRow("en") << "en"
                        << ":/doc/Tonelith Quick Reference.pdf";
}

void tst_TonelithEdit::quickReference()
{
    QFETCH(QString, code);
    QFETCH(QString, resource);
    m_fixture.sharedWindow();
    // The option holds a position in languageCodes, not the code itself.
    window()->options()->language =
        static_cast<int>(window()->configLists()->languageCodes.indexOf(code));
    const QString path = window()->createQuickRefPdf();
    QVERIFY(!path.isEmpty());
    // The extracted file has the same name in every language; the suffix occurs only in the
    // resource.
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Tonelith Quick Reference.pdf"));
    QVERIFY(QFileInfo(path).path().contains(QLatin1String("tonelith-tmp-")));
    QFile extracted(path);
    QVERIFY(extracted.open(QIODevice::ReadOnly));
    QFile source(resource);
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The content shows which resource was taken, as the file name cannot.
    QCOMPARE(extracted.readAll(), source.readAll());
}

// The template and example menus' actions carry the file's path: a template is copied first,
// an example is opened itself.
void tst_TonelithEdit::templateAndExampleActions()
{
    m_fixture.sharedWindow();
    const QByteArray text = "<CsoundSynthesizer>\n<CsInstruments>\ninstr 7\nendin\n"
                            "</CsInstruments>\n</CsoundSynthesizer>\n";
    const QString templateFile = m_fixture.writeFile(QStringLiteral("tmpl.csd"), text);
    const QString example = m_fixture.writeFile(QStringLiteral("example.csd"), text);
    // The menus are bypassed: local actions with the same kind of data are connected to the
    // window's slots, and the connections end with them.
    QAction templateAction(QStringLiteral("tmpl.csd"));
    templateAction.setData(templateFile);
    connect(&templateAction, &QAction::triggered, window(), &Tonelith::openTemplate);
    const QString copy = m_fixture.files.filePath(QStringLiteral("from-template.csd"));
    // Opening the template takes one reply, the name of the copy. The example further down is
    // given none.
    m_fixture.answers = {copy};
    templateAction.trigger();
    QCOMPARE(current()->getFileName(), copy);
    QVERIFY(QFile::exists(copy));
    QAction exampleAction(QStringLiteral("example.csd"));
    exampleAction.setData(example);
    connect(&exampleAction, &QAction::triggered, window(), &Tonelith::openExample);
    exampleAction.trigger();
    // The current file is the example itself and not a copy of it.
    QCOMPARE(current()->getFileName(), example);
    // Called without an action: nothing.
    const int pages = static_cast<int>(window()->documents().size());
    m_fixture.prompts.clear();
    // Called directly, the slots have no sending action to take a path from.
    window()->openTemplate();
    window()->openExample();
    QCOMPARE(window()->documents().size(), pages);
    QVERIFY(m_fixture.prompts.isEmpty());
}

// The log file keeps what it held: the start line and the messages follow it.
void tst_TonelithEdit::logFileAppends()
{
    m_fixture.sharedWindow();
    const QString log = m_fixture.writeFile(QStringLiteral("tonelith.log"), "earlier run\n");
    window()->options()->logFile = log;
    window()->openLogFile();
    QVERIFY(window()->logDevice()->isOpen());
    window()->logMessage(QStringLiteral("a message\n"));
    // Closed before reading, so that everything buffered has reached the file.
    window()->logDevice()->close();
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    // The earlier text, the start line, the message, and the empty piece after the last line end.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("earlier run"));
    // The time of the run cannot be known, so only its shape is matched: two digits, two digits,
    // four digits, then the clock.
    QVERIFY2(QRegularExpression(QStringLiteral("^--\\*\\*-- \\d\\d\\.\\d\\d\\.\\d{4} "
                                               "\\d\\d:\\d\\d:\\d\\d Tonelith Logging Started: $"))
                 .match(lines[1])
                 .hasMatch(),
             qPrintable(lines[1]));
    QCOMPARE(lines[2], QStringLiteral("a message"));
    // No name: the log stays closed and nothing is written.
    window()->options()->logFile.clear();
    window()->openLogFile();
    QVERIFY(!window()->logDevice()->isOpen());
    // A name that cannot be opened: a debug line, the log stays closed.
    window()->options()->logFile = m_fixture.files.filePath(QStringLiteral("no/such/folder.log"));
    m_fixture.clearLog();
    window()->openLogFile();
    QVERIFY(!window()->logDevice()->isOpen());
    QVERIFY(m_fixture.logContains(QStringLiteral("Could not open log file! NO logging.")));
}

// The console's messages reach the log file as whole lines in UTF-8, each with the one line
// end it carried; a line not ended when the log closes is ended then.
void tst_TonelithEdit::logFileTakesConsoleLines()
{
    m_fixture.sharedWindow();
    const QString log = m_fixture.writeFile(QStringLiteral("console.log"), "");
    window()->options()->logFile = log;
    window()->openLogFile();
    QVERIFY(window()->logDevice()->isOpen());
    // Escapes keep the source ASCII. The characters take two or three bytes in UTF-8, so a log
    // written in an eight-bit encoding would differ.
    const QString unicode = QStringLiteral("UNI: h\u00e9llo \u00fcn\u00efcode \u65e5\u672c\u8a9e "
                                           "\u2713\n");
    window()->logMessage(unicode);
    window()->logMessage(QStringLiteral("sr = 44100.0,"));
    // Nothing of a line is written before it ends, so that no debug line lands inside it.
    QVERIFY(!readFile(log).contains("sr = 44100.0,"));
    // Completes the held-back text, and both parts must come out as one line.
    window()->logMessage(QStringLiteral(" kr = 689.062\n"));
    window()->logMessage(QStringLiteral("\n")); // an empty line of Csound's own
    // One letter and 6000 zeros make 6001 bytes. The line end arrives with the next message, which
    // also begins another line.
    window()->logMessage(QStringLiteral("L") + QString(6000, QLatin1Char('0')));
    window()->logMessage(QStringLiteral("\nunended"));
    window()->options()->logFile.clear();
    // With an empty name this call closes the log, which ends the pending "unended" line.
    window()->openLogFile();
    QVERIFY(!window()->logDevice()->isOpen());
    const QByteArray text = readFile(log);
    QVERIFY(text.startsWith("--**-- "));
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.size(), 7); // the start line, five lines and nothing after the last end
    QCOMPARE(lines[1], unicode.chopped(1).toUtf8());
    QCOMPARE(lines[2], QByteArray("sr = 44100.0, kr = 689.062"));
    QCOMPARE(lines[3], QByteArray());
    QVERIFY(lines[4].startsWith("L000"));
    // The note gives the full length of the line, not the length that was kept.
    QVERIFY2(lines[4].endsWith(" [... cut: the line has 6001 bytes]"),
             lines[4].right(60).constData());
    // The limit covers the note as well, so the kept text has to leave room for it.
    QVERIFY(lines[4].size() <= BoundedLines::maxLineBytes);
    QCOMPARE(lines[5], QByteArray("unended"));
    QCOMPARE(lines[6], QByteArray());
}

// The moc include below carries the meta-object code of UrlCatcher too, without which its slot
// could not be called by name.
QTEST_MAIN(tst_TonelithEdit)
#include "tst_tonelith_edit.moc"
