// The help dock's first page: loaded once the dock has been seen, never while it stays
// hidden, and never over a page the dock shows by then.

#include "app/helphomeloader.h"

#include "language/dockhelp.h"

#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

class tst_HelpHomeLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstPage_data();
    void firstPage();

private:
    QString page(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void tst_HelpHomeLoader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const QString &name : {QStringLiteral("index.html"), QStringLiteral("oscil.html")}) {
        QFile file(page(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body><p>" + name.toUtf8() + "</p></body></html>");
    }
}

void tst_HelpHomeLoader::firstPage_data()
{
    QTest::addColumn<bool>("dockShown");
    QTest::addColumn<QString>("pageBefore"); // a page a help lookup shows first
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::addRow("shown")                  << true  << ""           << "index.html";
    QTest::addRow("hidden")                 << false << ""           << "";
    QTest::addRow("a lookup's page stays")  << true  << "oscil.html" << "oscil.html";
    // clang-format on
}

void tst_HelpHomeLoader::firstPage()
{
    QFETCH(bool, dockShown);
    QFETCH(QString, pageBefore);
    QFETCH(QString, expected);
    QMainWindow window;
    auto *dock = new DockHelp(&window);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->docDir = m_dir.path();
    new HelpHomeLoader(dock);
    auto *browser = dock->findChild<QTextBrowser *>();
    QVERIFY(browser);
    if (!dockShown)
        dock->hide();
    if (!pageBefore.isEmpty())
        dock->loadFile(page(pageBefore));
    QVERIFY(browser->source().isEmpty() || !pageBefore.isEmpty()); // nothing while it is built
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QUrl wanted = expected.isEmpty() ? QUrl() : QUrl::fromLocalFile(page(expected));
    if (!expected.isEmpty())
        QTRY_COMPARE(browser->source(), wanted);
    QTest::qWait(300); // longer than the loader waits after the first frame
    QCOMPARE(browser->source(), wanted);
    if (!dockShown) {
        // Seen later: it loads then.
        dock->show();
        QTRY_COMPARE(browser->source(), QUrl::fromLocalFile(page(QStringLiteral("index.html"))));
    }
}

QTEST_MAIN(tst_HelpHomeLoader)
#include "tst_helphomeloader.moc"
