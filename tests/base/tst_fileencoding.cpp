#include "base/fileencoding.h"

#include <QTest>

class tst_FileEncoding : public QObject
{
    Q_OBJECT

private slots:
    void detectDecodeEncode_data();
    void detectDecodeEncode();
    void standInsSurviveTheEditor();
    void unencodableCharacters();
};

// The "kind" column stores this enum as a meta type, so the declaration must come before the first
// addColumn or QFETCH that uses it.
Q_DECLARE_METATYPE(FileEncoding::Kind)

void tst_FileEncoding::detectDecodeEncode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FileEncoding::Kind>("kind");
    QTest::addColumn<bool>("byteOrderMark");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("ascii") << QByteArray("i 1 0 1\n") << FileEncoding::Utf8 << false
                           << QStringLiteral("i 1 0 1\n");
    QTest::newRow("utf-8") << QByteArray("; caf\xC3\xA9\n") << FileEncoding::Utf8 << false
                           << QString::fromUtf8("; café\n");
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF; x\n") << FileEncoding::Utf8
                                     << true << QStringLiteral("; x\n");
    // E9 opens a three-byte sequence in UTF-8, but a space follows, so the bytes are no UTF-8.
    // None lies in 80 to 9F, which leaves Latin-1.
    QTest::newRow("latin-1") << QByteArray("; caf\xE9 \xFC\n") << FileEncoding::Latin1 << false
                             << QString::fromUtf8("; café ü\n");
    // 80, 93 and 94 are control codes in Latin-1 but € and quotes in Windows-1252. 81 has no
    // character there and becomes U+0081, so that it can be written back.
    QTest::newRow("windows-1252") << QByteArray("; \x80 \x93q\x94 \x81\n")
                                  << FileEncoding::Windows1252 << false
                                  << QString::fromUtf8("; € “q” \u0081\n");
    // The literals are split because a hex escape takes in every hex digit after it: "\xA9b" would
    // be read as one escape.
    QTest::newRow("separators") << QByteArray("a\xE2\x80\xA9" "b\xEF\xB7\x90" "c\xEF\xB7\x91"
                                              "\xF0\x9F\x8E\xB5\n")
                                << FileEncoding::Utf8 << false
                                << QString::fromUtf8("a\u2029b\uFDD0c\uFDD1\U0001F3B5\n");
    // Only the first EF BB BF is the mark; the second stays in the text as U+FEFF.
    QTest::newRow("U+FEFF inside") << QByteArray("\xEF\xBB\xBF" "a\xE2\x80\xA9\xEF\xBB\xBF" "b\n")
                                   << FileEncoding::Utf8 << true
                                   << QString::fromUtf8("a\u2029\uFEFFb\n");
    // The lone E9 rules out UTF-8, so the first three bytes are ordinary Latin-1 characters and
    // stay in the text, and no mark is reported.
    QTest::newRow("byte-order mark, Latin-1") << QByteArray("\xEF\xBB\xBF; caf\xE9 na\xEFve\n")
                                              << FileEncoding::Latin1 << false
                                              << QString::fromUtf8("\u00EF\u00BB\u00BF; café naïve\n");
    QTest::newRow("byte-order mark, Windows-1252") << QByteArray("\xEF\xBB\xBF\x80\n")
                                                   << FileEncoding::Windows1252 << false
                                                   << QString::fromUtf8("\u00EF\u00BB\u00BF€\n");
    QTest::newRow("plane-16 stand-ins") << QByteArray("\xF4\x8F\x80\xA9 \xF4\x8F\xB7\x90 \xF4\x8F\xB7\x91 "
                                                      "\xF4\x8F\xBF\xBD\xF4\x8F\xBF\xBD\xE2\x80\xA9\n")
                                        << FileEncoding::Utf8 << false
                                        << QString::fromUtf8("\U0010F029 \U0010FDD0 \U0010FDD1 "
                                                             "\U0010FFFD\U0010FFFD\u2029\n");
    QTest::newRow("plane-16, other") << QByteArray("\xF4\x8F\xBF\xBC\xF3\xB0\x80\x80\n")
                                     << FileEncoding::Utf8 << false
                                     << QString::fromUtf8("\U0010FFFC\U000F0000\n");
    // clang-format on
}

// Every file comes back byte for byte, and the text it holds is the one expected.
void tst_FileEncoding::detectDecodeEncode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FileEncoding::Kind, kind);
    QFETCH(bool, byteOrderMark);
    QFETCH(QString, text);
    const FileEncoding encoding = FileEncoding::detect(bytes);
    QCOMPARE(encoding.kind(), kind);
    QCOMPARE(encoding.hasByteOrderMark(), byteOrderMark);
    const QString decoded = encoding.decode(bytes);
    QCOMPARE(FileEncoding::restoreCharacters(decoded), text);
    bool complete = false;
    QCOMPARE(encoding.encode(decoded, &complete), bytes);
    QVERIFY(complete);
}

// The stand-ins pass through an editor's document unchanged, where the originals would
// become line ends.
void tst_FileEncoding::standInsSurviveTheEditor()
{
    const QString original = QString::fromUtf8("a\u2029b\uFDD0c\uFDD1d\n");
    const QString protectedText = FileEncoding::protectCharacters(original);
    QCOMPARE(protectedText.count(QLatin1Char('\n')), 1);
    for (const QChar c : protectedText)
        QVERIFY(c.unicode() != 0x2029 && c.unicode() != 0xFDD0 && c.unicode() != 0xFDD1);
    QCOMPARE(FileEncoding::restoreCharacters(protectedText), original);
    QCOMPARE(FileEncoding::protectCharacters(QStringLiteral("plain")), QStringLiteral("plain"));
    // A stand-in the text itself holds is no paragraph separator when it comes back.
    const QString ownStandIns = QString::fromUtf8("\U0010F029\U0010FFFD\u2029");
    QCOMPARE(FileEncoding::restoreCharacters(FileEncoding::protectCharacters(ownStandIns)),
             ownStandIns);
    // A line that starts with U+FEFF keeps it.
    QCOMPARE(FileEncoding().decode(QByteArray("\xEF\xBB\xBFx")),
             QChar(0xFEFF) + QStringLiteral("x"));
}

void tst_FileEncoding::unencodableCharacters()
{
    const FileEncoding latin1(FileEncoding::Latin1);
    QVERIFY(latin1.canEncode(QString::fromUtf8("é")));
    QVERIFY(!latin1.canEncode(QString::fromUtf8("€")));
    bool complete = true;
    // € is U+20AC, past Latin-1's last character U+00FF, so it becomes one question mark and
    // complete turns false; é still gets its byte E9.
    QCOMPARE(latin1.encode(QString::fromUtf8("€é"), &complete), QByteArray("?\xE9"));
    QVERIFY(!complete);
    QVERIFY(FileEncoding(FileEncoding::Windows1252).canEncode(QString::fromUtf8("€é")));
    QVERIFY(FileEncoding().canEncode(QString::fromUtf8("€\U0001F3B5")));
}

QTEST_APPLESS_MAIN(tst_FileEncoding)
#include "tst_fileencoding.moc"
