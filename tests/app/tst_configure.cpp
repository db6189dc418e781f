#include "app/mainactions.h"
#include "app/tonelith.h"
#include "base/userprompt.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/eventsheet.h"
#include "engine/consolewidget.h"
#include "engine/options.h"
#include "panel/widgetlayout.h"
#include "preferences/chooser.h"
#include "preferences/configdialog.h"
#include "preferences/keyboardshortcuts.h"
#include "tests/testing.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <initializer_list>

#include <sys/stat.h>

// The main window's "Configuration" command: the preferences dialog on the window's record,
// what OK, Cancel and Apply do with it, and the tab it opens on.
class tst_Configure : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void okAppliesAndStores();
    void cancelKeepsOnlyImmediateWrites();
    void applyPushesTheRecord();
    void remembersTheFirstFourTabs_data();
    void remembersTheFirstFourTabs();
    void shortcutEditorListsTheWindowActions();
    void templatesFolderFillsMenu_data();
    void templatesFolderFillsMenu();
    void examplesFolderFillsMenu_data();
    void examplesFolderFillsMenu();
    void logFileFollowsSetting();
    void unusableLogFile_data();
    void unusableLogFile();
    void applyKeepsTheConsole_data();
    void applyKeepsTheConsole();
    void updateRateSetsPanelTick();
    void sheetDebugMode_data();
    void sheetDebugMode();

private:
    /// Runs the window's configure(); `work` acts on the open dialog, which it must close.
    void runDialog(const std::function<void(ConfigDialog *)> &work);
    QVariant stored(const char *key) const;
    /// The folder `name` in m_files with the empty `files` (paths inside it, sub-folders made
    /// on the way); empty when one cannot be written.
    QString makeFolder(const QString &name, std::initializer_list<const char *> files) const;

    /// The current document's event sheet.
    EventSheet *currentSheet() const;

    QTemporaryDir m_config;
    QTemporaryDir m_files;
    Tonelith *m_window = nullptr;
    QList<QVariant> m_answers;
    QList<PromptRequest> m_prompts;
};

void tst_Configure::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts.append(request);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return request.kind >= PromptRequest::OpenFile ? QVariant(QString())
                                                       : QVariant(int(QMessageBox::Ok));
    });
}

void tst_Configure::init()
{
    QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).clear();
    m_answers.clear();
    m_prompts.clear();
    m_window = new Tonelith({});
    m_window->options()->rtAudioModule = QStringLiteral("null");
}

void tst_Configure::cleanup()
{
    m_window->close();
    delete m_window;
    m_window = nullptr;
}

void tst_Configure::cleanupTestCase()
{
    UserPrompt::setHandler({});
}

void tst_Configure::runDialog(const std::function<void(ConfigDialog *)> &work)
{
    bool ran = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<ConfigDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        ran = true;
        work(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    m_window->configure();
    QVERIFY(ran);
}

QVariant tst_Configure::stored(const char *key) const
{
    return QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith"))
        .value(QLatin1String(key));
}

void tst_Configure::okAppliesAndStores()
{
    runDialog([](ConfigDialog *dialog) {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Tonelith Configuration"));
        // Csound here is far beyond 5.126: both multicore controls are open.
        QVERIFY(dialog->multicoreCheckBox->isEnabled());
        QVERIFY(dialog->numThreadsSpinBox->isEnabled());
        dialog->tabWidthSpinBox->setValue(60);
        dialog->toolbarCheckBox->setChecked(false);
        dialog->okButton->click();
    });
    QCOMPARE(m_window->options()->tabWidth, 60);
    QCOMPARE(stored("Options/Editor/tabWidth").toInt(), 60);
    QCOMPARE(m_window->mainActions()->controlToolBar->isVisibleTo(m_window), false);
}

void tst_Configure::cancelKeepsOnlyImmediateWrites()
{
    m_answers << QStringLiteral("/picked/sadir");
    runDialog([](ConfigDialog *dialog) {
        dialog->tabWidthSpinBox->setValue(70);
        dialog->sadirToolButton->click();
        dialog->cancelButton->click();
    });
    QCOMPARE(m_window->options()->sadir, QStringLiteral("/picked/sadir"));
    QVERIFY(m_window->options()->tabWidth != 70);
    QVERIFY(!stored("Options/Environment/sadir").isValid()); // saved with the next write
}

// Apply writes the form into the record, typed and ticked fields as the pickers' immediate
// writes, and the window follows it; Cancel afterwards keeps what was applied.
void tst_Configure::applyPushesTheRecord()
{
    runDialog([this](ConfigDialog *dialog) {
        dialog->toolbarCheckBox->setChecked(false);
        dialog->tabWidthSpinBox->setValue(70);
        QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
        QCOMPARE(m_window->options()->showToolbar, false);
        QCOMPARE(m_window->mainActions()->controlToolBar->isVisibleTo(m_window), false);
        dialog->cancelButton->click();
    });
    QCOMPARE(m_window->options()->tabWidth, 70);
}

void tst_Configure::remembersTheFirstFourTabs_data()
{
    QTest::addColumn<int>("closedOn");
    QTest::addColumn<int>("reopensOn");
    QTest::newRow("Run") << 0 << 0;
    QTest::newRow("Editor") << 3 << 3;
    QTest::newRow("Widgets") << 4 << 2;
    QTest::newRow("Template") << 7 << 2;
}

void tst_Configure::remembersTheFirstFourTabs()
{
    QFETCH(int, closedOn);
    QFETCH(int, reopensOn);
    runDialog([closedOn](ConfigDialog *dialog) {
        QCOMPARE(dialog->currentTab(), 2);
        dialog->editorTabWidget->setCurrentIndex(closedOn);
        dialog->cancelButton->click();
    });
    int shown = -1;
    runDialog([&shown](ConfigDialog *dialog) { shown = dialog->currentTab(); });
    QCOMPARE(shown, reopensOn);
}

// The editor shows one row per shortcut-editable action; with TONELITH_GRAB_DIR set it is
// saved there as a picture.
void tst_Configure::shortcutEditorListsTheWindowActions()
{
    bool ran = false;
    QTimer::singleShot(0, this, [&] {
        auto *editor = qobject_cast<KeyboardShortcuts *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        ran = true;
        auto *table = editor->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QCOMPARE(table->rowCount(), static_cast<int>(m_window->mainActions()->keyActions().size()));
        QCOMPARE(editor->getShortcut(QStringLiteral("Run Csound")), QStringLiteral("Ctrl+R"));
        const QString grabs = qEnvironmentVariable("TONELITH_GRAB_DIR");
        if (!grabs.isEmpty())
            QVERIFY(editor->grab().save(grabs + QStringLiteral("/shortcuts.png")));
        editor->reject();
    });
    m_window->openShortcutDialog();
    QVERIFY(ran);
    QCOMPARE(m_window->mainActions()->runAct->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
}

QString tst_Configure::makeFolder(const QString &name,
                                  std::initializer_list<const char *> files) const
{
    const QDir folder(m_files.filePath(name));
    for (const char *file : files) {
        const QString path = folder.filePath(QLatin1String(file));
        QFile created(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !created.open(QIODevice::WriteOnly))
            return QString();
    }
    return folder.path();
}

EventSheet *tst_Configure::currentSheet() const
{
    DocumentPage *page = m_window->documents().value(m_window->currentIndex());
    return page && page->getView() ? page->getView()->findChild<EventSheet *>() : nullptr;
}

void tst_Configure::templatesFolderFillsMenu_data()
{
    QTest::addColumn<bool>("browse"); // else typed
    QTest::addColumn<bool>("apply");  // else OK
    QTest::addRow("browsed, Apply") << true << true;
    QTest::addRow("typed, Apply") << false << true;
    QTest::addRow("typed, OK") << false << false;
}

// A templates folder chosen in the dialog fills File > Templates at once, without a restart.
void tst_Configure::templatesFolderFillsMenu()
{
    QFETCH(bool, browse);
    QFETCH(bool, apply);
    const QString folder =
        makeFolder(QStringLiteral("templates"), {"b.html", "a.csd", "notes.txt"});
    QVERIFY(!folder.isEmpty());
    const auto templates = [this] {
        QStringList texts;
        for (const QAction *action : m_window->mainActions()->templateMenu->actions())
            texts << action->text();
        return texts;
    };
    QVERIFY(templates().isEmpty());
    if (browse)
        m_answers << folder;
    runDialog([this, browse, apply, &templates, &folder](ConfigDialog *dialog) {
        if (browse)
            dialog->templateToolButton->click(); // the chosen folder is written at once
        else
            dialog->templateLineEdit->setText(folder);
        if (apply) {
            QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
            QCOMPARE(templates(), (QStringList{"a.csd", "b.html"}));
            dialog->cancelButton->click();
        } else {
            dialog->okButton->click();
        }
    });
    QCOMPARE(templates(), (QStringList{"a.csd", "b.html"}));
    QCOMPARE(m_window->mainActions()->templateMenu->actions().constFirst()->data().toString(),
             folder + QStringLiteral("/a.csd"));
}

void tst_Configure::examplesFolderFillsMenu_data()
{
    templatesFolderFillsMenu_data();
}

// An examples folder chosen in the dialog fills the Examples menu at once, in its place in the
// menu bar, without a restart; the entries of the folder shown before are gone.
void tst_Configure::examplesFolderFillsMenu()
{
    QFETCH(bool, browse);
    QFETCH(bool, apply);
    const QString folder =
        makeFolder(QStringLiteral("examples"), {"z.csd", "Sub/y.csd", "notes.txt"});
    QVERIFY(!folder.isEmpty());
    QMenu *menu = m_window->mainActions()->examplesMenu;
    const auto entries = [menu] {
        QStringList texts;
        for (const QAction *action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    const auto menuBarTitles = [this] {
        QStringList titles;
        for (const QAction *action : m_window->menuBar()->actions())
            titles << action->text();
        return titles;
    };
    const QStringList titles = menuBarTitles();
    const QStringList expected{"Sub", "z.csd", "hello.csd", "-", "Open Examples Folder"};
    QVERIFY(entries() != expected);
    if (browse)
        m_answers << folder;
    runDialog([&](ConfigDialog *dialog) {
        if (browse)
            dialog->examplePathToolButton->click(); // the chosen folder is written at once
        else
            dialog->examplePathlineEdit->setText(folder);
        if (apply) {
            QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
            QCOMPARE(entries(), expected);
            QTest::mouseClick(dialog->applyButton, Qt::LeftButton); // filled anew, not twice
            dialog->cancelButton->click();
        } else {
            dialog->okButton->click();
        }
    });
    QCOMPARE(m_window->mainActions()->examplesMenu, menu);
    QCOMPARE(entries(), expected);
    QCOMPARE(menuBarTitles(), titles);
    // The menus of the folders shown before went with their entries.
    const QList<QMenu *> folders = menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(folders.size(), 1);
    const QList<QAction *> sub = menu->actions().constFirst()->menu()->actions();
    QCOMPARE(sub.size(), 1);
    QCOMPARE(sub.constFirst()->data().toString(), folder + QStringLiteral("/Sub/y.csd"));
}

// The log file opens when the settings are applied, keeps one start line while its name
// stays, and closes when the name is cleared.
void tst_Configure::logFileFollowsSetting()
{
    const QString log = m_files.filePath(QStringLiteral("tonelith.log"));
    QVERIFY(!QFile::exists(log));
    m_answers << log;
    runDialog([](ConfigDialog *dialog) {
        dialog->logFileToolButton->click();
        QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
        QTest::mouseClick(dialog->applyButton, Qt::LeftButton); // the same name: no reopening
        dialog->okButton->click();
    });
    QVERIFY(m_window->logDevice()->isOpen());
    QCOMPARE(m_window->logDevice()->fileName(), log);
    m_window->logMessage(QStringLiteral("a message\n"));
    runDialog([](ConfigDialog *dialog) {
        dialog->logFileLineEdit->clear();
        dialog->okButton->click();
    });
    QVERIFY(!m_window->logDevice()->isOpen());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(file.readAll());
    QCOMPARE(text.count(QStringLiteral("Tonelith Logging Started")), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^--\\*\\*-- [^\n]* Tonelith Logging Started: \n"))
                 .match(text)
                 .hasMatch(),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("\na message\n")), qPrintable(text));
}

void tst_Configure::unusableLogFile_data()
{
    QTest::addColumn<QString>("entry"); // what the chosen log file's name names
    QTest::addColumn<QString>("said");  // in the status bar; empty: the log is used
    // clang-format off
    QTest::addRow("FIFO")             << "fifo"        << "is not a regular file";
    QTest::addRow("/dev/full")        << "/dev/full"   << "is not a regular file";
    QTest::addRow("link to a device") << "device link" << "is not a regular file";
    QTest::addRow("directory")        << "directory"   << "is not a regular file";
    QTest::addRow("open document")    << "document"    << "it is the open document";
    QTest::addRow("settings file")    << "settings"    << "it is the settings file";
    QTest::addRow("1 GB log")         << "1 GB"        << "";
    // clang-format on
}

// Apply with a log file name that cannot serve as a log returns at once, says so in the
// status bar, leaves the entry (and any open document) as it was and costs no memory; a
// large log is appended to, not read.
void tst_Configure::unusableLogFile()
{
    QFETCH(QString, entry);
    QFETCH(QString, said);
    QString log = m_files.filePath(QStringLiteral("tonelith-%1.log").arg(QTest::currentDataTag()));
    const QString document = m_files.filePath(QStringLiteral("open.csd"));
    QVERIFY(writeFile(document, fixtureText(QStringLiteral("beep.csd")).toUtf8()));
    QVERIFY(m_window->loadFile(document) >= 0);
    const QByteArray name = QFile::encodeName(log);
    const QString settings =
        QSettings(QStringLiteral("tonelith"), QStringLiteral("tonelith")).fileName();
    if (entry == QLatin1String("document"))
        log = document;
    else if (entry == QLatin1String("settings"))
        log = settings;
    else if (entry.startsWith(QLatin1Char('/')))
        log = entry;
    else
        QVERIFY(makeEntry(entry, log));
    const QByteArray documentBytes = readFile(document);
    const qint64 resident = residentBytes();
    m_answers << log;
    qint64 applied = -1;
    runDialog([&applied](ConfigDialog *dialog) {
        dialog->logFileToolButton->click();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
        applied = clock.elapsed();
        dialog->okButton->click(); // applies again
    });
    qInfo("%s: Apply returned in %lld ms", QTest::currentDataTag(), applied);
    QVERIFY(applied >= 0);
    QVERIFY(residentBytes() - resident < 50 * 1024 * 1024);
    QCOMPARE(m_window->logDevice()->isOpen(), said.isEmpty());
    const QString message = m_window->statusBar()->currentMessage();
    if (!said.isEmpty()) {
        QVERIFY2(message.contains(said) && message.contains(log), qPrintable(message));
    }
    // The program goes on logging; nothing of it reaches the document or the settings.
    m_window->logMessage(QStringLiteral("a message\n"));
    QCOMPARE(readFile(document), documentBytes);
    const QByteArray settingsBytes = readFile(settings);
    QVERIFY2(!settingsBytes.contains("a message") && !settingsBytes.contains("Logging Started"),
             settingsBytes.constData());
    struct stat status;
    if (entry == QLatin1String("fifo"))
        QVERIFY(::lstat(name.constData(), &status) == 0 && S_ISFIFO(status.st_mode));
    if (entry == QLatin1String("1 GB")) {
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(qint64(1) << 30));
        const QByteArray added = file.readAll();
        QVERIFY2(added.startsWith("--**-- ") && added.contains("\na message\n"), added.constData());
    }
}

void tst_Configure::applyKeepsTheConsole_data()
{
    QTest::addColumn<QString>("picked"); // the colour picked before Apply: none, "text", "ground"
    QTest::addColumn<bool>("newColour"); // else the colour it had
    QTest::addColumn<bool>("kept");
    // clang-format off
    QTest::addRow("nothing changed")       << ""       << false << true;
    QTest::addRow("same text colour")      << "text"   << false << true;
    QTest::addRow("new text colour")       << "text"   << true  << false;
    QTest::addRow("new background colour") << "ground" << true  << false;
    // clang-format on
}

// Apply clears the console only when its colours change: a run's output stays otherwise.
void tst_Configure::applyKeepsTheConsole()
{
    QFETCH(QString, picked);
    QFETCH(bool, newColour);
    QFETCH(bool, kept);
    DocumentPage *page = m_window->documents().value(m_window->currentIndex());
    QVERIFY(page);
    ConsoleWidget *console = page->getConsole();
    console->appendMessage(QStringLiteral("a run's output\n"));
    Chooser::setColorHandler([newColour](QWidget *, const QColor &initial) {
        return newColour ? QColor(initial.lightness() > 128 ? "#202040" : "#e0e0a0") : initial;
    });
    runDialog([&](ConfigDialog *dialog) {
        if (picked == QLatin1String("text"))
            QTest::mouseClick(dialog->consoleFontColorPushButton, Qt::LeftButton);
        else if (picked == QLatin1String("ground"))
            QTest::mouseClick(dialog->consoleBgColorPushButton, Qt::LeftButton);
        QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
        QCOMPARE(console->toPlainText().contains(QLatin1String("a run's output")), kept);
        console->appendMessage(QStringLiteral("more output\n"));
        QTest::mouseClick(dialog->applyButton, Qt::LeftButton); // the same colours again
        QVERIFY(console->toPlainText().contains(QLatin1String("more output")));
        dialog->cancelButton->click();
    });
    Chooser::setColorHandler({});
}

// "Graphs / Scopes Update Rate" is the ticks per second of every panel's refresh.
void tst_Configure::updateRateSetsPanelTick()
{
    DocumentPage *page = m_window->documents().value(m_window->currentIndex());
    QVERIFY(page && page->getWidgetLayout());
    QCOMPARE(page->getWidgetLayout()->refreshInterval(), 1000 / 30);
    runDialog([](ConfigDialog *dialog) {
        dialog->graphUpdateRateSpinBox->setValue(8);
        dialog->okButton->click();
    });
    QCOMPARE(m_window->options()->graphUpdateRate, 8);
    QCOMPARE(page->getWidgetLayout()->refreshInterval(), 125);
    // A document opened later starts with the setting's tick.
    m_window->newFile();
    DocumentPage *later = m_window->documents().value(m_window->currentIndex());
    QVERIFY(later != page);
    QCOMPARE(later->getWidgetLayout()->refreshInterval(), 125);
}

void tst_Configure::sheetDebugMode_data()
{
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QString>("message");
    QTest::addRow("off") << false << "Error running script";
    QTest::addRow("on") << true << "broken\n";
}

// "Debug mode for Live Event Sheet": a failing sheet script shows its error text.
void tst_Configure::sheetDebugMode()
{
    QFETCH(bool, debug);
    QFETCH(QString, message);
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 is not installed");
    m_window->options()->pythonExecutable = QStringLiteral("python3");
    runDialog([debug](ConfigDialog *dialog) {
        dialog->debugLiveEventsCheckBox->setChecked(debug);
        dialog->okButton->click();
    });
    QCOMPARE(m_window->options()->debugLiveEvents, debug);
    EventSheet *sheet = currentSheet();
    QVERIFY(sheet);
    const QString script = m_files.filePath(QStringLiteral("fails.py"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("import sys\nsys.stderr.write('broken\\n')\nsys.exit(1)\n");
    file.close();
    m_prompts.clear();
    QSignalSpy finished(sheet, &EventSheet::scriptFinished);
    QVERIFY(sheet->runScript(script));
    QVERIFY(finished.wait(waitLimitMs));
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts.constFirst().title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts.constFirst().text, message);
}

QTEST_MAIN(tst_Configure)
#include "tst_configure.moc"
