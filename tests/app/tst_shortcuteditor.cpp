/*
 * Tests how keyboard shortcuts are set up, edited, restored and stored, by driving a real main
 * window and its modal shortcut editor. Each test builds a window with makeWindow(), and those
 * that need the editor pass a callback to runEditor(), which runs it while the dialog blocks the
 * test. Checks then read the window's actions and a settings store redirected to a temporary
 * directory. A prompt handler records message requests and answers them without user input.
 * Settings and recorded prompts are cleared before each test and the window is deleted after it,
 * so tests don't depend on their order.
 */
#include "app/mainactions.h"
#include "app/tonelith.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "engine/options.h"
#include "preferences/keyboardshortcuts.h"
#include "preferences/keyselector.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Parses the portable notation, so the literals mean the same in any locale. Empty text gives an
// empty sequence, which stands for an action without a key.
QKeySequence keys(const char *text)
{
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
}

// The listed actions in order, with their built-in keys ("-": no default at all).
// clang-format off
const std::pair<const char *, const char *> defaults[] = {
    {"&New", "Ctrl+N"}, {"&Open...", "Ctrl+O"}, {"Reload", "Alt+R"}, {"&Save", "Ctrl+S"},
    {"Save &As...", "Shift+Ctrl+S"}, {"Create App...", ""}, {"Close current tab", "Ctrl+W"},
    {"Print", "Ctrl+P"}, {"E&xit", "Ctrl+Q"}, {"View Code &Graph", ""}, {"Undo", "Ctrl+Z"},
    {"Redo", "Shift+Ctrl+Z"}, {"Cu&t", "Ctrl+X"}, {"&Copy", "Ctrl+C"}, {"&Paste", "Ctrl+V"},
    {"Duplicate Widgets", "Ctrl+D"}, {"&Join orc/sco", ""}, {"Invalue->Chnget", ""},
    {"Chnget->Invalue", ""}, {"Insert/Update CsLADSPA text", ""},
    {"Insert/Update Cabbage text", "Shift+Ctrl+C"}, {"&Find and Replace", "Ctrl+F"},
    {"Find again", "Ctrl+G"}, {"Configuration", "Ctrl+,"}, {"Widget Edit Mode", "Ctrl+E"},
    {"Run Csound", "Ctrl+R"}, {"Run in Terminal", "Ctrl+Shift+T"}, {"Stop", "Ctrl+."},
    {"Pause", ""}, {"Stop All", "Ctrl+Shift+."}, {"Record", "Ctrl+Space"},
    {"Render to file", "Alt+F"}, {"Comment/Uncomment", "Ctrl+/"}, {"Indent", "Ctrl+I"},
    {"Unindent", "Shift+Ctrl+I"}, {"Play Rendered Audiofile", ""}, {"Edit Rendered Audiofile", ""},
    {"Focus Text Editor", "Ctrl+0"}, {"Show/Raise Widgets Panel", "Ctrl+1"}, {"Inspector", "F5"},
    {"Show/Raise help panel", "Ctrl+2"}, {"GEN Routines", ""}, {"Opcode Overview", ""},
    {"Show/Raise Console", "Ctrl+3"}, {"Show/Raise Inspector Panel", "Ctrl+5"},
    {"Show/Raise Code Pad", "Ctrl+8"}, {"Utilities", "Ctrl+9"},
    {"Show Virtual Keyboard", "Ctrl+Shift+V"}, {"Show Table editor", ""},
    {"Check Syntax", "Ctrl+U"}, {"Autocomplete", "Ctrl+M"}, {"Show/Raise HtmlView", "Ctrl+4"},
    {"Opcode Entry", "Shift+F1"}, {"Help Back", "Ctrl+Left"}, {"Help Forward", "Ctrl+Right"},
    {"Opcode Entry in External Browser", "Shift+Alt+F1"}, {"Quick Reference Guide", ""},
    {"Tonelith Documentation (online)", "F1"}, {"File Information", "-"},
    {"View Fullscreen", "Ctrl+Shift+F"}, {"View Editor Fullscreen", "Alt+Ctrl+0"},
    {"View HTML Fullscreen", "Alt+Ctrl+4"}, {"View Help Fullscreen", "Alt+Ctrl+2"},
    {"View Widgets Fullscreen", "Alt+Ctrl+1"}, {"Split View", "Ctrl+Shift+A"},
    {"MIDI Learn", "Ctrl+Shift+M"}, {"Kill Line", "Ctrl+K"}, {"Kill to End of Line", "Shift+Alt+K"},
    {"Goto Line", "Ctrl+L"}, {"Go Back", "Alt+Left"}, {"Evaluate selection", "Shift+Ctrl+E"},
    {"Evaluate section", "Shift+Ctrl+W"}, {"Code Pad in Csound Mode", "Shift+Alt+S"},
    {"Show Orchestra", "Shift+Alt+1"}, {"Show Score", "Shift+Alt+2"},
    {"Show CsOptions", "Shift+Alt+3"}, {"Show Embedded files", "Shift+Alt+4"},
    {"Show Information Text", "Shift+Alt+5"}, {"Show Extra Tags", "Shift+Alt+6"},
    {"Show Widgets Text", "Shift+Alt+7"}, {"Show/hide line number area", "Shift+Alt+L"},
    {"Toggle parameter mode", "Shift+Alt+P"}};
// clang-format on

// Clicks the row of `text` and presses the key in the selector that opens, then OK.
void captureOnRow(KeyboardShortcuts *editor, const QString &text, Qt::Key key,
                  Qt::KeyboardModifiers modifiers)
{
    // The row is looked up by the text in column 0, which the editor shows without ampersands:
    // callers pass "Save As...", while the action's own text is "Save &As...".
    auto *table = editor->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    int row = 0;
    while (row < table->rowCount() && table->item(row, 0)->text() != text)
        ++row;
    QVERIFY(row < table->rowCount());
    // This must be queued before assignShortcut(), which blocks in the selector's own event loop.
    // The zero timer fires inside that loop, when the selector is the active modal widget on top
    // of the editor.
    QTimer::singleShot(0, editor, [key, modifiers] {
        auto *selector = qobject_cast<KeySelector *>(QApplication::activeModalWidget());
        QVERIFY(selector);
        QTest::keyClick(selector, key, modifiers);
        selector->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    });
    editor->assignShortcut(row, 0);
}

} // namespace

class tst_ShortcutEditor : public QObject
{
    Q_OBJECT
private:
    Tonelith *makeWindow();
    /// Runs the window's editor; `work` acts on it while it is shown, then it is closed.
    void runEditor(const std::function<void(KeyboardShortcuts *)> &work);
    QHash<QString, QVariant> storedShortcuts() const;

    // Both directories last as long as the test object and are shared by its tests, so separation
    // between tests comes from init() clearing the settings.
    QTemporaryDir m_config;
    QTemporaryDir m_dir;
    // Set by makeWindow() and owned here; cleanup() deletes it and resets it to null.
    Tonelith *m_window = nullptr;
    // Requests caught by the handler from initTestCase(), in order of arrival since the last
    // init().
    QList<PromptRequest> m_prompts;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsInTableOrder();
    void restoreDefaultsLeavesFileInformation();
    void storedHash_data();
    void storedHash();
    void editorStoresWithoutAmpersand();
    void editorRefusesUsedKey();
    void restoreOnlyWritesNothingMore();
    void tableHeadersNamed();
};

Tonelith *tst_ShortcutEditor::makeWindow()
{
    m_window = new Tonelith({});
    // Csound's null audio module needs no sound device, so the tests can run on machines without
    // one.
    m_window->options()->rtAudioModule = QStringLiteral("null");
    return m_window;
}

void tst_ShortcutEditor::runEditor(const std::function<void(KeyboardShortcuts *)> &work)
{
    // The lambda holds references to this flag and to `work`, so it relies on firing inside
    // openShortcutDialog(), while this call is still active.
    bool ran = false;
    QTimer::singleShot(0, this, [&] {
        auto *editor = qobject_cast<KeyboardShortcuts *>(QApplication::activeModalWidget());
        // Returning here leaves `ran` false, so the check after the dialog reports that the editor
        // never appeared.
        if (!editor)
            return;
        ran = true;
        work(editor);
        // A failing QVERIFY or QCOMPARE in `work` returns from that callback alone, so this click
        // still closes the dialog and the test can go on. Tests expect assigned or restored keys
        // to stay in force although the editor is left through this button.
        editor->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    });
    m_window->openShortcutDialog();
    QVERIFY(ran);
}

QHash<QString, QVariant> tst_ShortcutEditor::storedShortcuts() const
{
    // A fresh QSettings object reads the store on each call. A missing entry gives an empty hash,
    // so callers can look up texts without checking first.
    return QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
        .value(QStringLiteral("GUI/shortcuts"))
        .toHash();
}

void tst_ShortcutEditor::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // QSettings::setPath() doesn't affect objects that already exist, so the redirection has to
    // come before the first window or settings object.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts.append(request);
        // Depends on the order of the enumerators: kinds from OpenFile upwards get an invalid
        // QVariant, meaning no choice, and those before it are answered with Ok.
        return request.kind >= PromptRequest::OpenFile ? QVariant()
                                                       : QVariant(int(QMessageBox::Ok));
    });
}

void tst_ShortcutEditor::init()
{
    // Qt Test calls init() before each test function and also before each data row, so no row of
    // storedHash() sees the hash of the previous one.
    QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).clear();
    m_prompts.clear();
}

void tst_ShortcutEditor::cleanup()
{
    if (m_window) {
        m_window->close();
        delete m_window;
        m_window = nullptr;
    }
}

void tst_ShortcutEditor::defaultsInTableOrder()
{
    makeWindow();
    // Comparing the sizes first keeps defaults[i] in range in the loop below. The cast is there
    // because QCOMPARE wants the same type on both sides.
    QCOMPARE(m_window->mainActions()->keyActions().size(),
             static_cast<qsizetype>(std::size(defaults)));
    QSet<QKeySequence> seen;
    for (int i = 0; i < m_window->mainActions()->keyActions().size(); ++i) {
        QAction *action = m_window->mainActions()->keyActions()[i];
        const auto &[text, key] = defaults[i];
        QCOMPARE(action->text(), QString::fromLatin1(text));
        // "-" and "" both lead to an empty expected sequence here; the difference matters for
        // restoring, where an action without any default keeps its key.
        const QKeySequence expected = QByteArray(key) == "-" ? QKeySequence() : keys(key);
        QVERIFY2(action->shortcut() == expected, text);
        // Many actions have no key, so empty sequences are left out of the duplicate check. Parsed
        // sequences are compared rather than strings, so "Ctrl+Shift+S" would clash with
        // "Shift+Ctrl+S".
        if (!expected.isEmpty()) {
            QVERIFY2(!seen.contains(expected), key);
            seen.insert(expected);
        }
    }
    QVERIFY(m_window->mainActions()->insertMidiControlInstrumentAct->shortcut().isEmpty());
}

void tst_ShortcutEditor::restoreDefaultsLeavesFileInformation()
{
    makeWindow();
    m_window->mainActions()->infoAct->setShortcut(keys("Ctrl+Alt+I"));
    m_window->mainActions()->runAct->setShortcut(keys("F9"));
    runEditor([](KeyboardShortcuts *editor) {
        editor->findChild<QPushButton *>(QStringLiteral("restorePushButton"))->click();
        // The table shows the restored keys at once.
        QCOMPARE(editor->getShortcut(QStringLiteral("Run Csound")), QStringLiteral("Ctrl+R"));
    });
    QCOMPARE(m_window->mainActions()->infoAct->shortcut(), keys("Ctrl+Alt+I"));
    QCOMPARE(m_window->mainActions()->runAct->shortcut(), keys("Ctrl+R"));
    // A document is open: the restored keys are stored at once.
    QCOMPARE(storedShortcuts().value(QStringLiteral("Run Csound")).toString(),
             QStringLiteral("Ctrl+R"));
}

void tst_ShortcutEditor::storedHash_data()
{
    // The first two columns form the single stored entry; the last two are the shortcuts expected
    // on the Save As and New actions once a window has loaded it.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QKeySequence>("saveAs");
    QTest::addColumn<QKeySequence>("newKey");
    // clang-format off
    QTest::addRow("text without &")  << "Save As..."  << "Ctrl+Alt+S" << keys("Ctrl+Alt+S")   << keys("Ctrl+N");
    // Stored texts are matched without the ampersand, so this entry finds no action and Save As
    // keeps Shift+Ctrl+S.
    QTest::addRow("text with &")     << "Save &As..." << "Ctrl+Alt+S" << keys("Shift+Ctrl+S") << keys("Ctrl+N");
    // A text that belongs to no action is ignored, and the defaults stay.
    QTest::addRow("other language")  << "Speichern unter..." << "Ctrl+Alt+S" << keys("Shift+Ctrl+S") << keys("Ctrl+N");
    // An empty value under a known text is not the same as a missing entry: New loses Ctrl+N
    // instead of falling back to it.
    QTest::addRow("empty removes")   << "New"         << ""           << keys("Shift+Ctrl+S") << QKeySequence();
    // clang-format on
}

void tst_ShortcutEditor::storedHash()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QKeySequence, saveAs);
    QFETCH(QKeySequence, newKey);
    {
        // The block ends the life of this object, which writes out its changes before the window
        // is built and reads them.
        QSettings settings(QStringLiteral("tonelith"), QStringLiteral("tonelith"));
        QHash<QString, QVariant> hash;
        hash.insert(key, value);
        settings.setValue(QStringLiteral("GUI/shortcuts"), hash);
    }
    makeWindow();
    QCOMPARE(m_window->mainActions()->saveAsAct->shortcut(), saveAs);
    QCOMPARE(m_window->mainActions()->newAct->shortcut(), newKey);
}

void tst_ShortcutEditor::editorStoresWithoutAmpersand()
{
    makeWindow();
    const QString file = m_dir.filePath(QStringLiteral("kept.csd"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("<CsoundSynthesizer>\n</CsoundSynthesizer>\n");
    // Closing flushes the buffered text to disk before loadFile() opens the same path.
    out.close();
    QVERIFY(m_window->loadFile(file) >= 0);
    runEditor([](KeyboardShortcuts *editor) {
        // Ctrl+Alt+S is not among the defaults, so the editor accepts it; editorRefusesUsedKey()
        // covers a key already taken.
        captureOnRow(editor, QStringLiteral("Save As..."), Qt::Key_S,
                     Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(editor->changed);
    });
    QCOMPARE(m_window->mainActions()->saveAsAct->shortcut(), keys("Ctrl+Alt+S"));
    QCOMPARE(storedShortcuts().value(QStringLiteral("Save As...")).toString(),
             QStringLiteral("Ctrl+Alt+S"));
    // An entry with the ampersand would not be matched at the next start, as the "text with &" row
    // of storedHash() shows.
    QVERIFY(!storedShortcuts().contains(QStringLiteral("Save &As...")));
    const QStringList last = QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
                                 .value(QStringLiteral("Options/Editor/lastfiles"))
                                 .toStringList();
    QVERIFY(last.contains(file));
}

void tst_ShortcutEditor::editorRefusesUsedKey()
{
    makeWindow();
    runEditor([this](KeyboardShortcuts *editor) {
        // Ctrl+N already belongs to New. The refusal must leave `changed` false, raise exactly one
        // prompt and keep Shift+Ctrl+S on Save As.
        captureOnRow(editor, QStringLiteral("Save As..."), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(!editor->changed);
        QCOMPARE(m_prompts.size(), 1);
        QCOMPARE(m_prompts[0].title, QStringLiteral("Tonelith"));
        QCOMPARE(m_prompts[0].text,
                 QStringLiteral("Shortcut cannot be assigned.\nIt is already used."));
    });
    QCOMPARE(m_window->mainActions()->saveAsAct->shortcut(), keys("Shift+Ctrl+S"));
}

void tst_ShortcutEditor::restoreOnlyWritesNothingMore()
{
    makeWindow();
    // Deleting index 0 until the list is empty leaves the window without a document. In that state
    // restoring must not store the keys, unlike in restoreDefaultsLeavesFileInformation().
    while (!m_window->documents().isEmpty())
        m_window->deleteTab(0);
    runEditor([](KeyboardShortcuts *editor) {
        editor->findChild<QPushButton *>(QStringLiteral("restorePushButton"))->click();
    });
    // init() emptied the store, so a key of any kind written since then fails this check, not just
    // GUI/shortcuts.
    QVERIFY(QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).allKeys().isEmpty());
}

void tst_ShortcutEditor::tableHeadersNamed()
{
    makeWindow();
    runEditor([](KeyboardShortcuts *editor) {
        auto *table = editor->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        // horizontalHeaderItem() returns null for a column whose header was never set, so this
        // comes before the texts are read.
        QVERIFY(table->horizontalHeaderItem(0) && table->horizontalHeaderItem(1));
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Action"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Shortcut"));
    });
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file rather than in a header.
QTEST_MAIN(tst_ShortcutEditor)
#include "tst_shortcuteditor.moc"
