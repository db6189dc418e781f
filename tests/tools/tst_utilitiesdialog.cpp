/*
 * Drives the utilities dialog through its widgets and checks the command line it emits for each of
 * the five analysis utilities. Each test, and each data row, starts with fresh options and a fresh
 * dialog. Fields are set by object name, a Run button is clicked, and the text carried by the
 * runUtility signal is compared with an expected line. Prompts go to a handler that records them
 * and gives queued answers, so no real message box or file picker opens. Closing a dialog stores
 * its fields in the shared options object, and opening the next one reads them back.
 */
#include "tools/utilitiesdialog.h"

#include "base/userprompt.h"
#include "engine/options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <memory>

namespace {

// The lines of the record's first-opening values, one per tab.
const char *const kCvanal = "-U cvanal -s44100 -b0.0 -d0.0 \"input.wav\" \"input.cv\" ";
// Each of this tab's ten number fields starts filled, so each of its options appears. An empty
// field gives no option at all, not an option without a value.
const char *const kHetro = "-U hetro -s44100 -c1 -b0.0 -d0.0 -f100.0 -h10 -M32767 -m64 -n256 "
                           "-l0 \"input.wav\" \"output.het\" ";
// There is no -P between -h and -Q because the lowest frequency starts empty; -a comes from the
// alternate storage box, which starts checked.
const char *const kLpanal = "-U lpanal -s44100 -c1 -b0.0 -d0.0 -p34 -h200 -Q200 -v0 -a "
                            "\"input.wav\" \"output.lp\" ";
// No -s, since the sample rate field starts empty. The first window choice writes no flag, and the
// stored beta of 6.4 appears only together with -K.
const char *const kPvanal = "-U pvanal -c1 -b0.0 -d0.0 -n1024 -w4 \"input.wav\" \"output.pvx\" ";
// The two combo boxes count differently: file type index 3 is written as -F4 (index plus one),
// window index 1 as -w1 (the index itself).
const char *const kAtsa = "-U atsa -b0.0 -e0.0 -l20 -H20000 -d0.1 -c4 -h0.25 -m-60 -t3 -s3 -g3 "
                          "-T30 -P0.0 -M0.5 -F4 -w1 \"input.wav\" \"output.ats\" ";

} // namespace

// The members live as long as the test object, but init() and cleanup() replace the options and
// the dialog around each data row, so no row sees the edits of another. Object names follow one
// pattern, a tab prefix (cv, het, lp, pv, atsa) plus the field and the widget kind, and the data
// tables build on it.
class tst_UtilitiesDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstOpening();
    void defaultLines_data();
    void defaultLines();
    void variations_data();
    void variations();
    void emptyOutputRefused_data();
    void emptyOutputRefused();
    void numbersRefused_data();
    void numbersRefused();
    void outputNames_data();
    void outputNames();
    void browsing();
    void everyField_data();
    void everyField();
    void closingKeepsTheFields_data();
    void closingKeepsTheFields();
    void storedNamesStay();
    void lpanalResetKeepsNamesAndMax();
    void returnInAFieldDoesNothing();
    void help();

private:
    void open();
    // Finds a child of the current dialog by object name and type. The warning puts a mistyped
    // name in the log before the caller uses the null result.
    template <typename T> T *widget(const QString &name) const
    {
        T *found = m_dialog->findChild<T *>(name);
        if (!found)
            qWarning() << "no widget" << name;
        return found;
    }
    /// Sets a field from "name=value": a line edit's text, a combo box's index, a check box's
    /// state ("true"/"false").
    void setField(const QString &assignment);
    /// The line emitted by the Run button `button` (exactly one).
    QString run(const QString &button);

    // Declared before m_dialog so that it is destroyed after it: the dialog is given a plain
    // pointer to these options.
    std::unique_ptr<Options> m_options;
    std::unique_ptr<UtilitiesDialog> m_dialog;
    // Each request since init(), in order, including those answered from m_answers.
    QList<PromptRequest> m_prompts;
    // Replies for the coming prompts, taken from the front. A prompt that finds the list empty
    // gets the handler's default.
    QList<QVariant> m_answers;
    // Created once with the test object and shared by all tests, which only read the pages in it.
    QTemporaryDir m_manual;
};

// Runs once, before the first init(). The handler captures this object and looks at the members at
// the time of each prompt, so a test can queue its answers just before the click that needs them.
void tst_UtilitiesDialog::initTestCase()
{
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        // Recorded before it is answered, so that a test can count cancelled prompts too.
        m_prompts.append(request);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        // The default depends on the order of the kinds: from OpenFile on, a request wants a path,
        // and an empty string means the picker was cancelled. Kinds before it are message boxes
        // and get the Ok button. A message kind added after OpenFile would get the wrong type of
        // answer.
        return request.kind >= PromptRequest::OpenFile ? QVariant(QString())
                                                       : QVariant(int(QMessageBox::Ok));
    });
    // A manual of two utility pages: cvanal's and atsa's.
    for (const char *page : {"cvanal.html", "UtilityAtsa.html"}) {
        // The file is flushed and closed by its destructor at the end of each pass, before any
        // dialog reads the page.
        QFile file(m_manual.filePath(QLatin1String(page)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The heading repeats the file name, so help() can tell from the displayed text that a
        // page was really loaded, not just that its address was set.
        file.write(QByteArray("<html><body><h1>") + page + "</h1></body></html>\n");
    }
}

// Runs before each test and each data row. The manual's folder must be set before open(), because
// the dialog shows the first tab's page as soon as it opens. The lists are cleared first, so a
// prompt raised during opening is still counted, which firstOpening() relies on.
void tst_UtilitiesDialog::init()
{
    m_options = std::make_unique<Options>(nullptr);
    m_options->csdocdir = m_manual.path();
    m_prompts.clear();
    m_answers.clear();
    open();
}

void tst_UtilitiesDialog::cleanup()
{
    // The dialog goes first, while the options it points to still exist.
    m_dialog.reset();
    m_options.reset();
}

// Builds a dialog on the current options, as a user reopening it would. The new dialog is
// constructed before the assignment deletes the old one, so a test that expects its edits to carry
// over must close the old dialog first; deleting it comes too late.
void tst_UtilitiesDialog::open()
{
    m_dialog = std::make_unique<UtilitiesDialog>(nullptr, m_options.get());
}

// Looks for the name as a line edit, then as a combo box, then as a check box. QFAIL marks the
// test as failed but leaves only this function, so the calling test continues after an unknown
// name.
void tst_UtilitiesDialog::setField(const QString &assignment)
{
    const QString name = assignment.section(QLatin1Char('='), 0, 0);
    // Takes everything after the first equals sign, so a value may hold more of them, and
    // "cvSrLineEdit=" clears the field.
    const QString value = assignment.section(QLatin1Char('='), 1);
    if (auto *edit = m_dialog->findChild<QLineEdit *>(name))
        edit->setText(value);
    else if (auto *combo = m_dialog->findChild<QComboBox *>(name))
        combo->setCurrentIndex(value.toInt());
    else if (auto *check = m_dialog->findChild<QCheckBox *>(name))
        check->setChecked(value == QLatin1String("true"));
    else
        QFAIL(qPrintable(QStringLiteral("no field ") + name));
}

// The click is handled before click() returns, so the spy can be read at once without waiting.
// When the count is not one, the result is the count as text: a refused run gives "0 lines", which
// the refusal tests compare with.
QString tst_UtilitiesDialog::run(const QString &button)
{
    // A new spy for each call, so lines from earlier runs in the same test are not counted.
    QSignalSpy spy(m_dialog.get(), &UtilitiesDialog::runUtility);
    widget<QPushButton>(button)->click();
    if (spy.count() != 1)
        return QStringLiteral("%1 lines").arg(spy.count());
    return spy.at(0).at(0).toString();
}

// Checks the visible defaults that the lines alone cannot show, such as a beta value that stays
// unused until the Kaiser window is chosen, and empty fields that simply leave their option out.
void tst_UtilitiesDialog::firstOpening()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Csound Utilities"));
    QCOMPARE(widget<QTabWidget>(QStringLiteral("tabWidget"))->currentIndex(), 0);
    QCOMPARE(widget<QLineEdit>(QStringLiteral("cvInputLineEdit"))->text(),
             QStringLiteral("input.wav"));
    QCOMPARE(widget<QLineEdit>(QStringLiteral("cvOutputLineEdit"))->text(),
             QStringLiteral("input.cv"));
    QCOMPARE(widget<QLineEdit>(QStringLiteral("lpLowestLineEdit"))->text(), QString());
    QCOMPARE(widget<QLineEdit>(QStringLiteral("lpMaxLineEdit"))->text(), QStringLiteral("200"));
    QCOMPARE(widget<QLineEdit>(QStringLiteral("pvSrLineEdit"))->text(), QString());
    QCOMPARE(widget<QLineEdit>(QStringLiteral("pvFrameLineEdit"))->text(), QStringLiteral("1024"));
    QCOMPARE(widget<QLineEdit>(QStringLiteral("pvBetaLineEdit"))->text(), QStringLiteral("6.4"));
    // Together with the default ATSA line this fixes the mapping: index 3 gives -F4, while the
    // window's index 1 gives -w1.
    QCOMPARE(widget<QComboBox>(QStringLiteral("atsaFileTypeComboBox"))->currentIndex(), 3);
    QCOMPARE(widget<QComboBox>(QStringLiteral("atsaWindowComboBox"))->currentIndex(), 1);
    QVERIFY(widget<QCheckBox>(QStringLiteral("lpAlternateCheckBox"))->isChecked());
    QCOMPARE(widget<QComboBox>(QStringLiteral("pvWindowComboBox"))->itemText(2),
             QStringLiteral("Kaiser (-K)"));
    QCOMPARE(widget<QComboBox>(QStringLiteral("atsaFileTypeComboBox"))->itemText(0),
             QStringLiteral("amp+freq"));
    // Opening the dialog must not ask or warn about anything.
    QVERIFY(m_prompts.isEmpty());
}

// One row per tab. Numbers and choices are changed, but not the file names or LPANAL's maximum
// frequency: Reset leaves those alone, so editing them would keep the last comparison from
// matching.
void tst_UtilitiesDialog::defaultLines_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("edits"); // undone by the tab's Reset
    QTest::addColumn<QString>("reset");
    QTest::addRow("CVANAL") << 0 << "cvRunPushButton" << kCvanal
                            << QStringList{"cvSrLineEdit=1", "cvChannelLineEdit=2"}
                            << "cvResetPushButton";
    QTest::addRow("HETRO") << 1 << "hetRunPushButton" << kHetro
                           << QStringList{"hetSrLineEdit=", "hetCutoffLineEdit=9"}
                           << "hetResetPushButton";
    // Covers the three kinds of control at once. Clearing the added -P70 also shows that Reset can
    // bring a field back to empty, not just to a number.
    QTest::addRow("LPANAL") << 2 << "lpRunPushButton" << kLpanal
                            << QStringList{"lpLowestLineEdit=70", "lpVerbosityComboBox=1",
                                           "lpAlternateCheckBox=false"}
                            << "lpResetPushButton";
    // The beta edit has an effect only because the window is set to index 2 as well; with another
    // window, -B is not written.
    QTest::addRow("PVANAL") << 3 << "pvRunPushButton" << kPvanal
                            << QStringList{"pvSrLineEdit=48000", "pvWindowComboBox=2",
                                           "pvBetaLineEdit=1"}
                            << "pvResetPushButton";
    // An empty field drops its -M option, file type index 0 turns -F4 into -F1, and window index 3
    // turns -w1 into -w3.
    QTest::addRow("ATSA") << 4 << "atsaRunPushButton" << kAtsa
                          << QStringList{"atsaSmrLineEdit=", "atsaFileTypeComboBox=0",
                                         "atsaWindowComboBox=3", "atsaMinGapLineEdit=7"}
                          << "atsaResetPushButton";
}

void tst_UtilitiesDialog::defaultLines()
{
    QFETCH(int, tab);
    QFETCH(QString, button);
    QFETCH(QString, line);
    QFETCH(QStringList, edits);
    QFETCH(QString, reset);
    widget<QTabWidget>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    QCOMPARE(run(button), line);
    for (const QString &edit : edits)
        setField(edit);
    // Without this check, edits that changed nothing would make the comparison after Reset pass
    // without testing Reset.
    QVERIFY(run(button) != line);
    widget<QPushButton>(reset)->click();
    QCOMPARE(run(button), line);
}

// Each expected part includes neighbouring options, so it checks the place of an option as well as
// its presence. The absent text catches an old or unwanted option still in the line; an empty one
// means there is nothing to rule out.
void tst_UtilitiesDialog::variations_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected"); // a part of the line
    QTest::addColumn<QString>("absent");
    QTest::addRow("Kaiser") << QStringList{"pvWindowComboBox=2"} << "pvRunPushButton"
                            << "-w4 -K -B6.4 \"input.wav\""
                            << "-H";
    QTest::addRow("Hamming") << QStringList{"pvWindowComboBox=1"} << "pvRunPushButton"
                             << "-w4 -H \"input.wav\""
                             << "-B";
    // An empty beta drops only -B; the window flag -K stays.
    QTest::addRow("Kaiser without beta")
        << QStringList{"pvWindowComboBox=2", "pvBetaLineEdit="} << "pvRunPushButton"
        << "-w4 -K \"input.wav\""
        << "-B";
    QTest::addRow("alternate storage off")
        << QStringList{"lpAlternateCheckBox=false"} << "lpRunPushButton"
        << "-v0 \"input.wav\""
        << "-a";
    QTest::addRow("verbosity debug") << QStringList{"lpVerbosityComboBox=2"} << "lpRunPushButton"
                                     << "-v2 -a "
                                     << "-v0";
    // The option appears between -h and -Q, where the default line has nothing.
    QTest::addRow("lowest frequency") << QStringList{"lpLowestLineEdit=70"} << "lpRunPushButton"
                                      << "-h200 -P70 -Q200 "
                                      << "";
    QTest::addRow("cvanal channels") << QStringList{"cvChannelLineEdit=2"} << "cvRunPushButton"
                                     << "-d0.0 -c2 \"input.wav\""
                                     << "";
    QTest::addRow("amp+freq") << QStringList{"atsaFileTypeComboBox=0"} << "atsaRunPushButton"
                              << "-F1 -w1 "
                              << "-F4";
    QTest::addRow("Blackman") << QStringList{"atsaWindowComboBox=0"} << "atsaRunPushButton"
                              << "-F4 -w0 \""
                              << "-w1";
    // The output is set after the input, because a change of input rewrites the output name.
    // Unlike an empty output, an empty input is not refused: it is written as a pair of quotes,
    // and the default input.wav must not come back.
    QTest::addRow("empty input name")
        << QStringList{"cvInputLineEdit=", "cvOutputLineEdit=x.cv"} << "cvRunPushButton"
        << "-d0.0 \"\" \"x.cv\" "
        << ".wav";
    // The main window reads each name and option back as one argument, unchanged.
    QTest::addRow("a double quote in a name")
        << QStringList{"atsaInputLineEdit=a\"b.wav"} << "atsaRunPushButton"
        << "-w1 \"a\\\"b.wav\" \"a\\\"b.ats\" "
        << "";
    // In the line each backslash is doubled and each quote gets a backslash before it: the typed
    // o\x".pvx is written as o\\x\".pvx between its quotes.
    QTest::addRow("a backslash in a name")
        << QStringList{"pvOutputLineEdit=o\\x\".pvx"} << "pvRunPushButton"
        << "\"input.wav\" \"o\\\\x\\\".pvx\" "
        << "";
    // Blanks need no escape inside the quotes. The output name is derived from the input, so it
    // carries the same blank.
    QTest::addRow("a name with blanks")
        << QStringList{"atsaInputLineEdit=my take.wav"} << "atsaRunPushButton"
        << "-w1 \"my take.wav\" \"my take.ats\" "
        << "";
    // Nearly the whole line is given, to show that clearing the rate removes -s and moves or
    // changes nothing else.
    QTest::addRow("hetro sample rate cleared")
        << QStringList{"hetSrLineEdit="} << "hetRunPushButton"
        << "-U hetro -c1 -b0.0 -d0.0 -f100.0 -h10 -M32767 -m64 -n256 -l0 \"input.wav\" "
           "\"output.het\" "
        << "-s";
    QTest::addRow("pvanal sample rate given")
        << QStringList{"pvSrLineEdit=48000"} << "pvRunPushButton"
        << "-U pvanal -s48000 -c1 "
        << "";
}

void tst_UtilitiesDialog::variations()
{
    QFETCH(QStringList, edits);
    QFETCH(QString, button);
    QFETCH(QString, expected);
    QFETCH(QString, absent);
    for (const QString &edit : edits)
        setField(edit);
    const QString line = run(button);
    QVERIFY2(line.contains(expected), qPrintable(line));
    // Each line ends with a blank after the last name, as the default lines do.
    QVERIFY2(line.endsWith(QLatin1Char(' ')), qPrintable(line));
    // Skipped when empty, since every string contains the empty string and the check would fail.
    if (!absent.isEmpty())
        QVERIFY2(!line.contains(absent), qPrintable(line));
}

// A name of blanks alone counts as empty. The short prefixes are the start of the object names:
// "cv" leads to cvOutputLineEdit and cvRunPushButton.
void tst_UtilitiesDialog::emptyOutputRefused_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("output");
    for (const char *tab : {"cv", "het", "lp", "pv", "atsa"}) {
        QTest::addRow("%s, empty", tab) << QString::fromLatin1(tab) << QString();
        QTest::addRow("%s, blanks", tab) << QString::fromLatin1(tab) << QStringLiteral("  ");
    }
}

void tst_UtilitiesDialog::emptyOutputRefused()
{
    QFETCH(QString, tab);
    QFETCH(QString, output);
    widget<QLineEdit>(tab + QStringLiteral("OutputLineEdit"))->setText(output);
    QCOMPARE(run(tab + QStringLiteral("RunPushButton")), QStringLiteral("0 lines"));
    // Exactly one warning for one click. The default number fields are valid, so the output name
    // is the only thing to complain about.
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.at(0).kind, PromptRequest::Warning);
    QCOMPARE(m_prompts.at(0).text, QStringLiteral("Please enter the name of the output file."));
}

void tst_UtilitiesDialog::numbersRefused_data()
{
    // A number field holding what is no number of its range starts nothing, and the message
    // names the field by its label.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::addRow("partials: letters")  << "hetPartialsLineEdit" << "abc" << "hetRunPushButton"
        << "\"Num Partials (-h)\" takes a whole number of 1 or more: \"abc\" is none.";
    // Zero parses as a whole number, so this row tests the lower limit rather than the parsing.
    QTest::addRow("partials: zero")     << "hetPartialsLineEdit" << "0" << "hetRunPushButton"
        << "\"Num Partials (-h)\" takes a whole number of 1 or more: \"0\" is none.";
    QTest::addRow("partials: a fraction") << "hetPartialsLineEdit" << "2.5" << "hetRunPushButton"
        << "\"Num Partials (-h)\" takes a whole number of 1 or more: \"2.5\" is none.";
    // The message shows the value exactly as typed; the quote inside it is not escaped as it would
    // be in a command line.
    QTest::addRow("a double quote in a value") << "hetPartialsLineEdit" << "1\"2" << "hetRunPushButton"
        << "\"Num Partials (-h)\" takes a whole number of 1 or more: \"1\"2\" is none.";
    QTest::addRow("a value with a blank") << "hetPartialsLineEdit" << "1 2" << "hetRunPushButton"
        << "\"Num Partials (-h)\" takes a whole number of 1 or more: \"1 2\" is none.";
    QTest::addRow("start frequency 0")  << "hetStartLineEdit" << "0" << "hetRunPushButton"
        << "\"Start frequency (-f)\" takes a number above 0: \"0\" is none.";
    // The decimal sign is the point; a comma is refused rather than read as a fraction.
    QTest::addRow("a decimal comma")    << "hetBeginLineEdit" << "0,5" << "hetRunPushButton"
        << "\"Begin Time (-b)\" takes a number of 0 or more: \"0,5\" is none.";
    // One step past the upper limit, like the rows for 51 poles, a hop of 501 and 9 window cycles.
    QTest::addRow("cvanal channel 5")   << "cvChannelLineEdit" << "5" << "cvRunPushButton"
        << "\"Channels (-c)\" takes a whole number from 1 to 4: \"5\" is none.";
    QTest::addRow("cvanal rate")        << "cvSrLineEdit" << "44.1k" << "cvRunPushButton"
        << "\"Sample Rate (-s)\" takes a number from 1 to 768000: \"44.1k\" is none.";
    QTest::addRow("negative duration")  << "cvDurationLineEdit" << "-1" << "cvRunPushButton"
        << "\"Duration (-d)\" takes a number of 0 or more: \"-1\" is none.";
    QTest::addRow("51 poles")           << "lpPolesLineEdit" << "51" << "lpRunPushButton"
        << "\"Num poles (-p)\" takes a whole number from 1 to 50: \"51\" is none.";
    // The same option letter has a range of its own in each utility: -h is a whole number from 1
    // to 500 here, a fraction up to 1 in ATSA and the number of partials in HETRO.
    QTest::addRow("lpanal hop 501")     << "lpHopSizeLineEdit" << "501" << "lpRunPushButton"
        << "\"Hop size (-h)\" takes a whole number from 1 to 500: \"501\" is none.";
    QTest::addRow("max frequency")      << "lpMaxLineEdit" << "x" << "lpRunPushButton"
        << "\"Max freq (-Q)\" takes a number above 0: \"x\" is none.";
    QTest::addRow("frame of 10000")     << "pvFrameLineEdit" << "10000" << "pvRunPushButton"
        << "\"Frame size (-n)\" takes a whole number from 16 to 8192: \"10000\" is none.";
    QTest::addRow("infinite overlap")   << "pvOverlapLineEdit" << "inf" << "pvRunPushButton"
        << "\"Overlap factor (-w)\" takes a whole number of 1 or more: \"inf\" is none.";
    QTest::addRow("hop above 1")        << "atsaHopSizeLineEdit" << "1.5" << "atsaRunPushButton"
        << "\"Hop size (-h)\" takes a number above 0, up to 1: \"1.5\" is none.";
    QTest::addRow("9 window cycles")    << "atsaCycleLineEdit" << "9" << "atsaRunPushButton"
        << "\"Win cycle (-c)\" takes a whole number from 1 to 8: \"9\" is none.";
    // The range lies on the negative side, so a plain positive number is what has to be refused;
    // the default is -60.
    QTest::addRow("magnitude above 0")  << "atsaMagnitudeLineEdit" << "10" << "atsaRunPushButton"
        << "\"Lowest mag (-m)\" takes a number of 0 or less: \"10\" is none.";
    // The upper limit itself is excluded here, unlike in the ranges written as "from ... to".
    QTest::addRow("threshold 100")      << "atsaThresholdLineEdit" << "100" << "atsaRunPushButton"
        << "\"SMR Thresh. (-T)\" takes a number from 0 to below 100: \"100\" is none.";
    // Qt's conversion to double accepts "nan", and every ordered comparison with it is false. A
    // test only for "below 0 or above 1" would let it through, so the value must be shown to lie
    // inside the range.
    QTest::addRow("not a number")       << "atsaSmrLineEdit" << "nan" << "atsaRunPushButton"
        << "\"SMR contr. (-M)\" takes a number from 0 to 1: \"nan\" is none.";
    // clang-format on
}

// Shows one field's full cycle: it runs with its default, is refused with the bad value, and runs
// again once cleared.
void tst_UtilitiesDialog::numbersRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(QString, message);
    m_dialog->show();
    // A widget has the keyboard focus only in an active window, so the focus check below needs the
    // dialog shown and active first.
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    // Proves that the untouched tab runs, so the refusal that follows comes from this field alone.
    const QString before = run(button);
    QVERIFY2(!before.contains(QLatin1String("lines")), qPrintable(before));
    setField(field + QLatin1Char('=') + text);
    QCOMPARE(run(button), QStringLiteral("0 lines"));
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.at(0).kind, PromptRequest::Warning);
    QCOMPARE(m_prompts.at(0).text, message + QStringLiteral("\nThe utility was not started."));
    // The field is where the keys go, its text chosen to be typed over.
    auto *edit = widget<QLineEdit>(field);
    // Retried for a while, because focus can arrive with later window events.
    QTRY_VERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), text);
    // Mended, it runs; an empty field gives no option and runs too.
    setField(field + QStringLiteral("="));
    // One "-U " means a real utility line was emitted; a refused run would return "0 lines".
    QCOMPARE(run(button).count(QStringLiteral("-U ")), 1);
    // Still only the first warning: neither the cleared field nor the second run raised another.
    QCOMPARE(m_prompts.size(), 1);
}

// Only a dot after the last slash starts an extension, and only the last such dot counts:
// take.2.wav becomes take.2.ats on the ATSA tab.
void tst_UtilitiesDialog::outputNames_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stem"); // the output name without its extension
    QTest::addRow("no extension") << "sound"
                                  << "sound";
    QTest::addRow("last dot only") << "take.2.wav"
                                   << "take.2";
    // The extension is appended even to nothing, so an empty input gives the bare ".ats".
    QTest::addRow("empty") << ""
                           << "";
    QTest::addRow("dot in a folder name") << "/my.dir/sound"
                                          << "/my.dir/sound";
    QTest::addRow("dot in both") << "/my.dir/a.wav"
                                 << "/my.dir/a";
    // A name that is all extension leaves just the folder: /a/.wav becomes /a/.ats.
    QTest::addRow("hidden file") << "/a/.wav"
                                 << "/a/";
}

// Runs the same input through all five tabs, which differ only in the extension they append.
void tst_UtilitiesDialog::outputNames()
{
    QFETCH(QString, input);
    QFETCH(QString, stem);
    // clang-format off
    const QList<QPair<QString, QString>> tabs{{"atsa", ".ats"}, {"pv", ".pvx"}, {"het", ".het"},
                                              {"lp", ".lp"}, {"cv", ".cv"}};
    // clang-format on
    for (const auto &[prefix, extension] : tabs) {
        // setText() emits textChanged but not textEdited, so the output name has to follow changes
        // made by code, such as a picked file, and not only typing.
        widget<QLineEdit>(prefix + QStringLiteral("InputLineEdit"))->setText(input);
        QCOMPARE(widget<QLineEdit>(prefix + QStringLiteral("OutputLineEdit"))->text(),
                 stem + extension);
    }
}

// Checks the pickers in three steps: an accepted choice for an input and for an output, cancelled
// choices for the other eight buttons, then the two browse methods called directly.
void tst_UtilitiesDialog::browsing()
{
    m_answers << QStringLiteral("/a/b.wav");
    widget<QToolButton>(QStringLiteral("atsaInputToolButton"))->click();
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, PromptRequest::OpenFile);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Open File"));
    // The picker is offered the name now in the field as its starting point.
    QCOMPARE(m_prompts[0].text, QStringLiteral("input.wav"));
    QCOMPARE(widget<QLineEdit>(QStringLiteral("atsaInputLineEdit"))->text(),
             QStringLiteral("/a/b.wav"));
    // A picked input renames the output just as a typed one does.
    QCOMPARE(widget<QLineEdit>(QStringLiteral("atsaOutputLineEdit"))->text(),
             QStringLiteral("/a/b.ats"));

    m_answers << QStringLiteral("/c/d.pvx");
    widget<QToolButton>(QStringLiteral("pvOutputToolButton"))->click();
    QCOMPARE(m_prompts.size(), 2);
    QCOMPARE(m_prompts[1].kind, PromptRequest::SaveFile);
    QCOMPARE(m_prompts[1].title, QStringLiteral("Select File"));
    QCOMPARE(m_prompts[1].text, QStringLiteral("output.pvx"));
    QCOMPARE(widget<QLineEdit>(QStringLiteral("pvOutputLineEdit"))->text(),
             QStringLiteral("/c/d.pvx"));

    // A cancelled picker changes nothing.
    for (const char *button :
         {"cvInputToolButton", "cvOutputToolButton", "hetInputToolButton", "hetOutputToolButton",
          "lpInputToolButton", "lpOutputToolButton", "pvInputToolButton", "atsaOutputToolButton"})
        widget<QToolButton>(QLatin1String(button))->click();
    // The two accepted pickers plus the eight cancelled ones.
    QCOMPARE(m_prompts.size(), 10);
    // Only these three tabs can still give their default lines; the picks above changed names on
    // the ATSA and PVANAL tabs.
    QCOMPARE(run(QStringLiteral("cvRunPushButton")), QLatin1String(kCvanal));
    QCOMPARE(run(QStringLiteral("hetRunPushButton")), QLatin1String(kHetro));
    QCOMPARE(run(QStringLiteral("lpRunPushButton")), QLatin1String(kLpanal));

    // Both methods take the path by reference and replace it only when the prompt gives one. With
    // no answer queued, the first call is cancelled and the path stays; the second gets "/z".
    QString file = QStringLiteral("/x/y.txt");
    m_dialog->browseFile(file, QStringLiteral("*.wav"));
    QCOMPARE(file, QStringLiteral("/x/y.txt"));
    m_answers << QStringLiteral("/z");
    m_dialog->browseDir(file);
    QCOMPARE(file, QStringLiteral("/z"));
    QCOMPARE(m_prompts.last().kind, PromptRequest::Directory);
    QCOMPARE(m_prompts.last().title, QStringLiteral("Select Directory"));
}

void tst_UtilitiesDialog::everyField_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("values"); // one per line edit of the tab, all different
    QTest::addColumn<QString>("line");       // each option in its place, from its own control
    QTest::addColumn<QString>("reopened");   // in the next dialog; empty: the same line
    QTest::addColumn<QString>("reset");      // the defaults' options
    // The names stay through Reset.
    const auto withNames = [](const char *line) {
        const QString defaults = QLatin1String(line);
        return defaults.left(defaults.indexOf(QLatin1Char('"'))) + "\"Input\" \"Output\" ";
    };
    QTest::addRow("CVANAL") << "cv"
                            << QStringList{"Sr=22050", "Begin=0.5", "Duration=1.5", "Channel=2"}
                            << "-U cvanal -s22050 -b0.5 -d1.5 -c2 \"Input\" \"Output\" "
                            << "" << withNames(kCvanal);
    QTest::addRow("HETRO") << "het" << QStringList{"Sr=22050",     "Channel=2", "Begin=0.5",
                                                   "Duration=1.5", "Start=110", "Partials=12",
                                                   "Max=30000",    "Min=32",    "Breakpoints=128",
                                                   "Cutoff=500"}
                           << "-U hetro -s22050 -c2 -b0.5 -d1.5 -f110 -h12 -M30000 -m32 -n128 "
                              "-l500 \"Input\" \"Output\" "
                           << "" << withNames(kHetro);
    // Reset leaves "Max freq (-Q)" as it is.
    QTest::addRow("LPANAL") << "lp"
                            << QStringList{"Sr=22050", "Channel=2",   "Begin=0.5", "Duration=1.5",
                                           "Poles=40", "HopSize=300", "Lowest=80", "Max=400"}
                            << "-U lpanal -s22050 -c2 -b0.5 -d1.5 -p40 -h300 -P80 -Q400 -v2 "
                               "\"Input\" \"Output\" "
                            << "" << withNames(kLpanal).replace("-Q200", "-Q400");
    // The combo box at index 2 selects Kaiser, which is what makes the beta of 7.5 visible as -B.
    // After Reset, -s, -K and -B are all gone again.
    QTest::addRow("PVANAL") << "pv"
                            << QStringList{"Sr=22050",   "Channel=2", "Begin=0.5", "Duration=1.5",
                                           "Frame=2048", "Overlap=8", "Beta=7.5"}
                            << "-U pvanal -s22050 -c2 -b0.5 -d1.5 -n2048 -w8 -K -B7.5 "
                               "\"Input\" \"Output\" "
                            << "" << withNames(kPvanal);
    // Both combo boxes stand at index 2, yet give -F3 and -w2, so mixing up their numbering would
    // show.
    QTest::addRow("ATSA") << "atsa" << QStringList{"Begin=0.5",     "End=1.5",       "Lowest=30",
                                                   "Highest=18000", "Deviation=0.2", "Cycle=5",
                                                   "HopSize=0.5",   "Magnitude=-50", "Length=4",
                                                   "MinSegment=5",  "MinGap=6",      "Threshold=35",
                                                   "LastPeak=0.3",  "Smr=0.7"}
                          << "-U atsa -b0.5 -e1.5 -l30 -H18000 -d0.2 -c5 -h0.5 -m-50 -t4 -s5 -g6 "
                             "-T35 -P0.3 -M0.7 -F3 -w2 \"Input\" \"Output\" "
                          << "" << withNames(kAtsa);
}

// Fills a whole tab with distinct values to show that each option is read from its own control,
// survives closing and reopening, and returns to its default through Reset.
void tst_UtilitiesDialog::everyField()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, values);
    QFETCH(QString, line);
    QFETCH(QString, reopened);
    QFETCH(QString, reset);
    // Each line edit of the tab holds a number of its own ("22050" in cvSrLineEdit), each
    // combo box its third item, each check box the other state.
    widget<QLineEdit>(prefix + QStringLiteral("InputLineEdit"))->setText(QStringLiteral("Input"));
    // Set after the input, whose change has just replaced the output name.
    widget<QLineEdit>(prefix + QStringLiteral("OutputLineEdit"))->setText(QStringLiteral("Output"));
    int edits = 0;
    for (QLineEdit *edit : m_dialog->findChildren<QLineEdit *>()) {
        const QString name = edit->objectName();
        // The shared ending "putLineEdit" excludes both the Input and the Output field, leaving
        // only the number fields to count.
        if (name.startsWith(prefix) && name.endsWith(QLatin1String("LineEdit"))
            && !name.endsWith(QLatin1String("putLineEdit")))
            ++edits;
    }
    // A field added to a tab without a value in its data row fails here instead of going untested.
    QCOMPARE(values.size(), edits); // every field of the tab, once
    for (const QString &value : values)
        setField(prefix + value.section(QLatin1Char('='), 0, 0) + QStringLiteral("LineEdit=")
                 + value.section(QLatin1Char('='), 1));
    for (QComboBox *combo : m_dialog->findChildren<QComboBox *>()) {
        if (combo->objectName().startsWith(prefix))
            combo->setCurrentIndex(2);
    }
    for (QCheckBox *check : m_dialog->findChildren<QCheckBox *>()) {
        if (check->objectName().startsWith(prefix))
            check->setChecked(!check->isChecked());
    }
    const QString runButton = prefix + QStringLiteral("RunPushButton");
    QCOMPARE(run(runButton), line);

    // Closing stores the fields in m_options, although the dialog was never shown in this test.
    // The next dialog must then give the same line without any edits.
    QVERIFY(m_dialog->close());
    open();
    QCOMPARE(run(runButton), reopened.isEmpty() ? line : reopened);

    // Pressed in the reopened dialog, so Reset must restore the built-in defaults and not the
    // values the dialog opened with.
    widget<QPushButton>(prefix + QStringLiteral("ResetPushButton"))->click();
    QCOMPARE(run(runButton), reset);
}

void tst_UtilitiesDialog::closingKeepsTheFields_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addRow("close") << false;
    QTest::addRow("escape") << true;
}

// Closing the window and pressing Escape reach the dialog through different events; both must
// store the fields and emit Close exactly once, with false.
void tst_UtilitiesDialog::closingKeepsTheFields()
{
    QFETCH(bool, escape);
    // The edits touch all five tabs and all three kinds of control, and each value differs from
    // the default, so a field that was not stored shows up after reopening.
    const QStringList edits{
        "cvInputLineEdit=voice.aif", "cvChannelLineEdit=2",       "hetOutputLineEdit=h.het",
        "hetMinLineEdit=10",         "lpLowestLineEdit=70",       "lpMaxLineEdit=400",
        "lpVerbosityComboBox=1",     "lpAlternateCheckBox=false", "pvSrLineEdit=48000",
        "pvWindowComboBox=2",        "atsaMinGapLineEdit=5",      "atsaFileTypeComboBox=1"};
    for (const QString &edit : edits)
        setField(edit);
    // Connected before the dialog closes, since the signal is emitted during the close.
    QSignalSpy closed(m_dialog.get(), &UtilitiesDialog::Close);
    m_dialog->show();
    if (escape)
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    else
        QVERIFY(m_dialog->close());
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toBool(), false);
    QCOMPARE(m_options->cvInput, QStringLiteral("voice.aif"));
    // The output was never edited: it was derived from voice.aif and has to be stored as well.
    QCOMPARE(m_options->cvOutput, QStringLiteral("voice.cv"));
    QCOMPARE(m_options->atsaShortestGap, QStringLiteral("5"));

    open();
    // Reads each assignment back with the same split and the same order of widget kinds as
    // setField().
    for (const QString &edit : edits) {
        const QString name = edit.section(QLatin1Char('='), 0, 0);
        const QString value = edit.section(QLatin1Char('='), 1);
        if (auto *line = m_dialog->findChild<QLineEdit *>(name))
            QCOMPARE(line->text(), value);
        else if (auto *combo = m_dialog->findChild<QComboBox *>(name))
            QCOMPARE(combo->currentIndex(), value.toInt());
        else
            QCOMPARE(widget<QCheckBox>(name)->isChecked(), value == QLatin1String("true"));
    }
    QCOMPARE(widget<QLineEdit>(QStringLiteral("cvOutputLineEdit"))->text(),
             QStringLiteral("voice.cv"));
}

// Deriving the output from voice.wav would give voice.cv. Filling the fields from the options must
// therefore not end with that derived name in place of the stored one.
void tst_UtilitiesDialog::storedNamesStay()
{
    m_options->cvInput = QStringLiteral("voice.wav");
    m_options->cvOutput = QStringLiteral("keep.cv");
    // init() has already opened a dialog with the default names, so another is needed to read the
    // names just set.
    open();
    QCOMPARE(widget<QLineEdit>(QStringLiteral("cvInputLineEdit"))->text(),
             QStringLiteral("voice.wav"));
    QCOMPARE(widget<QLineEdit>(QStringLiteral("cvOutputLineEdit"))->text(),
             QStringLiteral("keep.cv"));
}

void tst_UtilitiesDialog::lpanalResetKeepsNamesAndMax()
{
    // The input comes before the output here, or the derived a.lp would replace b.lp.
    for (const char *edit : {"lpInputLineEdit=a.wav", "lpOutputLineEdit=b.lp", "lpMaxLineEdit=500",
                             "lpPolesLineEdit=50", "lpLowestLineEdit=80"})
        setField(QLatin1String(edit));
    widget<QPushButton>(QStringLiteral("lpResetPushButton"))->click();
    QCOMPARE(widget<QLineEdit>(QStringLiteral("lpInputLineEdit"))->text(), QStringLiteral("a.wav"));
    QCOMPARE(widget<QLineEdit>(QStringLiteral("lpOutputLineEdit"))->text(), QStringLiteral("b.lp"));
    QCOMPARE(widget<QLineEdit>(QStringLiteral("lpMaxLineEdit"))->text(), QStringLiteral("500"));
    // The poles back at 34 and the empty lowest frequency prove that Reset ran; otherwise the kept
    // values above would say nothing.
    QCOMPARE(widget<QLineEdit>(QStringLiteral("lpPolesLineEdit"))->text(), QStringLiteral("34"));
    QCOMPARE(widget<QLineEdit>(QStringLiteral("lpLowestLineEdit"))->text(), QString());
}

// In a Qt dialog, Return in a line edit can press a default or auto-default push button. The three
// checks cover what such a press could do: Reset would put back 44100, Run would emit a line, and
// a closing button would hide the dialog.
void tst_UtilitiesDialog::returnInAFieldDoesNothing()
{
    QSignalSpy lines(m_dialog.get(), &UtilitiesDialog::runUtility);
    m_dialog->show();
    QLineEdit *rate = widget<QLineEdit>(QStringLiteral("cvSrLineEdit"));
    rate->setText(QStringLiteral("48000"));
    rate->setFocus();
    QTest::keyClick(rate, Qt::Key_Return);
    QCOMPARE(rate->text(), QStringLiteral("48000"));
    QVERIFY(lines.isEmpty());
    QVERIFY(m_dialog->isVisible());
}

// The help page follows the selected tab. The temporary manual holds pages only for the first and
// the last tab, so the tabs between them show what happens when a page is missing.
void tst_UtilitiesDialog::help()
{
    QTextBrowser *browser = widget<QTextBrowser>(QStringLiteral("helpBrowser"));
    QCOMPARE(browser->source().fileName(), QStringLiteral("cvanal.html"));
    // The text check shows that the page's content was loaded, since its heading is its own file
    // name.
    QVERIFY(browser->toPlainText().contains(QStringLiteral("cvanal.html")));
    QTabWidget *tabs = widget<QTabWidget>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(4);
    QCOMPARE(browser->source().fileName(), QStringLiteral("UtilityAtsa.html"));
    // No hetro.html here: the page shown stays.
    tabs->setCurrentIndex(1);
    QCOMPARE(browser->source().fileName(), QStringLiteral("UtilityAtsa.html"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("UtilityAtsa.html")));

    // Without a manual nothing is shown.
    m_options->csdocdir = m_manual.filePath(QStringLiteral("none"));
    open();
    QVERIFY(widget<QTextBrowser>(QStringLiteral("helpBrowser"))->source().isEmpty());
}

// Supplies main() with the QApplication that widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_UtilitiesDialog)
#include "tst_utilitiesdialog.moc"
