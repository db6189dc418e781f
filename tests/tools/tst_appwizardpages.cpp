/*
 * Drives the application wizard's pages through wizard fields, child widgets looked up by object
 * name, and simulated mouse and key input. init() installs a prompt handler and makes a new
 * QWizard before a test function runs, and cleanup() takes both away after it. The handler logs a
 * request in m_prompts and answers with the front of m_answers, so a test queues its answer first,
 * clicks, then reads the log. Field tests go through detailsPage(), because a field can be read or
 * set by name only once its page is in the wizard. The file list tests work on a page without a
 * wizard and read its properties directly.
 */
#include "tools/additionalfilespage.h"
#include "tools/appdetailspage.h"
#include "tools/pluginspage.h"

#include "base/userprompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWizard>

#include <memory>

class tst_AppWizardPages : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void detailsStartValues();
    void platformChoiceFollowsTabs();
    void customPathsEnableTheEdits();
    void browsingTheOpcodeDir();
    void instructionsKeepMarkup();
    void languageChangeKeepsValues();
    void filesSelection();
    void filesEmpty();
    void filesOutsideTheFolder();
    void pluginsInAWizard();
    void pluginsOutsideAWizard();

private:
    /// A wizard holding one details page, as the application wizard adds it.
    AppDetailsPage *detailsPage();
    // Searches the whole tree under parent by object name and type, so a widget of another class
    // under that name gives null too. The warning then says which name was looked for.
    template <typename T> T *child(QObject *parent, const QString &name)
    {
        T *found = parent->findChild<T *>(name);
        if (!found)
            qWarning() << "no widget" << name;
        return found;
    }
    static QListWidgetItem *entry(QListWidget *list, int row) { return list->item(row); }
    void click(QListWidget *list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::unique_ptr<QWizard> m_wizard;
    QList<PromptRequest> m_prompts;
    // Replies for coming prompts, taken from the front one per prompt. When the list is empty the
    // handler returns an invalid QVariant.
    QList<QVariant> m_answers;
};

void tst_AppWizardPages::init()
{
    // Qt Test runs the test functions on one object, so leftovers of an earlier test would shift
    // the prompt indices and the answers here.
    m_prompts.clear();
    m_answers.clear();
    // The handler captures this and is installed globally, so it has to be removed in cleanup()
    // before the object goes away.
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts << request;
        return m_answers.isEmpty() ? QVariant() : m_answers.takeFirst();
    });
    m_wizard = std::make_unique<QWizard>();
}

void tst_AppWizardPages::cleanup()
{
    // Deletes the pages as well, since they are children of the wizard. The prompt handler is
    // still in place while they are destroyed.
    m_wizard.reset();
    UserPrompt::setHandler({});
}

AppDetailsPage *tst_AppWizardPages::detailsPage()
{
    // The wizard owns the page, so callers must not delete it and must not use it after cleanup().
    auto *page = new AppDetailsPage(m_wizard.get());
    m_wizard->addPage(page);
    return page;
}

void tst_AppWizardPages::click(QListWidget *list, int row, Qt::KeyboardModifiers modifiers)
{
    // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to
    // the list itself. The row has to be laid out and in view for its centre to hit the item.
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
}

void tst_AppWizardPages::detailsStartValues()
{
    AppDetailsPage *page = detailsPage();
    QCOMPARE(m_wizard->field("saveState").toBool(), true);
    for (const char *name : {"autorun", "showRun", "newParser", "customPaths"})
        QCOMPARE(m_wizard->field(name).toBool(), false);
    QCOMPARE(m_wizard->field("useSdk").toInt(), 0);
    QCOMPARE(m_wizard->field("runMode").toInt(), 0);
    for (const char *name : {"appName", "targetDir", "author", "version", "email", "website",
                             "instructions", "libDir", "opcodeDir", "qtLibsDir"}) {
        QCOMPARE(m_wizard->field(name).toString(), QString());
    }
    // Follows from customPaths starting as false: the three path edits are disabled until that
    // field is set.
    for (const char *name : {"libLineEdit", "opcodeLineEdit", "qtLibsLineEdit"})
        QVERIFY(!child<QLineEdit>(page, name)->isEnabled());
    QCOMPARE(child<QTabWidget>(page, "tabWidget")->currentIndex(), 0);
    auto *platforms = child<QComboBox>(page, "platformComboBox");
    QCOMPARE(platforms->itemText(1), QStringLiteral("All Platforms (Requires SDK)"));
}

void tst_AppWizardPages::platformChoiceFollowsTabs()
{
    AppDetailsPage *page = detailsPage();
    QWidget *additional = child<QWidget>(page, "tab_3");
    QWidget *advanced = child<QWidget>(page, "tab_2");
    // Created before the first change of useSdk, so the counts below run on: 1 after choosing
    // index 1, then 2 after going back to 0.
    QSignalSpy changed(page, &AppDetailsPage::platformChangedSignal);
    m_wizard->setField("author", "Ann");
    m_wizard->setField("libDir", "/l");

    m_wizard->setField("useSdk", 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!additional->isEnabled());
    QVERIFY(!advanced->isEnabled());

    m_wizard->setField("useSdk", 0);
    QCOMPARE(changed.count(), 2);
    QVERIFY(additional->isEnabled());
    QVERIFY(advanced->isEnabled());
    // Where the platform is chosen, whichever it is: which options the application plays with.
    auto *note = child<QLabel>(page, "optionsNoteLabel");
    QCOMPARE(note->parentWidget(), child<QWidget>(page, "groupBox"));
    // The page is never shown here, so isVisible() would be false whatever the label's own state.
    // isHidden() tells whether the label itself was hidden.
    QVERIFY(!note->isHidden());
    QVERIFY(note->text().contains(QStringLiteral("document's own <CsOptions>")));
    // Disabling and enabling the tabs must not clear what was entered before the platform changed.
    QCOMPARE(m_wizard->field("author").toString(), QStringLiteral("Ann"));
    QCOMPARE(m_wizard->field("libDir").toString(), QStringLiteral("/l"));
}

void tst_AppWizardPages::customPathsEnableTheEdits()
{
    AppDetailsPage *page = detailsPage();
    m_wizard->setField("customPaths", true);
    for (const char *name : {"libLineEdit", "opcodeLineEdit", "qtLibsLineEdit"})
        QVERIFY(child<QLineEdit>(page, name)->isEnabled());
    m_wizard->setField("customPaths", false);
    QVERIFY(!child<QLineEdit>(page, "libLineEdit")->isEnabled());
}

void tst_AppWizardPages::browsingTheOpcodeDir()
{
    AppDetailsPage *page = detailsPage();
    QSignalSpy changed(page, &AppDetailsPage::opcodeDirChangedSignal);
    auto *button = child<QPushButton>(page, "browseOpcodesButton");
    auto *edit = child<QLineEdit>(page, "opcodeLineEdit");

    // Queued before the click, because the handler takes it while the click is being delivered.
    m_answers << QStringLiteral("/x");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, PromptRequest::Directory);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Select Csound Opcodes Directory"));
    // customPaths is still false, so the edit cannot be typed in, yet the picked directory reaches
    // its text and the field.
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("/x"));
    QCOMPARE(m_wizard->field("opcodeDir").toString(), QStringLiteral("/x"));
    QCOMPARE(changed.count(), 1);

    // A cancelled picker starts at the field's value and changes nothing.
    m_answers << QString();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_prompts.size(), 2);
    QCOMPARE(m_prompts[1].text, QStringLiteral("/x"));
    QCOMPARE(m_wizard->field("opcodeDir").toString(), QStringLiteral("/x"));
    QCOMPARE(changed.count(), 1);

    m_answers << QStringLiteral("/t");
    // The second browse button has a field of its own: its answer goes to targetDir, and opcodeDir
    // plays no part.
    QTest::mouseClick(child<QPushButton>(page, "browseTargetButton"), Qt::LeftButton);
    QCOMPARE(m_prompts.last().title, QStringLiteral("Select Target Directory"));
    QCOMPARE(m_wizard->field("targetDir").toString(), QStringLiteral("/t"));
}

void tst_AppWizardPages::instructionsKeepMarkup()
{
    AppDetailsPage *page = detailsPage();
    const QString text = QStringLiteral("<b>x</b>\nline");
    // Typed as keys, the tags are plain characters and Return becomes a newline, so the field must
    // give back exactly the typed text and no generated HTML.
    QTest::keyClicks(child<QTextEdit>(page, "instructionsTextEdit"), "<b>x</b>");
    QTest::keyClick(child<QTextEdit>(page, "instructionsTextEdit"), Qt::Key_Return);
    QTest::keyClicks(child<QTextEdit>(page, "instructionsTextEdit"), "line");
    QCOMPARE(m_wizard->field("instructions").toString(), text);
    // Writing through the field must not parse markup either. Taken as HTML, this text would read
    // back as y without its tags.
    m_wizard->setField("instructions", QStringLiteral("<i>y</i>"));
    QCOMPARE(child<QTextEdit>(page, "instructionsTextEdit")->toPlainText(),
             QStringLiteral("<i>y</i>"));
}

void tst_AppWizardPages::languageChangeKeepsValues()
{
    AppDetailsPage *page = detailsPage();
    // Values other than the defaults are needed: a retranslation that refilled the combo boxes and
    // lost their index would fall back to 0, which a default value could not reveal.
    m_wizard->setField("useSdk", 1);
    m_wizard->setField("runMode", 2);
    m_wizard->setField("appName", QStringLiteral("drone"));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(page, &change);
    QCOMPARE(m_wizard->field("useSdk").toInt(), 1);
    QCOMPARE(m_wizard->field("runMode").toInt(), 2);
    QCOMPARE(m_wizard->field("appName").toString(), QStringLiteral("drone"));
    QCOMPARE(child<QComboBox>(page, "runModeComboBox")->currentText(),
             QStringLiteral("Render or RT"));
    // The tab state belongs to useSdk, which is still 1, so it has to survive the language change
    // too.
    QVERIFY(!child<QWidget>(page, "tab_2")->isEnabled());
}

void tst_AppWizardPages::filesSelection()
{
    AdditionalFilesPage page(nullptr);
    page.resize(400, 300);
    // Mouse clicks on rows need real item rectangles, so the page gets a size and is shown before
    // click() is used.
    page.show();
    auto *list = child<QListWidget>(&page, "additionalListWidget");
    const QStringList files{QStringLiteral("a.wav"), QStringLiteral("/s/b.wav"),
                            QStringLiteral("c/d.wav")};
    page.setFiles(files);
    // setFiles() selects what it lists, and dataFiles reports the selected rows in list order with
    // their text as given.
    QCOMPARE(list->selectedItems().size(), 3);
    QCOMPARE(page.property("dataFiles").toStringList(), files);

    // A control click toggles row 1 off and leaves rows 0 and 2. The plain click that follows
    // selects row 2 alone.
    click(list, 1, Qt::ControlModifier);
    QCOMPARE(page.property("dataFiles").toStringList(),
             (QStringList{QStringLiteral("a.wav"), QStringLiteral("c/d.wav")}));
    click(list, 2);
    QCOMPARE(page.property("dataFiles").toStringList(), QStringList{QStringLiteral("c/d.wav")});
    list->clearSelection();
    QCOMPARE(page.property("dataFiles").toStringList(), QStringList());

    // The two buttons carry no action.
    list->selectAll();
    QTest::mouseClick(child<QPushButton>(&page, "pushButton"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&page, "pushButton_2"), Qt::LeftButton);
    QCOMPARE(list->count(), 3);
    QCOMPARE(page.property("dataFiles").toStringList(), files);
}

void tst_AppWizardPages::filesEmpty()
{
    AdditionalFilesPage page(nullptr);
    page.setFiles({});
    // With no files the property is an invalid QVariant, not an empty list. toStringList() turns
    // it into an empty list, so readers that convert see no difference.
    QVERIFY(!page.property("dataFiles").isValid());
    QCOMPARE(page.property("dataFiles").toStringList(), QStringList());
}

void tst_AppWizardPages::filesOutsideTheFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("doc/sub"));
    for (const char *name : {"doc/in.wav", "doc/sub/x.wav", "out.wav"}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A link beside the document to a file elsewhere resolves outside.
    QVERIFY(QFile::link(dir.filePath("out.wav"), dir.filePath("doc/key")));
    AdditionalFilesPage page(nullptr);
    auto *list = child<QListWidget>(&page, "additionalListWidget");
    const QString outside = dir.filePath("out.wav");
    // Rows 1, 2 and 4 reach out.wav by an absolute path, by climbing out with .. and through the
    // link. Rows 0 and 3 lie within doc, the latter although its path is absolute.
    page.setFiles({QStringLiteral("in.wav"), outside, QStringLiteral("../out.wav"),
                   dir.filePath("doc/sub/x.wav"), QStringLiteral("key")},
                  dir.filePath("doc"));
    QCOMPARE(list->count(), 5);
    // The five entries stay listed, but only the two inside the folder are reported, spelled as
    // they were passed in.
    QCOMPARE(page.property("dataFiles").toStringList(),
             (QStringList{QStringLiteral("in.wav"), dir.filePath("doc/sub/x.wav")}));
    // The temporary directory may itself be reached through a link, so the expected tooltip is
    // resolved to its canonical form.
    const QString canonical = QFileInfo(outside).canonicalFilePath();
    QCOMPARE(entry(list, 1)->toolTip(), canonical);
    QCOMPARE(entry(list, 2)->toolTip(), canonical);
    QCOMPARE(entry(list, 4)->toolTip(), canonical);
    QCOMPARE(entry(list, 0)->toolTip(), QString());
}

void tst_AppWizardPages::pluginsInAWizard()
{
    QTemporaryDir dir;
    const QStringList names{"libwidgets.dylib", "libvirtual.dylib", "libfluidOpcodes.dylib",
                            "libstdutil.dylib", "LibWidgets.dylib", "libwidgets64.dylib",
                            "._libfoo.dylib",   "readme.txt"};
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The details page has to be in the wizard first, since it registers the opcodeDir field set
    // below.
    detailsPage();
    auto *page = new PluginsPage(m_wizard.get(), dir.path());
    m_wizard->addPage(page);
    m_wizard->setField("opcodeDir", dir.path());
    page->updateOpcodeDir();
    QCOMPARE(page->getOpcodeDir(), dir.path());

    auto *list = child<QListWidget>(page, "pluginsListWidget");
    QStringList listed;
    for (int row = 0; row < list->count(); ++row)
        listed << list->item(row)->text();
    QCOMPARE(listed.size(), 6);
    QVERIFY(!listed.contains("._libfoo.dylib"));
    // Compared without case, libwidgets.dylib and LibWidgets.dylib are equal, so either may come
    // first and the test does not fix their order.
    for (int row = 1; row < listed.size(); ++row)
        QVERIFY(listed[row - 1].compare(listed[row], Qt::CaseInsensitive) <= 0);
    QCOMPARE(page->property("plugins").toStringList(), listed);

    QTest::mouseClick(child<QPushButton>(page, "deselectFltkButton"), Qt::LeftButton);
    QStringList kept = page->property("plugins").toStringList();
    kept.sort();
    // Four of the six names are deselected. LibWidgets.dylib stays because the match respects
    // case, and it sorts first because sort() puts capitals before small letters.
    QCOMPARE(kept, (QStringList{"LibWidgets.dylib", "libstdutil.dylib"}));
    QTest::mouseClick(child<QPushButton>(page, "selectNoneButton"), Qt::LeftButton);
    QCOMPARE(page->property("plugins").toStringList(), QStringList());
    QTest::mouseClick(child<QPushButton>(page, "selectAllButton"), Qt::LeftButton);
    QCOMPARE(page->property("plugins").toStringList().size(), 6);
}

void tst_AppWizardPages::pluginsOutsideAWizard()
{
    PluginsPage page(nullptr, QStringLiteral("/op"));
    QCOMPARE(child<QListWidget>(&page, "pluginsListWidget")->count(), 0);
    // Without a wizard there are no fields to read, and the directory passed to the constructor is
    // not what this returns.
    QCOMPARE(page.getOpcodeDir(), QStringLiteral("/CsoundLib.framework/Resources/Opcodes"));
}

// The test class is defined in this source file, so its moc output has to be included below the
// class.
QTEST_MAIN(tst_AppWizardPages)
#include "tst_appwizardpages.moc"
