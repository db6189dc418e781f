#include "rendertestwav.h"
#include "windowfixture.h"

#include "app/tonelith.h"
#include "document/appproperties.h"
#include "document/documentpage.h"
#include "engine/csoundcompat.h"
#include "engine/options.h"
#include "tools/appwizard.h"
#include "tools/graphicwindow.h"
#include "tools/utilitiesdialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

QByteArray readToolsFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// The graph files any run left in the temporary folder.
QStringList leftGraphFiles()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("Tonelith-Graph*")}, QDir::Files);
}

QList<GraphicWindow *> graphWindows(Tonelith *window)
{
    return window->findChildren<GraphicWindow *>();
}

} // namespace

/// The main window's tool commands: code graph, utilities dialog, Create App.
class tst_TonelithTools : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init();
    void cleanup();

    void codeGraph();
    void codeGraphRefusedDot_data();
    void codeGraphRefusedDot();
    void codeGraphDotInOddFolder();
    void codeGraphEmpty();
    void utilitiesLifecycle();
    void utilitiesRunPvanal();
    void createAppRefused();
    void createAppUnsavedExample();
    void createAppBuildsAndStores();
    void createAppCancel();
    void createAppFromToolsMenu();

private:
    DocumentPage *openCopy(const QString &fixture, const QString &name);
    /// Accepts (or rejects) the next modal wizard once it shows, after `fill` has run on it.
    void answerWizard(bool accept, std::function<void(AppWizard *)> fill = {});

    WindowFixture m_fixture;
    Tonelith *m_window = nullptr;
    AppWizard *m_seenWizard = nullptr;
    QHash<QString, QVariant> m_seenFields;
};

void tst_TonelithTools::initTestCase()
{
    m_fixture.setUp();
    m_window = m_fixture.makeWindow();
    m_window->m_options->dot = QStringLiteral("/usr/bin/dot");
}

void tst_TonelithTools::init()
{
    m_fixture.prompts.clear();
    m_fixture.answers.clear();
    m_fixture.clearLog();
    m_window->m_options->dot = QStringLiteral("/usr/bin/dot");
    m_window->m_options->sdkDir.clear();
    m_seenFields.clear();
}

void tst_TonelithTools::cleanup()
{
    qDeleteAll(graphWindows(m_window));
    if (m_window->utilitiesAct->isChecked())
        m_window->utilitiesAct->trigger();
    while (!m_window->documentPages.isEmpty()) {
        m_window->documentPages.last()->setModified(false);
        if (!m_window->closeTab(true, -1))
            break;
    }
}

DocumentPage *tst_TonelithTools::openCopy(const QString &fixture, const QString &name)
{
    const QByteArray text = readToolsFile(QStringLiteral(TONELITH_FIXTURES "/") + fixture);
    const QString path = m_fixture.writeFile(name, text);
    if (path.isEmpty() || !m_window->makeNewPage(path, QString::fromUtf8(text)))
        return nullptr;
    return m_window->documentPages.value(m_window->curPage);
}

void tst_TonelithTools::answerWizard(bool accept, std::function<void(AppWizard *)> fill)
{
    QTimer::singleShot(0, this, [this, accept, fill] {
        auto *wizard = m_window->findChild<AppWizard *>();
        if (!wizard || !wizard->isVisible()) {
            answerWizard(accept, fill);
            return;
        }
        m_seenWizard = wizard;
        for (const char *name :
             {"appName", "targetDir", "customPaths", "libDir", "opcodeDir", "author", "useSdk"})
            m_seenFields.insert(QString::fromLatin1(name), wizard->field(name));
        if (fill)
            fill(wizard);
        accept ? wizard->accept() : wizard->reject();
    });
}

void tst_TonelithTools::codeGraph()
{
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("graph.csd")));
    const QStringList before = leftGraphFiles();
    m_window->createCodeGraphAct->trigger();
    QCOMPARE(graphWindows(m_window).size(), 1);
    GraphicWindow *first = graphWindows(m_window).first();
    QCOMPARE(first->windowTitle(), QStringLiteral("Code Graphic Viewer"));
    QVERIFY(first->isWindow());
    const QImage image = first->grab().toImage();
    // Something besides the background: the graph's nodes and edges.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 2);
    QCOMPARE(leftGraphFiles(), before);
    QVERIFY(m_fixture.prompts.isEmpty());

    m_window->createCodeGraphAct->trigger();
    QCOMPARE(graphWindows(m_window).size(), 2);
    QCOMPARE(leftGraphFiles(), before);
    m_fixture.clearLog();
    QPointer<GraphicWindow> closing = first;
    QVERIFY(first->close());
    QTRY_VERIFY(!closing);
    QTRY_VERIFY(m_fixture.logContains(QStringLiteral("Tonelith::closeGraph()")));
    QCOMPARE(graphWindows(m_window).size(), 1);
    QVERIFY(graphWindows(m_window).first()->isVisible());
}

void tst_TonelithTools::codeGraphRefusedDot_data()
{
    QTest::addColumn<QString>("dot");
    QTest::addRow("missing file") << QStringLiteral("/nonexistent/dot");
    QTest::addRow("command in the setting") << QStringLiteral("/usr/bin/dot;touch %1/x");
    QTest::addRow("empty") << QString();
}

void tst_TonelithTools::codeGraphRefusedDot()
{
    QFETCH(QString, dot);
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("graph.csd")));
    const QStringList before = leftGraphFiles();
    m_window->m_options->dot =
        dot.contains(QStringLiteral("%1")) ? dot.arg(m_fixture.files.path()) : dot;
    m_window->createCodeGraph();
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Warning);
    QCOMPARE(m_fixture.prompts[0].text,
             QStringLiteral("Dot executable not found.\nPlease install graphviz from\n"
                            "https://graphviz.org/download/"));
    QVERIFY(graphWindows(m_window).isEmpty());
    QCOMPARE(leftGraphFiles(), before);
    QVERIFY(!QFileInfo::exists(m_fixture.files.filePath(QStringLiteral("x"))));
}

void tst_TonelithTools::codeGraphDotInOddFolder()
{
    // A wrapper around dot in a folder whose name has a blank and non-Latin letters.
    const QString folder = m_fixture.files.filePath(QStringLiteral("gráf фолдер"));
    QVERIFY(QDir().mkpath(folder));
    const QString wrapper = folder + QStringLiteral("/dot");
    QFile file(wrapper);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexec /usr/bin/dot \"$@\"\n");
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                | QFileDevice::ExeOwner));
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("граф.csd")));
    m_window->m_options->dot = wrapper;
    m_window->createCodeGraph();
    QVERIFY(m_fixture.prompts.isEmpty());
    QCOMPARE(graphWindows(m_window).size(), 1);
    QVERIFY(!m_fixture.logContains(QStringLiteral("Error running dot")));
}

void tst_TonelithTools::codeGraphEmpty()
{
    const QString path = m_fixture.writeFile(QStringLiteral("s.sco"), "i 1 0 1\n");
    QVERIFY(m_window->makeNewPage(path, QStringLiteral("i 1 0 1\n")));
    m_window->createCodeGraph();
    QVERIFY(m_fixture.logContains(QStringLiteral("Empty dot text.")));
    QVERIFY(m_fixture.prompts.isEmpty());
    QVERIFY(graphWindows(m_window).isEmpty());
}

void tst_TonelithTools::utilitiesLifecycle()
{
    QAction *action = m_window->utilitiesAct;
    QSignalSpy triggered(action, &QAction::triggered);
    action->trigger();
    QPointer<QWidget> first = m_window->utilitiesDialog;
    QVERIFY(first);
    QVERIFY(first->isVisible());
    first->findChild<QLineEdit *>(QStringLiteral("pvInputLineEdit"))
        ->setText(QStringLiteral("/tmp/in put.wav"));
    first->close();
    QVERIFY(!action->isChecked());
    QCOMPARE(triggered.count(), 1); // unchecked without running the slot again
    QTRY_VERIFY(!first);

    action->trigger();
    QPointer<QWidget> second = m_window->utilitiesDialog;
    QVERIFY(second);
    QCOMPARE(second->findChild<QLineEdit *>(QStringLiteral("pvInputLineEdit"))->text(),
             QStringLiteral("/tmp/in put.wav"));
    action->trigger();
    QVERIFY(!action->isChecked());
    QTRY_VERIFY(!second);
    QVERIFY(!m_window->utilitiesDialog);
}

void tst_TonelithTools::utilitiesRunPvanal()
{
    const QString tone = m_fixture.files.filePath(QStringLiteral("tone.wav"));
    QVERIFY(renderTestWav(tone, "<CsoundSynthesizer>\n<CsInstruments>\nsr = 44100\n"
                                "ksmps = 32\nnchnls = 1\n0dbfs = 1\ninstr 1\n"
                                "out oscili(0.4, 220)\nendin\n</CsInstruments>\n"
                                "<CsScore>\ni 1 0 0.5\n</CsScore>\n"
                                "</CsoundSynthesizer>\n"));
    QVERIFY(QFileInfo(tone).size() > 44100);

    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("u.csd")));
    m_window->m_options->useAPI = true;
    m_window->utilitiesAct->trigger();
    QWidget *dialog = m_window->utilitiesDialog;
    QVERIFY(dialog);
    const QString output = m_fixture.files.filePath(QStringLiteral("tone.pvx"));
    dialog->findChild<QLineEdit *>(QStringLiteral("pvInputLineEdit"))->setText(tone);
    dialog->findChild<QLineEdit *>(QStringLiteral("pvOutputLineEdit"))->setText(output);
    dialog->findChild<QPushButton *>(QStringLiteral("pvRunPushButton"))->click();
    QTRY_VERIFY(QFileInfo(output).size() > 0);
}

void tst_TonelithTools::createAppRefused()
{
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("x.CSD")));
    m_window->createAppAct->trigger();
    QCOMPARE(m_fixture.prompts.size(), 1);
    QCOMPARE(m_fixture.prompts[0].kind, PromptRequest::Critical);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Error"));
    QCOMPARE(m_fixture.prompts[0].text,
             QStringLiteral("You can only create an app with a csd file."));
}

void tst_TonelithTools::createAppUnsavedExample()
{
    const QByteArray text = readToolsFile(QStringLiteral(TONELITH_FIXTURES "/graph.csd"));
    QVERIFY(m_window->makeNewPage(QStringLiteral(":/examples/drone.csd"), QString::fromUtf8(text)));
    m_window->documentPages.value(m_window->curPage)->setModified(false);
    m_fixture.answers << int(QMessageBox::No);
    m_window->createApp();
    QCOMPARE(m_fixture.prompts.size(), 2);
    QCOMPARE(m_fixture.prompts[0].title, QStringLiteral("Save"));
    QCOMPARE(m_fixture.prompts[0].text, QStringLiteral("Do you want to save before creating app?"));
    QCOMPARE(m_fixture.prompts[1].title, QStringLiteral("Abort"));
    QCOMPARE(m_fixture.prompts[1].text,
             QStringLiteral("You must save the csd before creating the App!"));
    QVERIFY(!m_window->findChild<AppWizard *>());
}

void tst_TonelithTools::createAppBuildsAndStores()
{
    QVERIFY(QDir(m_fixture.files.path()).mkpath(QStringLiteral("music")));
    DocumentPage *page = openCopy(QStringLiteral("graph.csd"), QStringLiteral("music/drone.csd"));
    QVERIFY(page);
    const QString music = m_fixture.files.filePath(QStringLiteral("music"));
    const QString target = m_fixture.files.filePath(QStringLiteral("apps"));
    QVERIFY(QDir().mkpath(target));
    // The kit of the build tree, used for "All Platforms".
    m_window->m_options->sdkDir.clear();
    const QString kit = QDir::cleanPath(QStringLiteral(TONELITH_VORNAPP_LIB "/../.."));

    answerWizard(false);
    m_window->createApp();
    QCOMPARE(m_seenFields.value("appName").toString(), QStringLiteral("drone"));
    QCOMPARE(m_seenFields.value("targetDir").toString(), music);
    QCOMPARE(m_seenFields.value("customPaths").toBool(), true);
    QCOMPARE(m_seenFields.value("libDir").toString(), QStringLiteral(TONELITH_CSOUND_LIBRARY_DIR));
    QCOMPARE(m_seenFields.value("opcodeDir").toString(),
             QStringLiteral(TONELITH_CSOUND_LIBRARY_DIR "/csound/plugins64-6.0"));
    const QByteArray untouched = readToolsFile(music + QStringLiteral("/drone.csd"));
    QVERIFY(!page->isModified());
    QVERIFY(!page->getAppProperties().used);

    m_window->m_options->sdkDir = kit;
    // The stored date is written in English whatever the user's language.
    const QLocale userLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    answerWizard(true, [target](AppWizard *wizard) {
        wizard->setField("targetDir", target);
        wizard->setField("author", QStringLiteral("Ann"));
        wizard->setField("useSdk", 1);
    });
    m_window->createApp();
    QLocale::setDefault(userLocale);
    const AppProperties stored = page->getAppProperties();
    QVERIFY(stored.used);
    QCOMPARE(stored.appName, QStringLiteral("drone"));
    QCOMPARE(stored.targetDir, target);
    QCOMPARE(stored.author, QStringLiteral("Ann"));
    QVERIFY(stored.useSdk);
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][a-z]+ \\d{1,2} \\d{4}$"))
                .match(stored.date)
                .hasMatch());
    const QByteArray saved = readToolsFile(music + QStringLiteral("/drone.csd"));
    QVERIFY(saved != untouched);
    QVERIFY(saved.contains("<CsApp"));
    QVERIFY(saved.contains("Ann"));
    QCOMPARE(readToolsFile(target + QStringLiteral("/drone/linux/data/vornapp.csd")), saved);

    // A second run shows what was entered.
    answerWizard(false);
    m_window->createApp();
    QCOMPARE(m_seenFields.value("targetDir").toString(), target);
    QCOMPARE(m_seenFields.value("author").toString(), QStringLiteral("Ann"));
    QCOMPARE(m_seenFields.value("useSdk").toInt(), 1);
    QCOMPARE(readToolsFile(music + QStringLiteral("/drone.csd")), saved);
}

void tst_TonelithTools::createAppCancel()
{
    DocumentPage *page = openCopy(QStringLiteral("graph.csd"), QStringLiteral("a.csd.csd"));
    QVERIFY(page);
    const QByteArray before = readToolsFile(page->getFileName());
    answerWizard(false);
    m_window->createApp();
    QCOMPARE(m_seenFields.value("appName").toString(), QStringLiteral("a"));
    QVERIFY(!page->isModified());
    QCOMPARE(readToolsFile(page->getFileName()), before);
}

void tst_TonelithTools::createAppFromToolsMenu()
{
    // The Tools menu holds the wizard beside the utilities and the code graph.
    QAction *entry = nullptr;
    QStringList texts;
    for (QAction *action : m_window->toolsMenu->actions()) {
        texts << action->text();
        if (action->text() == QStringLiteral("Create App..."))
            entry = action;
    }
    QVERIFY2(entry, qPrintable(texts.join(", ")));
    QVERIFY(texts.contains(QStringLiteral("Utilities")));
    QVERIFY(texts.contains(QStringLiteral("View Code &Graph")));
    QVERIFY(openCopy(QStringLiteral("graph.csd"), QStringLiteral("menu.csd")));
    m_seenWizard = nullptr;
    answerWizard(false);
    entry->trigger();
    QVERIFY(m_seenWizard);
    QCOMPARE(m_seenFields.value("appName").toString(), QStringLiteral("menu"));
    QVERIFY(m_fixture.prompts.isEmpty());
}

QTEST_MAIN(tst_TonelithTools)
#include "tst_tonelith_tools.moc"
