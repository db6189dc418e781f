/*
 * Drives a GraphicWindow through its named QActions, its imageLabel and shrunkLabel, and the few
 * values it reports, and checks the results against exact sizes, scale factors and prompt texts.
 * One picture is made before the first test and shared by them, while each test gets a fresh
 * window and empty prompt lists. Dialogs never open: a handler installed in UserPrompt records
 * each request and returns the next queued answer, so a test must queue its answer before it
 * triggers the action that asks.
 */
#include "tools/graphicwindow.h"

#include "base/userprompt.h"
#include "language/opentryparser.h"
#include "tools/dotgenerator.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Qt Test calls initTestCase() once, then wraps init() and cleanup() around each test function,
// and around each data row where a _data() slot supplies rows. Tests therefore share nothing but
// the temporary directory, the picture and the prompt handler.
class tst_GraphicWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadingEnablesTheActions();
    void zoomStopsAtItsLimits();
    void fitToWindow();
    void emptyNameDoesNothing();
    void unreadableFile();
    void saving();
    void shortcuts_data();
    void shortcuts();
    void closingDeletes();
    void shrunkPictureSaysSo_data();
    void shrunkPictureSaysSo();

private:
    // Looks actions up by objectName, so the names used in the tests must match those set in the
    // window exactly; findChild() returns null for a name it does not find.
    QAction *action(const char *name) const { return m_window->findChild<QAction *>(name); }
    // Requests in the order they were made. Tests that prompt more than once clear the list
    // between steps so that index 0 is the latest dialog.
    QList<PromptRequest> m_prompts;
    // Answers used first in, first out, one for each request of whatever kind.
    QList<QVariant> m_answers;
    QTemporaryDir m_dir;
    QString m_png; // the demo orchestra's graph
    // A QPointer because the window can delete itself on closing: the pointer then turns null,
    // which closingDeletes() waits for and which keeps cleanup() from deleting it twice.
    QPointer<GraphicWindow> m_window;
};

void tst_GraphicWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts.append(request);
        // Without a queued answer the file kinds, which the comparison takes to start at OpenFile,
        // get an empty name, the same as a cancelled dialog. The message kinds below them get Ok.
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return request.kind >= PromptRequest::OpenFile ? QVariant(QString())
                                                       : QVariant(int(QMessageBox::Ok));
    });
    // The graph of the demo orchestra as dot draws it; a plain picture without graphviz.
    m_png = m_dir.filePath(QStringLiteral("demo.png"));
    OpEntryParser opcodes(QStringLiteral(":/opcodes.xml"));
    DotGenerator generator(QStringLiteral("demo.csd"),
                           QStringLiteral("sr = 44100\ninstr 1\nasig oscili p4*0.5, 440\n"
                                          "out asig\nendin\n"),
                           &opcodes);
    const QString dot = m_dir.filePath(QStringLiteral("demo.dot"));
    QFile file(dot);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(generator.getDotText().toUtf8());
    // Closing flushes the text to disk before dot, a separate process, reads it.
    file.close();
    // The second condition also covers a dot that is installed but fails: execute() gives a
    // negative value if it cannot start or crashes, and otherwise dot's exit code.
    if (QStandardPaths::findExecutable(QStringLiteral("dot")).isEmpty()
        || QProcess::execute(QStringLiteral("dot"),
                             {QStringLiteral("-Tpng"), QStringLiteral("-o"), m_png, dot})
               != 0) {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(image.save(m_png));
    }
}

void tst_GraphicWindow::init()
{
    m_prompts.clear();
    m_answers.clear();
    m_window = new GraphicWindow;
}

void tst_GraphicWindow::cleanup()
{
    // Deleting a null QPointer does nothing, so this also holds after a test in which the window
    // is already gone.
    delete m_window;
}

void tst_GraphicWindow::loadingEnablesTheActions()
{
    for (const char *name :
         {"saveAct", "printAct", "zoomInAct", "zoomOutAct", "normalSizeAct", "fitToWindowAct"})
        QVERIFY2(!action(name)->isEnabled(), name);
    QVERIFY(action("exitAct")->isEnabled());
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Code Graphic Viewer"));
    m_window->openPng(m_png);
    for (const char *name :
         {"saveAct", "printAct", "zoomInAct", "zoomOutAct", "normalSizeAct", "fitToWindowAct"})
        QVERIFY2(action(name)->isEnabled(), name);
    QVERIFY(!action("fitToWindowAct")->isChecked());
    QCOMPARE(m_window->scaleFactor(), 1.0);
    const QSize natural = QImage(m_png).size();
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("imageLabel"))->size(), natural);
    QVERIFY(m_prompts.isEmpty());
}

void tst_GraphicWindow::zoomStopsAtItsLimits()
{
    m_window->openPng(m_png);
    QLabel *label = m_window->findChild<QLabel *>(QStringLiteral("imageLabel"));
    const QSize natural = label->size();
    // Each step multiplies by 1.25: the fourth gives 2.44140625, where zooming in is still
    // allowed, and the fifth 3.0517578125, where it is not.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(action("zoomInAct")->isEnabled());
        action("zoomInAct")->trigger();
    }
    QCOMPARE(m_window->scaleFactor(), 3.0517578125);
    QVERIFY(!action("zoomInAct")->isEnabled());
    // QSize rounds each side by itself: a 300 x 200 picture gives 915.5 x 610.4, hence 916 x 610.
    // The label has to round the same way.
    QCOMPARE(label->size(), natural * 3.0517578125);
    // A step out multiplies by 0.8, the inverse of a step in, and so enables zooming in again.
    action("zoomOutAct")->trigger();
    QCOMPARE(m_window->scaleFactor(), 2.44140625);
    QVERIFY(action("zoomInAct")->isEnabled());

    // Back to 1.0 first, so that the five steps down give 0.8 to the fifth power, 0.32768. After
    // four the factor is 0.4096 and zooming out is still enabled.
    action("normalSizeAct")->trigger();
    QCOMPARE(m_window->scaleFactor(), 1.0);
    QCOMPARE(label->size(), natural);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(action("zoomOutAct")->isEnabled());
        action("zoomOutAct")->trigger();
    }
    QCOMPARE(m_window->scaleFactor(), 0.32768);
    QVERIFY(!action("zoomOutAct")->isEnabled());
    QVERIFY(action("zoomInAct")->isEnabled());
}

void tst_GraphicWindow::fitToWindow()
{
    m_window->openPng(m_png);
    QLabel *label = m_window->findChild<QLabel *>(QStringLiteral("imageLabel"));
    const QSize natural = label->size();
    // Zoomed to 1.25 beforehand, which shows that leaving the fitted view goes to the normal size
    // and not back to the earlier zoom.
    action("zoomInAct")->trigger();
    action("fitToWindowAct")->trigger();
    QVERIFY(action("fitToWindowAct")->isChecked());
    for (const char *name : {"zoomInAct", "zoomOutAct", "normalSizeAct"})
        QVERIFY2(!action(name)->isEnabled(), name);
    action("fitToWindowAct")->trigger();
    QVERIFY(!action("fitToWindowAct")->isChecked());
    QCOMPARE(m_window->scaleFactor(), 1.0);
    QCOMPARE(label->size(), natural);
    for (const char *name : {"zoomInAct", "zoomOutAct", "normalSizeAct"})
        QVERIFY2(action(name)->isEnabled(), name);
}

void tst_GraphicWindow::emptyNameDoesNothing()
{
    m_window->openPng(QString());
    QVERIFY(m_prompts.isEmpty());
    QVERIFY(!action("saveAct")->isEnabled());
    // Nor does an empty name replace a picture shown.
    m_window->openPng(m_png);
    // A factor other than 1.0 makes a reset of the view noticeable below.
    action("zoomInAct")->trigger();
    m_window->openPng(QString());
    QCOMPARE(m_window->scaleFactor(), 1.25);
}

void tst_GraphicWindow::unreadableFile()
{
    const QString empty = m_dir.filePath(QStringLiteral("empty.png"));
    // The file exists and opens but holds no bytes, so it is the decoding that fails.
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    m_window->openPng(empty);
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, PromptRequest::Information);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts[0].text, QStringLiteral("Cannot load %1.").arg(empty));
    QVERIFY(!action("saveAct")->isEnabled());

    // A picture already shown stays.
    m_window->openPng(m_png);
    action("zoomInAct")->trigger();
    m_window->openPng(empty);
    QCOMPARE(m_window->scaleFactor(), 1.25);
    QVERIFY(action("saveAct")->isEnabled());
}

void tst_GraphicWindow::saving()
{
    m_window->openPng(m_png);
    const QString copy = m_dir.filePath(QStringLiteral("copy.jpg"));
    // The suffix chosen here decides the format written, which the reader below finds from the
    // file's content.
    m_answers << copy;
    action("saveAct")->trigger();
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, PromptRequest::SaveFile);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Save Image"));
    QCOMPARE(m_prompts[0].filter, QStringLiteral("Image Files (*.png *.jpg *.bmp)"));
    QImageReader reader(copy);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), QImage(m_png).size());
    // A name typed without a suffix gets the first of the filter's.
    m_prompts.clear();
    // The handler returns this name as it stands, without a dialog to complete it, so the suffix
    // has to be added after the answer comes back.
    m_answers << m_dir.filePath(QStringLiteral("bare"));
    action("saveAct")->trigger();
    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].defaultSuffix, QStringLiteral("png"));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("bare"))));
    QCOMPARE(QImageReader(m_dir.filePath(QStringLiteral("bare.png"))).format(), QByteArray("png"));

    // A cancelled dialog writes nothing; a place that cannot be written says so.
    m_prompts.clear();
    // No answer is queued, so the handler returns an empty name. A single prompt means that
    // cancelling brings up no error message either.
    action("saveAct")->trigger();
    QCOMPARE(m_prompts.size(), 1);
    QDir dir(m_dir.path());
    QVERIFY(dir.mkdir(QStringLiteral("locked")));
    // Without write permission on the directory no file can be created in it. Root is not bound by
    // this, which the check below detects; the target then lies under copy.jpg, a regular file,
    // where no path can exist.
    QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QString target = dir.filePath(QStringLiteral("locked/graph.png"));
    if (QFileInfo(dir.filePath(QStringLiteral("locked"))).isWritable())
        target = copy + QStringLiteral("/graph.png"); // run as root: below a file instead
    m_prompts.clear();
    m_answers << target;
    action("saveAct")->trigger();
    // First the save dialog, then the message about the failure.
    QCOMPARE(m_prompts.size(), 2);
    QCOMPARE(m_prompts[1].kind, PromptRequest::Information);
    QCOMPARE(m_prompts[1].title, QStringLiteral("Tonelith"));
    QCOMPARE(m_prompts[1].text, QStringLiteral("Cannot save %1.").arg(target));
    QVERIFY(!QFile::exists(target));
}

void tst_GraphicWindow::shortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("triggered");
    QTest::addRow("Ctrl+S saves") << QKeySequence(QStringLiteral("Ctrl+S")) << "saveAct";
    QTest::addRow("Ctrl+0 shows the normal size")
        << QKeySequence(QStringLiteral("Ctrl+0")) << "normalSizeAct";
}

void tst_GraphicWindow::shortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, triggered);
    m_window->openPng(m_png);
    m_window->show();
    m_window->activateWindow();
    // Shortcuts reach only the active window, so the keys must wait until the window system has
    // activated it.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QList<QAction *> actions = m_window->findChildren<QAction *>();
    QList<QSignalSpy *> spies;
    // Every action is watched, not just the expected one, so a key that also sets off another
    // action, or the right one twice, fails the test.
    for (QAction *each : actions)
        spies.append(new QSignalSpy(each, &QAction::triggered));
    QTest::keySequence(m_window, keys);
    for (int i = 0; i < actions.size(); ++i) {
        QCOMPARE(spies[i]->count(), actions[i]->objectName() == triggered ? 1 : 0);
        delete spies[i];
    }
}

void tst_GraphicWindow::closingDeletes()
{
    m_window->openPng(m_png);
    m_window->show();
    action("exitAct")->trigger();
    // The window can still be asked here because its deletion waits for the event loop, which
    // QTRY_VERIFY runs until the pointer turns null.
    QVERIFY(!m_window->isVisible());
    QTRY_VERIFY(m_window.isNull());
}

void tst_GraphicWindow::shrunkPictureSaysSo_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("graph"); // as dot laid it out; invalid: not known
    QTest::addColumn<int>("limitMB"); // Qt's allocation limit for the reading; 0: Qt's own
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QString>("note");
    const QString quarter = QStringLiteral(
        "The graph is too large for a picture at its full size: it is shown at 25 % of its size.");
    // clang-format off
    QTest::addRow("full size")          << QSize(400, 300) << QSize(392, 292) << 0 << QSize(400, 300) << "";
    QTest::addRow("size not known")     << QSize(400, 300) << QSize()         << 0 << QSize(400, 300) << "";
    // dot shrank a graph of 32,767 pixels and more to fit its largest bitmap.
    QTest::addRow("shrunk by dot")      << QSize(400, 300) << QSize(1600, 1200) << 0 << QSize(400, 300) << quarter;
    // More than Qt reads at once (here 1 MB): read smaller, and said.
    QTest::addRow("larger than Qt reads") << QSize(1000, 1000) << QSize()   << 1 << QSize(499, 499)
        << "The graph is too large for a picture at its full size: it is shown at 50 % of its size.";
    // Both reductions count together: 499 of the graph's 4000 pixels is 12.475 %, shown as 12 %.
    QTest::addRow("both")               << QSize(1000, 1000) << QSize(4000, 4000) << 1 << QSize(499, 499)
        << "The graph is too large for a picture at its full size: it is shown at 12 % of its size.";
    // clang-format on
}

void tst_GraphicWindow::shrunkPictureSaysSo()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, graph);
    QFETCH(int, limitMB);
    QFETCH(QSize, shown);
    QFETCH(QString, note);
    const QString path = m_dir.filePath(QStringLiteral("picture.png"));
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::white);
    QVERIFY(image.save(path));
    // The limit is global to the process, so it is put back right after the load, before a failing
    // check can leave the function and pass it on to later tests.
    const int limit = QImageReader::allocationLimit();
    if (limitMB > 0)
        QImageReader::setAllocationLimit(limitMB);
    m_window->openPng(path, graph);
    QImageReader::setAllocationLimit(limit);
    QVERIFY(m_prompts.isEmpty());
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("imageLabel"))->size(), shown);
    QCOMPARE(m_window->shrunkNote(), note);
    // The window is never shown in this test, so isVisible() would be false in each row;
    // isVisibleTo() tells whether the label would appear along with the window.
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("shrunkLabel"))->isVisibleTo(m_window),
             !note.isEmpty());
    // The next picture, at full size, takes the note away.
    m_window->openPng(m_png);
    QCOMPARE(m_window->shrunkNote(), QString());
    QVERIFY(!m_window->findChild<QLabel *>(QStringLiteral("shrunkLabel"))->isVisibleTo(m_window));
}

// Supplies main() with the application object that widgets need. The .moc include belongs to it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_GraphicWindow)
#include "tst_graphicwindow.moc"
