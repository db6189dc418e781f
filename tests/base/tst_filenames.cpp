#include "base/filenames.h"

#include "tests/testing.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

class tst_FileNames : public QObject
{
    Q_OBJECT
private slots:
    void bytesKept_data();
    void bytesKept();
    void utf8AsQtDecodesIt_data();
    void utf8AsQtDecodesIt();
    void pairsAreCharacters();
    void nameReachesItsFile();
};

void tst_FileNames::bytesKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    const auto byte = [](char16_t c) { return QString(QChar(char16_t(0xdc00 + c))); };
    // clang-format off
    QTest::addRow("Latin-1 name")           << QByteArray("/d/\xff\xfename.csd")
                                            << "/d/" + byte(0xff) + byte(0xfe) + "name.csd";
    QTest::addRow("stray continuation")     << QByteArray("a\x80z") << "a" + byte(0x80) + "z";
    QTest::addRow("cut short at the end")   << QByteArray("x\xe2\x82") << "x" + byte(0xe2) + byte(0x82);
    QTest::addRow("cut short before ASCII") << QByteArray("\xe2\x82/b") << byte(0xe2) + byte(0x82) + "/b";
    QTest::addRow("overlong slash")         << QByteArray("\xc0\xaf") << byte(0xc0) + byte(0xaf);
    QTest::addRow("encoded surrogate")      << QByteArray("\xed\xa0\x80") << byte(0xed) + byte(0xa0) + byte(0x80);
    QTest::addRow("beyond U+10FFFF")        << QByteArray("\xf4\x90\x80\x80")
                                            << byte(0xf4) + byte(0x90) + byte(0x80) + byte(0x80);
    QTest::addRow("no lead of any length")  << QByteArray("\xf5\xf8\xfe") << byte(0xf5) + byte(0xf8) + byte(0xfe);
    QTest::addRow("beside UTF-8")           << QByteArray("\xc3\xa9\xe9\xf0\x9f\x8e\xb5")
                                            << QString::fromUtf8("é") + byte(0xe9) + QString::fromUtf8("🎵");
    // clang-format on
}

// Every byte of a name that is no UTF-8 comes back as it was, and reads as the character it
// stands for.
void tst_FileNames::bytesKept()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QCOMPARE(decodeFileName(bytes), name);
    QCOMPARE(encodeFileName(name), bytes);
    QVERIFY(!isUtf8FileName(name));
}

void tst_FileNames::utf8AsQtDecodesIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // clang-format off
    QTest::addRow("ASCII")     << QByteArray("/home/u/a b.csd");
    QTest::addRow("accents")   << QByteArray("/home/u/caf\xc3\xa9.csd");
    QTest::addRow("CJK")       << QByteArray("/\xe9\x9f\xb3/\xe6\xa5\xbd.csd");
    QTest::addRow("astral")    << QByteArray("/\xf0\x9f\x8e\xb5.orc");
    QTest::addRow("empty")     << QByteArray();
    // clang-format on
}

// A name that is UTF-8 is what Qt makes of it, both ways: nothing changes for it.
void tst_FileNames::utf8AsQtDecodesIt()
{
    QFETCH(QByteArray, bytes);
    const QString name = QFile::decodeName(bytes);
    QCOMPARE(decodeFileName(bytes), name);
    QCOMPARE(encodeFileName(name), bytes);
    QCOMPARE(encodeFileName(name), QFile::encodeName(name));
    QVERIFY(isUtf8FileName(name));
}

// A character beyond U+FFFF whose low half lies where the bytes stand is a character, never a
// byte.
void tst_FileNames::pairsAreCharacters()
{
    const QString name = QString::fromUcs4(U"/\U000100ff.csd"); // U+D800 U+DCFF
    QCOMPARE(fileNameByteAt(name, 2), -1);
    QCOMPARE(fileNameByteAt(name.mid(2), 0), 0xff); // alone, it stands for a byte
    QCOMPARE(encodeFileName(name), QFile::encodeName(name));
    QCOMPARE(decodeFileName(encodeFileName(name)), name);
    QVERIFY(isUtf8FileName(name));
}

// The name made of a file's bytes opens that file, where Qt's own decoding reaches none.
void tst_FileNames::nameReachesItsFile()
{
    QTemporaryDir dir;
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/\xff\xfename.csd";
    const int made = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(made >= 0);
    QCOMPARE(::write(made, "text", 4), ssize_t(4));
    ::close(made);
    QVERIFY(!QFile::exists(QFile::decodeName(bytes)));
    const int opened = ::open(encodeFileName(decodeFileName(bytes)).constData(), O_RDONLY);
    QVERIFY(opened >= 0);
    ::close(opened);
    QCOMPARE(::unlink(encodeFileName(decodeFileName(bytes)).constData()), 0);
}

QTEST_GUILESS_MAIN(tst_FileNames)
#include "tst_filenames.moc"
