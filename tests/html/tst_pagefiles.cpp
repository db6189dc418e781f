#include "html/pagefiles.h"

#include "html/csoundhtmlview.h"
#include "tests/testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The environment variable that makes this program a stand-in for a running Tonelith: it
// writes the page of the document named there, prints the page file's path and waits.
const char holdVariable[] = "TONELITH_TEST_HOLD_PAGE_OF";

// The page the dock writes for the document text.
QByteArray pageOf(const QString &text)
{
    return insertBootstrapScript(getElement(text, QStringLiteral("html"))).toUtf8();
}

QByteArray twinPage()
{
    return pageOf(fixtureText(QStringLiteral("html/twin_page.csd")));
}

const QByteArray usersPage("<p>the user's own page</p>\n");

// The entries of folder, hidden ones too, sorted by name.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether there is an entry at path, a dangling link too.
bool entryExists(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

class tst_PageFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void isDockPage_data();
    void isDockPage();
    void placeOfThePage_data();
    void placeOfThePage();
    void twoProgramsOnOneDocument_data();
    void twoProgramsOnOneDocument();
    void leftoversOfEndedRuns_data();
    void leftoversOfEndedRuns();
    void leftoverOfAKilledProgram_data();
    void leftoverOfAKilledProgram();
    void removesOnlyWhatItWrote_data();
    void removesOnlyWhatItWrote();

private:
    // A PageFiles whose private folder is the test's.
    std::unique_ptr<PageFiles> newPageFiles();

    std::unique_ptr<QTemporaryDir> m_folder;  // the documents' folder
    std::unique_ptr<QTemporaryDir> m_private; // the private folder
    QString m_document;                       // piece.csd in m_folder
};

void tst_PageFiles::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(!twinPage().isEmpty());
}

void tst_PageFiles::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_private = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid() && m_private->isValid());
    m_document = m_folder->filePath(QStringLiteral("piece.csd"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("html/twin_page.csd")), m_document));
}

void tst_PageFiles::cleanup()
{
    m_folder.reset();
    m_private.reset();
}

std::unique_ptr<PageFiles> tst_PageFiles::newPageFiles()
{
    auto files = std::make_unique<PageFiles>();
    files->setPrivateFolderSource([folder = m_private->path()] { return folder; });
    return files;
}

void tst_PageFiles::isDockPage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("expected");
    const QString twin = fixtureText(QStringLiteral("html/twin_page.csd"));
    const QByteArray page = twinPage();
    const QByteArray script = htmlBootstrapScript.toUtf8();
    // clang-format off
    QTest::addRow("the page of a document")   << page << true;
    QTest::addRow("capitals, no head")        << pageOf(QStringLiteral("<HTML lang=\"en\"><BODY>b</BODY></HTML>")) << true;
    QTest::addRow("no closing tag")           << pageOf(QStringLiteral("<html><head>x")) << true;
    QTest::addRow("letters beyond Latin-1")   << pageOf(QStringLiteral("<html><head><title>\u266b \U0001F3B5</title></head></html>")) << true;
    QTest::addRow("the element alone")        << getElement(twin, QStringLiteral("html")).toUtf8() << false;
    QTest::addRow("the document's text")      << twin.toUtf8() << false;
    QTest::addRow("the script at the end")    << getElement(twin, QStringLiteral("html")).toUtf8() + script << false;
    QTest::addRow("a byte added")             << page + "\n" << false;
    QTest::addRow("text after the element")   << page + "<p>more</p>" << false;
    QTest::addRow("not UTF-8")                << QByteArray(page).replace("twin page", "twin \xff page") << false;
    QTest::addRow("the user's page")          << usersPage << false;
    QTest::addRow("empty")                    << QByteArray() << false;
    // clang-format on
}

void tst_PageFiles::isDockPage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, expected);
    QCOMPARE(::isDockPage(bytes), expected);
}

void tst_PageFiles::placeOfThePage_data()
{
    QTest::addColumn<QString>("document"); // in the test's folder; empty: untitled
    // What has the name "<document>.html" first: "none", "user's file", "another program's
    // page", "an earlier run's page", "an earlier run's page of another text".
    QTest::addColumn<QString>("beside");
    QTest::addColumn<QString>("expected"); // "beside", "hidden" or "private"
    const QString name250 = QString(246, QLatin1Char('L')) + QStringLiteral(".csd");
    const QString name251 = QString(247, QLatin1Char('L')) + QStringLiteral(".csd");
    // 123 two-byte letters: 246 bytes in UTF-8, 251 with "L.csd".
    const QString name251Utf8 = QString(123, QChar(0x00e9)) + QStringLiteral("L.csd");
    // clang-format off
    QTest::addRow("a free name")                      << "piece.csd" << "none"                   << "beside";
    QTest::addRow("the user's file there")            << "piece.csd" << "user's file"            << "hidden";
    QTest::addRow("another program's page there")     << "piece.csd" << "another program's page" << "hidden";
    QTest::addRow("an earlier run's page there")      << "piece.csd" << "an earlier run's page"  << "beside";
    QTest::addRow("an earlier run's page of another text") << "piece.csd" << "an earlier run's page of another text" << "hidden";
    QTest::addRow("a name of 250 bytes")              << name250     << "none"                   << "beside";
    QTest::addRow("a name of 250 bytes, taken")       << name250     << "user's file"            << "private";
    QTest::addRow("a name of 251 bytes")              << name251     << "none"                   << "private";
    QTest::addRow("a name of 251 bytes in UTF-8")     << name251Utf8 << "none"                   << "private";
    QTest::addRow("a folder that is gone")            << "gone/piece.csd" << "none"              << "private";
    QTest::addRow("untitled")                         << ""          << "none"                   << "private";
    QTest::addRow("a built-in example")               << ":/examples/piece.csd" << "none"        << "private";
    // clang-format on
}

void tst_PageFiles::placeOfThePage()
{
    QFETCH(QString, document);
    QFETCH(QString, beside);
    QFETCH(QString, expected);
    const bool onDisk = !document.isEmpty() && !document.startsWith(QLatin1String(":/"));
    const QString path = onDisk ? m_folder->filePath(document) : document;
    if (onDisk && !document.contains(QLatin1Char('/')) && !QFileInfo::exists(path))
        QVERIFY(QFile::copy(fixture(QStringLiteral("html/twin_page.csd")), path));
    const QByteArray page = twinPage();
    const QString besidePath = path + QStringLiteral(".html");
    std::unique_ptr<PageFiles> other = newPageFiles();
    QByteArray besideBytes; // what is to stay there
    if (beside == QLatin1String("user's file")) {
        besideBytes = usersPage;
    } else if (beside == QLatin1String("another program's page")) {
        QCOMPARE(other->write(path, page), besidePath);
        besideBytes = page;
    } else if (beside == QLatin1String("an earlier run's page")) {
        QVERIFY(writeFile(besidePath, page));
    } else if (beside == QLatin1String("an earlier run's page of another text")) {
        besideBytes = pageOf(QStringLiteral("<html><body>an earlier text</body></html>"));
    }
    if (!besideBytes.isEmpty() && !other->holds(besidePath))
        QVERIFY(writeFile(besidePath, besideBytes));
    const QStringList before = entries(m_folder->path());

    std::unique_ptr<PageFiles> files = newPageFiles();
    const QString pageFile = files->write(path, page);
    QVERIFY(!pageFile.isEmpty());
    QVERIFY(files->holds(pageFile));
    QCOMPARE(readFile(pageFile), page);
    const QFileInfo info(pageFile);
    if (expected == QLatin1String("beside")) {
        QCOMPARE(pageFile, besidePath);
    } else if (expected == QLatin1String("hidden")) {
        QCOMPARE(info.absolutePath(), QFileInfo(path).absolutePath());
        const QRegularExpression name(QRegularExpression::anchoredPattern(
            QStringLiteral("\\.") + QRegularExpression::escape(QFileInfo(path).fileName())
            + QStringLiteral("-[A-Za-z0-9]{6}\\.html")));
        QVERIFY2(name.match(info.fileName()).hasMatch(), qPrintable(pageFile));
    } else {
        QCOMPARE(info.absolutePath(), m_private->path());
        // The document's folder holds what it held, and nothing more.
        QCOMPARE(entries(m_folder->path()), before);
    }
    if (!besideBytes.isEmpty())
        QCOMPARE(readFile(besidePath), besideBytes);

    // Written again for the same page: the same file while it is as written.
    QCOMPARE(files->write(path, page), pageFile);
    files->remove(pageFile);
    QVERIFY(!files->holds(pageFile));
    QVERIFY(!entryExists(pageFile));
    // Nothing of the page is left; the other program's page goes with it, and an earlier
    // run's with the page that took its place.
    other->removeAll();
    QCOMPARE(entries(m_private->path()), QStringList());
    QStringList left = before;
    if (beside == QLatin1String("another program's page")
        || beside == QLatin1String("an earlier run's page"))
        QVERIFY(left.removeOne(QFileInfo(besidePath).fileName()));
    QCOMPARE(entries(m_folder->path()), left);
}

void tst_PageFiles::twoProgramsOnOneDocument_data()
{
    QTest::addColumn<bool>("untitled");       // the page goes into the shared private folder
    QTest::addColumn<bool>("firstGoesFirst"); // the first to write is the first to remove
    QTest::addRow("beside, the first removes first") << false << true;
    QTest::addRow("beside, the second removes first") << false << false;
    QTest::addRow("private, the first removes first") << true << true;
    QTest::addRow("private, the second removes first") << true << false;
}

void tst_PageFiles::twoProgramsOnOneDocument()
{
    QFETCH(bool, untitled);
    QFETCH(bool, firstGoesFirst);
    const QString document = untitled ? QString() : m_document;
    const QByteArray page = twinPage();
    std::unique_ptr<PageFiles> first = newPageFiles();
    std::unique_ptr<PageFiles> second = newPageFiles();
    const QString firstFile = first->write(document, page);
    const QString secondFile = second->write(document, page);
    QVERIFY(!firstFile.isEmpty() && !secondFile.isEmpty());
    // Each its own, where relative URLs resolve alike.
    QVERIFY(firstFile != secondFile);
    QCOMPARE(QFileInfo(secondFile).absolutePath(), QFileInfo(firstFile).absolutePath());
    if (!untitled)
        QCOMPARE(firstFile, m_document + QStringLiteral(".html"));
    // Neither removes the other's file, even when asked to.
    first->remove(secondFile);
    second->remove(firstFile);
    QCOMPARE(readFile(firstFile), page);
    QCOMPARE(readFile(secondFile), page);
    // One loads its page and removes its file: the other's stays until it is done with it,
    // and a page written again by the remaining one is its own file still.
    PageFiles *goesFirst = firstGoesFirst ? first.get() : second.get();
    PageFiles *goesLast = firstGoesFirst ? second.get() : first.get();
    const QString lastFile = firstGoesFirst ? secondFile : firstFile;
    goesFirst->removeAll();
    QVERIFY(!entryExists(firstGoesFirst ? firstFile : secondFile));
    QCOMPARE(readFile(lastFile), page);
    QCOMPARE(goesLast->write(document, page), lastFile);
    goesLast->removeAll();
    QVERIFY(!entryExists(lastFile));
    QCOMPARE(entries(m_folder->path()), QStringList{QStringLiteral("piece.csd")});
    QCOMPARE(entries(m_private->path()), QStringList());
}

void tst_PageFiles::leftoversOfEndedRuns_data()
{
    // An entry an earlier run may have left, in the document's folder or (a name starting
    // with "private:") in the private folder; then a program writes the page of piece.csd
    // (of an untitled document for the private folder).
    QTest::addColumn<QString>("name");
    // "page" (as written now), "earlier text" (a page of another text), "user's", "page and a
    // byte", "empty", "link to a page", "fifo", "directory", "held" (a running program's page:
    // the name is the one it chose).
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("removed");
    // clang-format off
    QTest::addRow("hidden page")                    << ".piece.csd-AbCdEf.html" << "page"           << true;
    QTest::addRow("hidden page of an earlier text") << ".piece.csd-AbCdEf.html" << "earlier text"   << true;
    QTest::addRow("hidden page, digits in its name") << ".piece.csd-Ab12E9.html" << "page"          << true;
    QTest::addRow("hidden, a running program's")    << ""                       << "held"           << false;
    QTest::addRow("hidden, the user's text")        << ".piece.csd-AbCdEf.html" << "user's"         << false;
    QTest::addRow("hidden, a byte added")           << ".piece.csd-AbCdEf.html" << "page and a byte" << false;
    QTest::addRow("hidden, empty")                  << ".piece.csd-AbCdEf.html" << "empty"          << false;
    QTest::addRow("hidden, a link to a page")       << ".piece.csd-AbCdEf.html" << "link to a page" << false;
    QTest::addRow("hidden, a FIFO")                 << ".piece.csd-AbCdEf.html" << "fifo"           << false;
    QTest::addRow("hidden, a folder")               << ".piece.csd-AbCdEf.html" << "directory"      << false;
    QTest::addRow("another document's")             << ".other.csd-AbCdEf.html" << "page"           << false;
    QTest::addRow("five letters")                   << ".piece.csd-AbCdE.html"  << "page"           << false;
    QTest::addRow("seven letters")                  << ".piece.csd-AbCdEfG.html" << "page"          << false;
    QTest::addRow("not hidden")                     << "piece.csd-AbCdEf.html"  << "page"           << false;
    QTest::addRow("another ending")                 << ".piece.csd-AbCdEf.htm"  << "page"           << false;
    QTest::addRow("private page")                   << "private:html-example-AbCdEf.html" << "page" << true;
    QTest::addRow("private, a running program's")   << "private:"               << "held"           << false;
    QTest::addRow("private, the user's text")       << "private:html-example-AbCdEf.html" << "user's" << false;
    // clang-format on
}

void tst_PageFiles::leftoversOfEndedRuns()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(bool, removed);
    const bool inPrivate = name.startsWith(QLatin1String("private:"));
    const QString folder = inPrivate ? m_private->path() : m_folder->path();
    const QString document = inPrivate ? QString() : m_document;
    const QByteArray page = twinPage();
    // The dock's own name beside the document is the user's here: pages go hidden.
    QVERIFY(writeFile(m_document + QStringLiteral(".html"), usersPage));
    std::unique_ptr<PageFiles> running = newPageFiles();
    QString path = folder + QLatin1Char('/') + name.mid(inPrivate ? 8 : 0);
    QByteArray bytes;
    if (content == QLatin1String("held")) {
        path = running->write(document, page);
        QCOMPARE(QFileInfo(path).absolutePath(), folder);
        bytes = page;
    } else if (content == QLatin1String("link to a page")) {
        const QString target = m_folder->filePath(QStringLiteral("target.html"));
        QVERIFY(writeFile(target, page));
        QVERIFY(QFile::link(target, path));
        bytes = page;
    } else if (content == QLatin1String("fifo") || content == QLatin1String("directory")) {
        QVERIFY(makeEntry(content, path));
    } else {
        if (content == QLatin1String("page"))
            bytes = page;
        else if (content == QLatin1String("earlier text"))
            bytes = pageOf(QStringLiteral("<html><body>an earlier text</body></html>"));
        else if (content == QLatin1String("user's"))
            bytes = usersPage;
        else if (content == QLatin1String("page and a byte"))
            bytes = page + "\n";
        QVERIFY(writeFile(path, bytes));
    }
    QVERIFY(entryExists(path));

    std::unique_ptr<PageFiles> files = newPageFiles();
    const QString pageFile = files->write(document, page);
    QVERIFY(!pageFile.isEmpty());
    QVERIFY(pageFile != path);
    QCOMPARE(QFileInfo(pageFile).absolutePath(), folder);
    QCOMPARE(entryExists(path), !removed);
    if (!removed && !bytes.isEmpty())
        QCOMPARE(readFile(path), bytes);
    if (content == QLatin1String("fifo") || content == QLatin1String("directory"))
        QVERIFY(!QFileInfo(path).isFile());
    // Searched once: a leftover made later waits for the next run.
    if (removed) {
        QVERIFY(writeFile(path, bytes));
        files->remove(pageFile);
        QCOMPARE(files->write(document, page).isEmpty(), false);
        QVERIFY(entryExists(path));
    }
    files->removeAll();
    running->removeAll();
    QCOMPARE(readFile(m_document + QStringLiteral(".html")), usersPage);
}

void tst_PageFiles::leftoverOfAKilledProgram_data()
{
    QTest::addColumn<bool>("usersFileBeside"); // its page went hidden
    QTest::addRow("beside") << false;
    QTest::addRow("hidden") << true;
}

void tst_PageFiles::leftoverOfAKilledProgram()
{
    QFETCH(bool, usersFileBeside);
    const QString beside = m_document + QStringLiteral(".html");
    if (usersFileBeside)
        QVERIFY(writeFile(beside, usersPage));
    const QByteArray page = twinPage();
    // Another program writes the page of the document and holds it.
    QProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(holdVariable), m_document);
    holder.setProcessEnvironment(environment);
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(holder.waitForStarted(waitLimitMs));
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine() || holder.state() == QProcess::NotRunning,
                             waitLimitMs);
    const QString held = QString::fromLocal8Bit(holder.readLine()).trimmed();
    QVERIFY(!held.isEmpty());
    QCOMPARE(held == beside, !usersFileBeside);
    QCOMPARE(readFile(held), page);

    // While it runs, its page file is not taken, and stays.
    {
        std::unique_ptr<PageFiles> files = newPageFiles();
        const QString pageFile = files->write(m_document, page);
        QVERIFY(!pageFile.isEmpty());
        QVERIFY(pageFile != held);
        files->removeAll();
        QCOMPARE(readFile(held), page);
    }

    // Ended without a word (kill -9): the next program removes what it left.
    holder.kill();
    QVERIFY(holder.waitForFinished(waitLimitMs));
    QCOMPARE(readFile(held), page);
    std::unique_ptr<PageFiles> files = newPageFiles();
    const QString pageFile = files->write(m_document, page);
    QCOMPARE(pageFile == beside, !usersFileBeside);
    if (usersFileBeside)
        QVERIFY(!entryExists(held));
    files->removeAll();
    QStringList expected = {QStringLiteral("piece.csd")};
    if (usersFileBeside)
        expected.append(QStringLiteral("piece.csd.html"));
    QCOMPARE(entries(m_folder->path()), expected);
    if (usersFileBeside)
        QCOMPARE(readFile(beside), usersPage);
}

void tst_PageFiles::removesOnlyWhatItWrote_data()
{
    // What became of the page file before its removal.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("removed");
    QTest::addRow("nothing") << "nothing" << true;
    QTest::addRow("the user saved over it") << "saved over" << false;
    QTest::addRow("the user's file put in its place") << "replaced" << false;
    QTest::addRow("a link put in its place") << "link" << false;
    QTest::addRow("the user removed it") << "removed" << false;
}

void tst_PageFiles::removesOnlyWhatItWrote()
{
    QFETCH(QString, change);
    QFETCH(bool, removed);
    const QByteArray page = twinPage();
    std::unique_ptr<PageFiles> files = newPageFiles();
    const QString pageFile = files->write(m_document, page);
    QCOMPARE(pageFile, m_document + QStringLiteral(".html"));
    QByteArray kept;
    if (change == QLatin1String("saved over")) {
        QVERIFY(writeFile(pageFile, usersPage)); // the same file, written anew
        kept = usersPage;
    } else if (change == QLatin1String("replaced")) {
        QSaveFile file(pageFile); // a new file renamed over it
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(usersPage), usersPage.size());
        QVERIFY(file.commit());
        kept = usersPage;
    } else if (change == QLatin1String("link")) {
        const QString target = m_folder->filePath(QStringLiteral("target.html"));
        QVERIFY(writeFile(target, page));
        QVERIFY(QFile::remove(pageFile));
        QVERIFY(QFile::link(target, pageFile));
        kept = page;
    } else if (change == QLatin1String("removed")) {
        QVERIFY(QFile::remove(pageFile));
    }
    files->remove(pageFile);
    QVERIFY(!files->holds(pageFile));
    QCOMPARE(entryExists(pageFile), !removed && change != QLatin1String("removed"));
    if (!kept.isEmpty())
        QCOMPARE(readFile(pageFile), kept);
    // Written again: a file the user put there is theirs, and the page goes hidden.
    const QString again = files->write(m_document, page);
    QCOMPARE(again == pageFile, kept.isEmpty());
    files->removeAll();
    if (!kept.isEmpty())
        QCOMPARE(readFile(pageFile), kept);
}

// As a stand-in for a running program: writes the page of the document named in the
// environment, prints its path and holds it until it is ended (or its input closes).
static int holdPage(const QString &document)
{
    PageFiles files;
    const QString path = files.write(document, twinPage());
    std::printf("%s\n", QFile::encodeName(path).constData());
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return path.isEmpty() ? 1 : 0;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(holdVariable))
        return holdPage(qEnvironmentVariable(holdVariable));
    tst_PageFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagefiles.moc"
