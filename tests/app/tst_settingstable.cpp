/*
 * Checks how the program's settings travel between a settings file, the rows of a table and the
 * Options of a live window. Tests that need a window make it with makeWindow(), write through it,
 * then open the same store separately to see what arrived; others seed the store first and look at
 * what the window read. The store lies in a temporary folder and is emptied before each test and
 * each data row. A message handler and a prompt handler, installed once, collect log lines and
 * questions into members the tests count. storedValues() works on the table's reader and writer
 * without a window, and playWithWorstSettings() runs the whole program as a child process.
 */
#include "app/mainactions.h"
#include "app/settingstable.h"
#include "app/tonelith.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "engine/options.h"
#include "engine/settingrows.h"

#include "tests/settingrowtesting.h"
#include "tests/testing.h"

#include <QAction>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Hands out a new object on the same store the window uses, so a test looks at the stored keys and
// not at the window's own state. The caller owns it; the tests wrap it in a unique_ptr, and its
// destructor writes out what is still pending.
QSettings *store()
{
    return new QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
}

// A message handler is a plain function without a this pointer, so it reaches the test object's
// lists through these globals. They are null outside initTestCase() to cleanupTestCase(), and the
// handler tests them before each use.
QStringList *g_settingsLines = nullptr;
QStringList *g_warnings = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// Keeps the settings category's lines, and the warnings; hands every other message on.
void keepSettingsLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A warning is noted and still goes on to the checks below, so it also reaches the terminal
    // unless it belongs to the settings category.
    if (type == QtWarningMsg && g_warnings)
        g_warnings->append(message);
    // The category can be null, and QLatin1String would then compare as an empty name; the test
    // keeps such messages on the way to the previous handler.
    if (g_settingsLines && context.category
        && QLatin1String(context.category) == QLatin1String("tonelith.engine.settings")) {
        g_settingsLines->append(message);
        // Settings lines end here: handed on, the debug lines switched on in initTestCase() would
        // flood the test's output.
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The rows the store reads and writes.
QList<const SettingRow *> storedRows()
{
    // The pointers are borrowed from the table that all() hands out, so the list must not outlive
    // it. Rows that are written but not read are left out, since nothing could come back from
    // them.
    QList<const SettingRow *> rows;
    for (const SettingRow &row : SettingRows::all()) {
        if (row.store == SettingRow::Store::ReadWrite)
            rows.append(&row);
    }
    return rows;
}

} // namespace

// One object serves all the tests, so its members carry over from one test to the next unless
// init() or cleanup() resets them. QtTest runs that pair around each test function and around each
// row of a data-driven one.
class tst_SettingsTable : public QObject
{
    Q_OBJECT
private:
    Tonelith *makeWindow();
    // Holds the settings files of the whole run; it lives as long as the test object, so the paths
    // set in initTestCase() stay valid.
    QTemporaryDir m_config;
    // The window of the running test, or null. makeWindow() overwrites it without deleting, so a
    // test that needs a second window calls cleanup() first.
    Tonelith *m_window = nullptr;
    // Every prompt the program raised since the last clear, in order. Tests clear it after setting
    // up, so that only the prompts of the step under test are counted.
    QList<PromptRequest> m_prompts;
    // Answers queued for the next prompts, taken from the front; once the list is empty the
    // handler falls back to its defaults.
    QList<QVariant> m_answers;
    QStringList m_settingsLines;
    QStringList m_warnings;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storeLayout();
    void emptyListStored();
    void writerCallers();
    void closingStoresBeforeTabsClose();
    void defaultsFromEmptyStore();
    void readerRepairsOldStores();
    void reset();
    void resetCancelled();
    void resetWithoutPageWaits();
    void clearSettings();
    void unwritableStoreSaid_data();
    void unwritableStoreSaid();
    void storedValues_data();
    void storedValues();
    void playWithWorstSettings();
    void cleanupTestCase();
};

// Reads the store as it is at this moment, so a test must seed its keys before the call. The audio
// module is set to "null" after that reading, which is why comparisons of stored rows skip
// rtAudioModule.
Tonelith *tst_SettingsTable::makeWindow()
{
    m_window = new Tonelith({});
    m_window->options()->rtAudioModule = QStringLiteral("null");
    return m_window;
}

void tst_SettingsTable::initTestCase()
{
    // The redirections come before the first QSettings or window is made; a QSettings object made
    // earlier would keep the path of the user's own configuration.
    QStandardPaths::setTestModeEnabled(true);
    // Debug lines of this category are switched on explicitly, as storedValues() counts them.
    QLoggingCategory::setFilterRules(QStringLiteral("tonelith.engine.settings.debug=true"));
    g_settingsLines = &m_settingsLines;
    g_warnings = &m_warnings;
    // The handler in place before is kept, both to pass other messages on and to be put back at
    // the end.
    g_previousHandler = qInstallMessageHandler(keepSettingsLines);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    // Stands in for the user, so no dialog blocks the run. The request is recorded before it is
    // answered, so even a prompt with a default answer is counted.
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts.append(request);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        // Relies on the order of the enum: kinds from OpenFile onwards get an invalid value, which
        // stands for nothing chosen, while the kinds before it are answered as if Ok had been
        // pressed.
        if (request.kind >= PromptRequest::OpenFile)
            return QVariant();
        return static_cast<int>(QMessageBox::Ok);
    });
}

void tst_SettingsTable::cleanupTestCase()
{
    // The handler goes first, then the pointers: they lead to members of the test object, which
    // ends soon after, while messages may still be logged.
    qInstallMessageHandler(g_previousHandler);
    g_settingsLines = nullptr;
    g_warnings = nullptr;
}

void tst_SettingsTable::init()
{
    // The temporary object is destroyed at the end of the statement, which writes the emptied
    // store to disk before the test makes its window.
    QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).clear();
    m_prompts.clear();
    m_answers.clear();
    m_settingsLines.clear();
    m_warnings.clear();
}

void tst_SettingsTable::cleanup()
{
    // Closing the window stores its settings, so a test that calls this in the middle finds a
    // store freshly written. A test may have closed the window itself already; it is still deleted
    // here.
    if (m_window) {
        m_window->close();
        delete m_window;
        m_window = nullptr;
    }
}

// Every key of the table comes back from a plain store as written, with the table's type.
void tst_SettingsTable::storeLayout()
{
    makeWindow();
    Options *options = m_window->options();
    QMap<QString, QVariant> written;
    // Rows that are read and written get a value other than their default, so a key that was
    // skipped or read as its default shows up later. Write-only rows keep their value, but their
    // stored form is expected too.
    for (const SettingRow &row : SettingRows::all()) {
        if (row.store == SettingRow::Store::ReadWrite)
            row.setValue(*options, offDefault(row));
        if (row.store == SettingRow::Store::ReadWrite || row.store == SettingRow::Store::WriteOnly)
            written.insert(row.path(), row.stored(*options));
    }
    // These are changed after the map was filled, so the loop below replaces the expected values
    // of highlightingTheme and colorvariables instead of taking them from the map.
    options->language = 2;
    options->highlightingTheme = QStringLiteral("classic");
    options->colorvariables = false;
    m_window->writeSettings({QStringLiteral("/a/x.csd"), QStringLiteral("/b/y.orc")}, 1);

    std::unique_ptr<QSettings> settings(store());
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const QVariant stored = settings->value(it.key());
        QVERIFY2(stored.isValid(), qPrintable(it.key()));
        QVariant expected = it.value();
        if (it.key() == QLatin1String("Options/Editor/highlightingTheme"))
            expected = QStringLiteral("classic");
        else if (it.key() == QLatin1String("Options/Editor/colorvariables"))
            expected = false;
        // A text store may give numbers and booleans back as strings: "8" has to become the
        // integer 8 before the two can be compared. A text that does not convert fails the test.
        QVariant converted = stored;
        QVERIFY2(converted.convert(expected.metaType()), qPrintable(it.key()));
        QVERIFY2(converted == expected,
                 qPrintable(it.key() + QStringLiteral(": ") + stored.toString()
                            + QStringLiteral(" != ") + expected.toString()));
    }
    QCOMPARE(settings->value(QStringLiteral("Options/Editor/lastfiles")).toStringList(),
             QStringList({QStringLiteral("/a/x.csd"), QStringLiteral("/b/y.orc")}));
    QCOMPARE(settings->value(QStringLiteral("Options/Editor/lasttabindex")).toInt(), 1);
    QCOMPARE(settings->value(QStringLiteral("settingsVersion")).toInt(), 4);
    QCOMPARE(settings->value(QStringLiteral("GUI/language")).toString(), QStringLiteral("de"));
    // This row is neither written nor expected: the key is read from old stores, as
    // readerRepairsOldStores() shows, but not stored again.
    QVERIFY(!settings->contains(QStringLiteral("Options/Run/rtMidiApi")));
    // The number of keys directly in each group. A key written outside the table, or a row added
    // or dropped, changes a count even when each expected value matches; whoever changes the table
    // adjusts these numbers.
    const QList<std::pair<QString, int>> counts = {{QStringLiteral("GUI"), 12},
                                                   {QStringLiteral("Options/Editor"), 45},
                                                   {QStringLiteral("Options/Run"), 54},
                                                   {QStringLiteral("Options/Environment"), 25},
                                                   {QStringLiteral("Options/External"), 6},
                                                   {QStringLiteral("Options/Template"), 1}};
    for (const auto &[group, count] : counts) {
        settings->beginGroup(group);
        QVERIFY2(settings->childKeys().size() == count,
                 qPrintable(group + QStringLiteral(" ")
                            + QString::number(settings->childKeys().size())));
        settings->endGroup();
    }
    // Outside the groups the version is the one key allowed; childKeys() does not descend into
    // groups.
    QCOMPARE(settings->childKeys(), QStringList({QStringLiteral("settingsVersion")}));

    // What was written reads back into a fresh window.
    cleanup();
    // The cleanup() before this closed the old window, which stores once more, so the new one
    // reads what a real exit leaves behind.
    makeWindow();
    for (const SettingRow *row : storedRows()) {
        // The icon set follows the theme mode when the settings are applied.
        if (QLatin1String(row->key) == QLatin1String("rtAudioModule")
            || QLatin1String(row->key) == QLatin1String("theme"))
            continue;
        // Compared in stored form, then brought to the type of the value written, so a row whose
        // stored form differs from its value is still judged by what reaches the file.
        QVariant back = row->stored(*m_window->options());
        QVariant expected = written.value(row->path());
        // A sample format the file type does not take reads as the type's first.
        if (QLatin1String(row->key) == QLatin1String("fileSampleFormat"))
            expected = m_window->configLists()->writableFormat(
                written.value(QStringLiteral("Options/Run/fileFileType")).toInt(),
                expected.toInt());
        QVERIFY(back.convert(expected.metaType()));
        QVERIFY2(back == expected, qPrintable(row->path()));
    }
    // The full circle of the language: index 2 was stored as "de" and is index 2 again.
    QCOMPARE(m_window->options()->language, 2);
}

void tst_SettingsTable::emptyListStored()
{
    makeWindow();
    m_window->writeSettings({}, 3);
    std::unique_ptr<QSettings> settings(store());
    // The key has to exist although its list is empty, so that an empty session replaces an older
    // list of files instead of leaving it in place.
    QVERIFY(settings->contains(QStringLiteral("Options/Editor/lastfiles")));
    QVERIFY(settings->value(QStringLiteral("Options/Editor/lastfiles")).toStringList().isEmpty());
    // The index is stored as given, even though 3 fits no entry of an empty list; the writer does
    // not correct it.
    QCOMPARE(settings->value(QStringLiteral("Options/Editor/lasttabindex")).toInt(), 3);
}

void tst_SettingsTable::writerCallers()
{
    makeWindow();
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.csd"));
    const QString b = dir.filePath(QStringLiteral("b.csd"));
    for (const QString &path : {a, b}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<CsoundSynthesizer>\n</CsoundSynthesizer>\n");
    }
    // loadFile() gives a negative number when it fails, so both pages are known to be open before
    // the order of the stored list is checked.
    QVERIFY(m_window->loadFile(a) >= 0);
    QVERIFY(m_window->loadFile(b) >= 0);
    m_window->storeSettings();
    std::unique_ptr<QSettings> settings(store());
    // The window's first, untitled document is not one to reopen.
    const QStringList expected{a, b};
    QCOMPARE(settings->value(QStringLiteral("Options/Editor/lastfiles")).toStringList(), expected);
    // The stored index counts within the stored list, not among the tabs. With b.csd in front the
    // index is 1, whatever position an untitled page before it gives its tab.
    QCOMPARE(
        settings->value(QStringLiteral("Options/Editor/lasttabindex")).toInt(),
        expected.indexOf(m_window->documents()[m_window->tabs()->currentIndex()]->getFileName()));
    // The same state goes under two keys, dockstate and windowState. The window is not touched
    // between storing and comparing, as a moved dock would change the bytes.
    QCOMPARE(settings->value(QStringLiteral("GUI/dockstate")).toByteArray(),
             m_window->saveState(0));
    QCOMPARE(settings->value(QStringLiteral("GUI/windowState")).toByteArray(),
             m_window->saveState(0));
    QCOMPARE(settings->value(QStringLiteral("GUI/windowGeometry")).toByteArray(),
             m_window->saveGeometry());
    QVERIFY(settings->contains(QStringLiteral("Options/Editor/colorvariables")));
    QVERIFY(settings->contains(QStringLiteral("Options/Editor/highlightingTheme")));

    m_window->options()->rememberfile = false;
    m_window->storeSettings();
    // This object was made before the second write, so it is synchronised before its keys are
    // looked at again.
    settings->sync();
    // With rememberfile off the list is emptied, not left out; otherwise a.csd and b.csd from the
    // write before would be reopened.
    QVERIFY(settings->contains(QStringLiteral("Options/Editor/lastfiles")));
    QVERIFY(settings->value(QStringLiteral("Options/Editor/lastfiles")).toStringList().isEmpty());

    // With no page open nothing is written.
    while (!m_window->documents().isEmpty())
        m_window->deleteTab(0);
    // Emptied after the last page is gone, so that a single key written by the next call would be
    // seen.
    settings->clear();
    settings->sync();
    m_window->storeSettings();
    settings->sync();
    QVERIFY(settings->allKeys().isEmpty());
}

void tst_SettingsTable::closingStoresBeforeTabsClose()
{
    makeWindow();
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.csd"));
    QFile file(a);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<CsoundSynthesizer>\n</CsoundSynthesizer>\n");
    file.close();
    QVERIFY(m_window->loadFile(a) >= 0);
    m_window->close();
    std::unique_ptr<QSettings> settings(store());
    // If the list were gathered after the pages had closed, a.csd would be missing here and the
    // next start would reopen nothing.
    QVERIFY(settings->value(QStringLiteral("Options/Editor/lastfiles")).toStringList().contains(a));
}

void tst_SettingsTable::defaultsFromEmptyStore()
{
    makeWindow();
    // Options made from the window's lists but without reading a store, so the values are purely
    // the defaults to compare the window's with.
    const Options expected(m_window->configLists()); // the rows' defaults
    for (const SettingRow *row : storedRows()) {
        // The window fills the GUI rows with its own state, such as its position, so they need not
        // equal the defaults.
        if (QLatin1String(row->group) == QLatin1String("GUI")
            || QLatin1String(row->key) == QLatin1String("rtAudioModule")) // the tests' "null"
            continue;
        QVERIFY2(row->stored(*m_window->options()) == row->stored(expected),
                 qPrintable(row->path()));
    }
    // Defaults that work here.
    QCOMPARE(expected.csdocdir, QStringLiteral("/usr/share/doc/csound-doc/html"));
    QCOMPARE(expected.dot, QStringLiteral("/usr/bin/dot"));
    QCOMPARE(expected.terminal, QStringLiteral("x-terminal-emulator"));
    QCOMPARE(expected.pythonExecutable, QStringLiteral("python3"));
    QVERIFY(expected.browser.isEmpty() && expected.waveeditor.isEmpty()
            && expected.waveplayer.isEmpty() && expected.pdfviewer.isEmpty());
    QCOMPARE(static_cast<int>(expected.debugPort), 0);
    QCOMPARE(expected.fontsize, 12.0f);
    QCOMPARE(expected.rtMidiApi, 0);
    QCOMPARE(m_window->pos(), QPoint(200, 200));
    // An empty store is a first start and not an old version to repair, so nobody is asked
    // anything.
    QVERIFY(m_prompts.isEmpty());
}

void tst_SettingsTable::readerRepairsOldStores()
{
    {
        // The block destroys the object before the window is made, so the old values are on disk
        // when the window reads them.
        std::unique_ptr<QSettings> settings(store());
        settings->setValue(QStringLiteral("settingsVersion"), 0);
        settings->setValue(QStringLiteral("Options/Run/additionalFlags"), QStringLiteral("-d -m0"));
        settings->setValue(QStringLiteral("Options/Run/rtAudioModule"), QString());
        settings->setValue(QStringLiteral("Options/Run/rtMidiApi"), QStringLiteral("unix_jack"));
        settings->setValue(QStringLiteral("GUI/language"), QStringLiteral("de_DE"));
    }
    makeWindow();
    // "-d -m0" loses its "-d" and nothing else; the space that followed it stays, hence the
    // leading blank.
    QCOMPARE(m_window->options()->additionalFlags, QStringLiteral(" -m0"));
    QCOMPARE(m_window->options()->rtJackName, QStringLiteral("*"));
    // The old store named the MIDI interface by text; "unix_jack" becomes the index 3.
    QCOMPARE(m_window->options()->rtMidiApi, 3);
    // "de_DE" is not the form the writer uses, which is "de", so the language falls back to index
    // 0.
    QCOMPARE(m_window->options()->language, 0);
    QVERIFY(m_prompts.isEmpty());
    cleanup();

    {
        std::unique_ptr<QSettings> settings(store());
        // The cleanup() above stored a full set under the current version; without this clear
        // those keys would mix with the old store being staged.
        settings->clear();
        settings->setValue(QStringLiteral("settingsVersion"), 2);
        settings->setValue(QStringLiteral("Options/Template/csdTemplate"), QStringLiteral("old"));
    }
    makeWindow();
    // Version 2 raises two prompts, both answered Ok by the handler, and the stored template "old"
    // gives way to the default one.
    QCOMPARE(m_prompts.size(), 2);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts[1].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_window->options()->csdTemplate, SettingsTable::defaultTemplate());
    // Pins the length of the built-in template, so an accidental change to its text, such as a
    // lost line break, is noticed.
    QCOMPARE(SettingsTable::defaultTemplate().size(), 172);
}

void tst_SettingsTable::reset()
{
    {
        std::unique_ptr<QSettings> settings(store());
        settings->setValue(QStringLiteral("GUI/recentFiles"), QStringList{"/x/r.csd"});
        settings->setValue(QStringLiteral("Options/Editor/tabWidth"), 8);
    }
    makeWindow();
    // Fills all the groups first, so that finding four of them empty afterwards means something.
    m_window->writeSettings({}, 0);
    m_prompts.clear();
    m_window->mainActions()->resetPreferencesAct->trigger();
    // First the question, which the handler answers with Ok, then the notice that a restart is
    // needed.
    QCOMPARE(m_prompts.size(), 2);
    QCOMPARE(m_prompts[0].kind, PromptRequest::Question);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts[0].text,
             QStringLiteral("Are you sure you want to revert Tonelith's preferences\nto their "
                            "initial default values? "));
    QCOMPARE(m_prompts[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(m_prompts[1].text,
             QStringLiteral("Preferences have been reset.\nYou must restart Tonelith."));
    std::unique_ptr<QSettings> settings(store());
    for (const QString &group :
         {QStringLiteral("Options/Editor"), QStringLiteral("Options/Run"),
          QStringLiteral("Options/Environment"), QStringLiteral("Options/External")}) {
        // Inside a group, allKeys() also lists nested keys, so nothing may remain at any depth.
        settings->beginGroup(group);
        QVERIFY2(settings->allKeys().isEmpty(), qPrintable(group));
        settings->endGroup();
    }
    // The reset covers preferences alone: shortcuts, window position, recent files and the
    // template are kept.
    QVERIFY(settings->contains(QStringLiteral("GUI/shortcuts")));
    QVERIFY(settings->contains(QStringLiteral("GUI/pos")));
    QCOMPARE(settings->value(QStringLiteral("GUI/recentFiles")).toStringList(),
             QStringList{"/x/r.csd"});
    QVERIFY(settings->contains(QStringLiteral("Options/Template/csdTemplate")));
    // A later change is not stored: the reset holds until the next start.
    m_window->options()->tabWidth = 3;
    // The window still holds its options in memory, and an ordinary store on exit would write them
    // all back and undo the reset.
    m_window->storeSettings();
    settings->sync();
    QVERIFY(!settings->contains(QStringLiteral("Options/Editor/tabWidth")));
}

void tst_SettingsTable::resetCancelled()
{
    makeWindow();
    m_window->writeSettings({}, 0);
    std::unique_ptr<QSettings> settings(store());
    const QStringList before = settings->allKeys();
    m_prompts.clear();
    // Queued after the setup, so it answers the reset question and no earlier prompt. The second
    // prompt, the notice, must then not appear.
    m_answers = {static_cast<int>(QMessageBox::Cancel)};
    m_window->resetPreferences();
    QCOMPARE(m_prompts.size(), 1);
    settings->sync();
    QCOMPARE(settings->allKeys(), before);
    // A reset left pending would not show in the keys yet, but would empty the groups at the next
    // store.
    QVERIFY(!m_window->isResetPending());
}

void tst_SettingsTable::resetWithoutPageWaits()
{
    makeWindow();
    m_window->writeSettings({}, 0);
    while (!m_window->documents().isEmpty())
        m_window->deleteTab(0);
    // With no page open storing does nothing, as writerCallers() checks, so the reset is only
    // remembered: tabWidth is still there until a page exists and the settings are stored again.
    m_window->resetPreferences();
    std::unique_ptr<QSettings> settings(store());
    QVERIFY(settings->contains(QStringLiteral("Options/Editor/tabWidth")));
    m_window->newFile();
    m_window->storeSettings();
    settings->sync();
    QVERIFY(!settings->contains(QStringLiteral("Options/Editor/tabWidth")));
}

void tst_SettingsTable::clearSettings()
{
    makeWindow();
    m_window->writeSettings({}, 0);
    m_window->clearSettings();
    std::unique_ptr<QSettings> settings(store());
    // Goes further than a reset: the window's state, the template and the version are removed as
    // well.
    QVERIFY(settings->allKeys().isEmpty());
}

void tst_SettingsTable::unwritableStoreSaid_data()
{
    // "writable", "folder" (a folder where its file goes), "file" (a file where its folder goes)
    QTest::addColumn<QString>("store");
    QTest::addColumn<bool>("unattended"); // nobody there to answer (a quit on a signal)
    // clang-format off
    QTest::addRow("writable")                 << "writable" << false;
    QTest::addRow("a folder for its file")    << "folder"   << false;
    QTest::addRow("a file for its folder")    << "file"     << false;
    QTest::addRow("a folder, unattended")     << "folder"   << true;
    // clang-format on
}

// A store that cannot be written is said once, on the terminal and in the window (there only
// when someone is there to answer), however often it is written; a store written says nothing.
void tst_SettingsTable::unwritableStoreSaid()
{
    QFETCH(QString, store);
    QFETCH(bool, unattended);
    makeWindow();
    // The local variable store hides the helper of that name here, so the path is asked of a
    // QSettings object made on the spot.
    const QString path =
        QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).fileName();
    const QString folder = QFileInfo(path).path();
    // Runs on every way out, including a failed check, and before cleanup() closes the window, so
    // that the window and the following tests find a usable folder. A file in the folder's place
    // has to be removed before mkpath() can make the folder again.
    const auto restore = qScopeGuard([&] {
        UserPrompt::setUnattended(false);
        QDir(path).removeRecursively();
        if (!QFileInfo(folder).isDir())
            QFile::remove(folder);
        QDir().mkpath(folder);
    });
    if (store == QLatin1String("folder")) {
        // A folder cannot take the name of an existing file, so the settings file goes first.
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
    } else if (store == QLatin1String("file")) {
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(writeFile(folder, "not a folder\n"));
    }
    m_prompts.clear();
    m_warnings.clear();
    UserPrompt::setUnattended(unattended);
    // Three writes through two entry points, so that a message given once per write or once per
    // caller would be counted more than once.
    m_window->writeSettings({}, 0);
    m_window->storeSettings();
    m_window->writeSettings({}, 0);
    // Switched back before the checks; the prompts counted below come from the three writes alone.
    UserPrompt::setUnattended(false);
    const bool said = store != QLatin1String("writable");
    const auto naming = [&path](const QString &text) { return text.contains(path); };
    // Counts only the warnings that name the settings file, since other parts of the program or Qt
    // may warn for reasons of their own.
    QCOMPARE(std::count_if(m_warnings.cbegin(), m_warnings.cend(), naming), said ? 1 : 0);
    QCOMPARE(m_prompts.size(), said && !unattended ? 1 : 0);
    if (!m_prompts.isEmpty()) {
        QCOMPARE(m_prompts[0].kind, PromptRequest::Warning);
        QVERIFY2(naming(m_prompts[0].text), qPrintable(m_prompts[0].text));
    }
    // Silence alone would not prove success, so the file itself is read and must carry the current
    // version.
    if (!said)
        QCOMPARE(
            QSettings(path, QSettings::IniFormat).value(QStringLiteral("settingsVersion")).toInt(),
            4);
}

// Each number of the store given text that is no number, no finite number, or one beyond its
// range, reads as its default, with one debug line naming the key, and is written back as
// the default; a value inside the range reads as itself. A boolean reads only what the store
// writes.
void tst_SettingsTable::storedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected"); // invalid: the default
    // Turns the text into the type of the row's default, so that the later comparison is between
    // values of one type and not between a number and a string.
    const auto value = [](const SettingRow *row, const QString &text) {
        QVariant result(text);
        result.convert(row->defaultValue.metaType());
        return result;
    };
    for (const SettingRow *row : storedRows()) {
        if (!row->isNumber())
            continue;
        const QString key = QLatin1String(row->key);
        // One text for each way to fail: no number, nothing at all, not a number, a value too
        // large for a double (its limit is about 1.8e308), and one beyond a 32-bit integer, whose
        // maximum is 2147483647.
        for (const char *bad : {"abc", "", "nan", "1e309", "99999999999"})
            QTest::addRow("%s=%s", row->key, bad) << key << QString::fromLatin1(bad) << QVariant();
        // Only the font offset may be negative.
        QTest::addRow("%s=-5", row->key)
            << key << QStringLiteral("-5")
            << (key == QLatin1String("fontOffset") ? value(row, QStringLiteral("-5")) : QVariant());
        const QString good = offDefault(*row).toString();
        QTest::addRow("%s in range", row->key) << key << good << value(row, good);
    }
    // One conversion serves every boolean: keys of each group, true and false by default.
    for (const char *name : {"multicore", "useAPI", "showToolbar", "tabIndents", "sadirActive"}) {
        const SettingRow *row = SettingRows::find(QLatin1String(name));
        // A renamed row, or one that is no longer a boolean, stops here instead of being followed
        // through a null pointer.
        QVERIFY(row && row->defaultValue.typeId() == QMetaType::Bool);
        const QString key = QLatin1String(row->key);
        // clang-format off
        QTest::addRow("%s=true", row->key)  << key << "true"  << QVariant(true);
        QTest::addRow("%s=false", row->key) << key << "false" << QVariant(false);
        // Only the exact lower-case words count: "1" and "0" are refused although a plain QVariant
        // conversion would take them, and so is "TRUE".
        for (const char *bad : {"yes", "1", "0", "TRUE", "", "on"})
            QTest::addRow("%s=%s", row->key, bad) << key << QString::fromLatin1(bad) << QVariant();
        // clang-format on
    }
}

void tst_SettingsTable::storedValues()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    const SettingRow *row = SettingRows::find(key);
    QVERIFY(row);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tonelith.conf"));
    {
        // The file is written when the object goes at the end of the block; the reader below opens
        // it anew and so sees text, as after a restart.
        QSettings file(path, QSettings::IniFormat);
        file.setValue(row->path(), text);
    }
    Options options(nullptr);
    row->setValue(options, offDefault(*row)); // anything but the default
    SettingsTable::readRecord(QSettings(path, QSettings::IniFormat), &options);
    // For bufferSize=abc the expected value is invalid, so the default 1024 must be read, one line
    // must name Options/Run/bufferSize, and back.conf must hold 1024.
    const QVariant read = expected.isValid() ? expected : row->defaultValue;
    QCOMPARE(row->value(options), read);
    // init() empties the lines before each data row, so the count belongs to this one value. A
    // good value must leave no line at all.
    QCOMPARE(m_settingsLines.filter(row->path()).size(), expected.isValid() ? 0 : 1);

    // Written back: the value read, never the text or a wrapped number.
    const QString back = dir.filePath(QStringLiteral("back.conf"));
    {
        QSettings file(back, QSettings::IniFormat);
        SettingsTable::writeRecord(file, options);
    }
    // The text in the file is converted to the row's type before comparing, as the way a number is
    // spelled may differ.
    QVariant stored = QSettings(back, QSettings::IniFormat).value(row->path());
    QVERIFY(stored.convert(row->defaultValue.metaType()));
    QCOMPARE(stored, read);
}

// The program plays a document with a store in which every number is out of range and
// every boolean unreadable, and the flags that switch numbers on set: it ends normally, and
// each number it hands Csound is a valid one.
void tst_SettingsTable::playWithWorstSettings()
{
    QTemporaryDir home;
    const QString csd = home.filePath(QStringLiteral("beep.csd"));
    // The program works on a copy, so nothing it does can alter the fixture.
    QVERIFY(QFile::copy(fixture(QStringLiteral("beep.csd")), csd));
    // The place where the child looks for its settings once XDG_CONFIG_HOME points to the
    // temporary folder.
    const QString config = home.filePath(QStringLiteral("tonelith/tonelith.conf"));
    {
        QSettings store(config, QSettings::IniFormat);
        for (const SettingRow *row : storedRows()) {
            if (row->isNumber())
                store.setValue(row->path(), QStringLiteral("99999999999"));
            else if (row->defaultValue.typeId() == QMetaType::Bool)
                store.setValue(row->path(), QStringLiteral("yes"));
        }
        // Written after the loop, so these replace its one oversized number with other kinds of
        // bad text: not finite, negative, zero, a word and nothing.
        store.setValue(QStringLiteral("Options/Editor/fontsize"), QStringLiteral("nan"));
        store.setValue(QStringLiteral("Options/Editor/consolefontsize"), QStringLiteral("1e309"));
        store.setValue(QStringLiteral("Options/Editor/tabWidth"), QStringLiteral("-5"));
        store.setValue(QStringLiteral("Options/Editor/graphUpdateRate"), QStringLiteral("0"));
        store.setValue(QStringLiteral("Options/Run/bufferSize"), QStringLiteral("abc"));
        store.setValue(QStringLiteral("Options/Run/HwBufferSize"), QString());
        // The loop made these booleans unreadable, which would leave them at their defaults; set
        // to true, they make the numbers they guard appear among the flags.
        for (const char *on : {"multicore", "bufferSizeActive", "HwBufferSizeActive",
                               "overrideNumChannels", "useLimiter"})
            store.setValue(QStringLiteral("Options/Run/") + QLatin1String(on), true);
    }
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the program open its windows without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    // The process number makes the name differ between test runs going on at the same time.
    environment.insert(
        QStringLiteral("TONELITH_INSTANCE_NAME"),
        QStringLiteral("tst_settingstable_%1").arg(QCoreApplication::applicationPid()));
    // Every debug line but the per-cycle ones: the run's flag list is among them.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("*.debug=true;*.realtime.debug=false"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(TONELITH_BINARY), {QStringLiteral("--play"), csd});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QString log = QString::fromLocal8Bit(program.readAllStandardError());
    // Matches the way Qt prints a list of strings, as in QList("-b1024", "-j1"); the greedy group
    // reaches to the last bracket on the line.
    const QRegularExpression flagList(QStringLiteral("Csound options: +QList\\((.*)\\)"));
    const QRegularExpressionMatch match = flagList.match(log);
    QVERIFY2(match.hasMatch(), qPrintable(log.right(2000)));
    QStringList flags;
    for (QString flag : match.captured(1).split(QStringLiteral(", ")))
        flags << flag.remove(QLatin1Char('"'));
    // Each numeric flag and the row whose range it must respect.
    const QList<std::pair<QString, QString>> numeric = {
        {QStringLiteral("-b"), QStringLiteral("bufferSize")},
        {QStringLiteral("-B"), QStringLiteral("HwBufferSize")},
        {QStringLiteral("-j"), QStringLiteral("numThreads")},
        {QStringLiteral("--nchnls="), QStringLiteral("numChannels")},
        {QStringLiteral("--nchnls_i="), QStringLiteral("numInputChannels")},
        {QStringLiteral("--limiter="), QStringLiteral("limitValue")}};
    for (const auto &[prefix, key] : numeric) {
        // The prefix must be followed by a digit, a sign or a point, so a longer option that
        // merely begins with the same letters is not taken for it. The match keeps case, which
        // separates -b from -B.
        const QStringList found = flags.filter(QRegularExpression(
            QStringLiteral("^") + QRegularExpression::escape(prefix) + QStringLiteral("[-0-9.]")));
        // None would mean that the number was not handed over and its range not tested; two would
        // leave open which one counts.
        QVERIFY2(found.size() == 1, qPrintable(prefix + QLatin1Char(' ') + flags.join(' ')));
        bool ok = false;
        // What follows the prefix is the number: "-b1024" gives 1024, which is then held against
        // the minimum and maximum of the row bufferSize.
        const double value = found.first().mid(prefix.size()).toDouble(&ok);
        const SettingRow *row = SettingRows::find(key);
        QVERIFY2(ok && value >= row->minimum && value <= row->maximum, qPrintable(found.first()));
    }
    // Being within range is not enough: 99999999999 threads must become the default 1, not the
    // nearest permitted maximum.
    QVERIFY2(flags.contains(QStringLiteral("-j1")), qPrintable(flags.join(' ')));
    QVERIFY2(flags.contains(QStringLiteral("-b1024")), qPrintable(flags.join(' ')));
    // The store the program wrote on leaving holds the defaults, not the values it refused.
    const QSettings after(config, QSettings::IniFormat);
    // Leaving the program stores its settings, so the bad texts are replaced for good and the next
    // start has nothing to refuse.
    QCOMPARE(after.value(QStringLiteral("Options/Run/numThreads")).toString(), QStringLiteral("1"));
    QCOMPARE(after.value(QStringLiteral("Options/Run/bufferSize")).toString(),
             QStringLiteral("1024"));
    QCOMPARE(after.value(QStringLiteral("Options/Editor/fontsize")).toString(),
             QStringLiteral("12"));
}

QTEST_MAIN(tst_SettingsTable)
#include "tst_settingstable.moc"
