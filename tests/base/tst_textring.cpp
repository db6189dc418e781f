/*
 * Checks a ring that carries byte messages of varying length in fixed-size pieces, and the
 * function that cuts UTF-8 text to a byte limit without splitting a character. A message goes in
 * with tryWrite() and comes out complete with tryRead(), or is refused as a whole and added to a
 * count that takeDropped() hands over. One test writes and reads from two threads at once.
 */
#include "base/textring.h"

#include <QTest>

#include <atomic>
#include <string>
#include <thread>

class tst_TextRing : public QObject
{
    Q_OBJECT

private slots:
    void messagesComeBackWhole_data();
    void messagesComeBackWhole();
    void fullRingDropsWholeMessages();
    void producerAndConsumerThreads();
    void cutOnACharacter_data();
    void cutOnACharacter();
};

void tst_TextRing::messagesComeBackWhole_data()
{
    QTest::addColumn<QByteArray>("message");
    // Pieces of 16 bytes carry 12 bytes of text.
    // clang-format off
    QTest::addRow("short")             << QByteArray("new alloc\n");
    QTest::addRow("one piece exactly") << QByteArray("123456789ab\n");
    QTest::addRow("over three pieces") << QByteArray("0123456789abcdefghijklmnopqrstuvwxyz\n");
    // An empty message is still a message: tryRead() has to return true for it, unlike for an
    // empty ring.
    QTest::addRow("empty")             << QByteArray();
    QTest::addRow("UTF-8 cut by a piece") << QByteArray("0123456789\xc3\xa9\xc3\xa9\n");
    // clang-format on
}

void tst_TextRing::messagesComeBackWhole()
{
    QFETCH(QByteArray, message);
    TextRing<16, 8> ring;
    // Filled beforehand, so the check below shows that a read from an empty ring clears the array.
    QByteArray read("left over");
    QVERIFY(!ring.tryRead(read));
    QVERIFY(read.isEmpty());
    // Twice round the ring, a second message behind each.
    for (int i = 0; i < 6; ++i) {
        QVERIFY(ring.tryWrite(message.constData(), message.size()));
        QVERIFY(ring.tryWrite("x", 1));
        QVERIFY(ring.tryRead(read));
        QCOMPARE(read, message);
        QVERIFY(ring.tryRead(read));
        QCOMPARE(read, QByteArray("x"));
        QVERIFY(!ring.tryRead(read));
    }
    QCOMPARE(ring.takeDropped(), 0);
}

void tst_TextRing::fullRingDropsWholeMessages()
{
    TextRing<16, 4> ring;             // 48 bytes of text
    const QByteArray long30(30, 'a'); // three pieces
    QVERIFY(ring.tryWrite(long30.constData(), long30.size()));
    QVERIFY(!ring.tryWrite(long30.constData(), long30.size())); // one piece left: not a part
    // Fits because the refused message took no piece: 30 bytes use three of the four pieces, and
    // the last one is still free.
    QVERIFY(ring.tryWrite("b", 1));
    QVERIFY(!ring.tryWrite("c", 1));
    ring.countDropped(); // a writer that could not write now
    // Two refused writes and the one counted by hand make 3. Taking the count also sets it back to
    // zero, as the next line shows.
    QCOMPARE(ring.takeDropped(), 3);
    QCOMPARE(ring.takeDropped(), 0);
    QByteArray read;
    QVERIFY(ring.tryRead(read));
    QCOMPARE(read, long30);
    QVERIFY(ring.tryRead(read));
    QCOMPARE(read, QByteArray("b"));
    QVERIFY(!ring.tryRead(read));
}

void tst_TextRing::producerAndConsumerThreads()
{
    // Messages of one to five pieces, written and read at once: each arrives whole and in
    // order, or is counted dropped.
    TextRing<16, 16> ring;
    constexpr int messages = 20000;
    std::atomic<bool> go{false};
    std::atomic<bool> finished{false};
    std::thread producer([&] {
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < messages; ++i) {
            // The number tells the reader the length to expect: 125 is followed by 125 % 60 = 5
            // dots, 8 bytes in all. Multiples of 60 have no dot.
            const std::string text = std::to_string(i) + std::string(i % 60, '.');
            (void)ring.tryWrite(text.data(), text.size());
        }
        finished = true;
    });
    go = true;
    int received = 0;
    int last = -1;
    QByteArray read;
    for (;;) {
        // Read before the ring is drained: once the flag is seen set, the last message is already
        // written, and the loop below finds all that is left. If it were read afterwards, messages
        // written in between could be missed.
        const bool producerDone = finished.load();
        while (ring.tryRead(read)) {
            const int dot = read.indexOf('.');
            const int number = (dot < 0 ? read : read.left(dot)).toInt();
            // Gaps are allowed, since dropped messages leave them, but a repeated or late number
            // is not.
            QVERIFY(number > last);
            QCOMPARE(read.size(), QByteArray::number(number).size() + number % 60);
            last = number;
            ++received;
        }
        if (producerDone)
            break;
        std::this_thread::yield();
    }
    producer.join();
    QVERIFY(received > 0);
    QCOMPARE(received + ring.takeDropped(), messages);
}

void tst_TextRing::cutOnACharacter_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArray>("kept");
    const QByteArray e("\xc3\xa9");            // é, two bytes
    const QByteArray euro("\xe2\x82\xac");     // €, three bytes
    const QByteArray clef("\xf0\x9d\x84\x9e"); // 𝄞, four bytes
    // clang-format off
    QTest::addRow("ASCII")                 << QByteArray("<Zabc") << 4 << QByteArray("<Zab");
    QTest::addRow("2-byte, whole")         << "<Z" + e + e  << 4 << "<Z" + e;
    QTest::addRow("2-byte, 1 of 2")        << "<Z" + e + e  << 5 << "<Z" + e;
    QTest::addRow("3-byte, whole")         << "<" + euro + euro << 4 << "<" + euro;
    QTest::addRow("3-byte, 1 of 3")        << "<" + euro + euro << 5 << "<" + euro;
    QTest::addRow("3-byte, 2 of 3")        << "<" + euro + euro << 6 << "<" + euro;
    QTest::addRow("4-byte, whole")         << "<" + clef + clef << 5 << "<" + clef;
    QTest::addRow("4-byte, 1 of 4")        << "<" + clef + clef << 6 << "<" + clef;
    // The limit of 8 takes in the <, one whole clef (4 bytes) and 3 bytes of the next, so the cut
    // goes back to 5.
    QTest::addRow("4-byte, 3 of 4")        << "<" + clef + clef << 8 << "<" + clef;
    QTest::addRow("4-byte, all of it")     << "<" + clef + clef << 9 << "<" + clef + clef;
    QTest::addRow("only a part")           << clef             << 2 << QByteArray();
    QTest::addRow("stray continuations")   << QByteArray("a\x80\x80\x80\x80\x80") << 5
                                           << QByteArray("a\x80\x80\x80\x80");
    QTest::addRow("empty")                 << QByteArray() << 0 << QByteArray();
    // Bytes no UTF-8 character starts with, and leads whose next byte rules one out (an
    // overlong form, a surrogate, past U+10FFFF), are kept as the bytes they are.
    QTest::addRow("0xC0, no lead")         << QByteArray("ab\xc0") << 3 << QByteArray("ab\xc0");
    QTest::addRow("0xC1, no lead")         << QByteArray("ab\xc1") << 3 << QByteArray("ab\xc1");
    QTest::addRow("0xF5, no lead")         << QByteArray("ab\xf5") << 3 << QByteArray("ab\xf5");
    QTest::addRow("0xF7 and a continuation") << QByteArray("ab\xf7\x80") << 4
                                           << QByteArray("ab\xf7\x80");
    QTest::addRow("0xFF, no lead")         << QByteArray("ab\xff") << 3 << QByteArray("ab\xff");
    // After E0 the next byte has to be A0 to BF, after ED 80 to 9F, and after F4 80 to 8F. This
    // row and the next two each break one of these, so no character is in progress at the cut.
    QTest::addRow("E0 80, overlong")       << QByteArray("ab\xe0\x80") << 4
                                           << QByteArray("ab\xe0\x80");
    QTest::addRow("ED A0, a surrogate")    << QByteArray("ab\xed\xa0") << 4
                                           << QByteArray("ab\xed\xa0");
    QTest::addRow("F4 90 80, past U+10FFFF") << QByteArray("ab\xf4\x90\x80") << 5
                                           << QByteArray("ab\xf4\x90\x80");
    QTest::addRow("C3, 1 of 2")            << QByteArray("ab\xc3") << 3 << QByteArray("ab");
    QTest::addRow("E2 82, 2 of 3")         << QByteArray("ab\xe2\x82") << 4 << QByteArray("ab");
    QTest::addRow("F0 9F 98, 3 of 4")      << QByteArray("ab\xf0\x9f\x98") << 5 << QByteArray("ab");
    // clang-format on
}

void tst_TextRing::cutOnACharacter()
{
    // A message cut to a byte limit (limit bytes of text) keeps only whole characters.
    QFETCH(QByteArray, text);
    QFETCH(int, limit);
    QFETCH(QByteArray, kept);
    // The function gets no length other than the limit, so a row's limit must not exceed the size
    // of its text.
    QCOMPARE(text.left(wholeUtf8Length(text.constData(), limit)), kept);
}

QTEST_MAIN(tst_TextRing)
#include "tst_textring.moc"
