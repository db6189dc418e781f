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
};

void tst_TextRing::messagesComeBackWhole_data()
{
    QTest::addColumn<QByteArray>("message");
    // Pieces of 16 bytes carry 12 bytes of text.
    // clang-format off
    QTest::addRow("short")             << QByteArray("new alloc\n");
    QTest::addRow("one piece exactly") << QByteArray("123456789ab\n");
    QTest::addRow("over three pieces") << QByteArray("0123456789abcdefghijklmnopqrstuvwxyz\n");
    QTest::addRow("empty")             << QByteArray();
    QTest::addRow("UTF-8 cut by a piece") << QByteArray("0123456789\xc3\xa9\xc3\xa9\n");
    // clang-format on
}

void tst_TextRing::messagesComeBackWhole()
{
    QFETCH(QByteArray, message);
    TextRing<16, 8> ring;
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
    QVERIFY(ring.tryWrite("b", 1));
    QVERIFY(!ring.tryWrite("c", 1));
    ring.countDropped(); // a writer that could not write now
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
        const bool producerDone = finished.load();
        while (ring.tryRead(read)) {
            const int dot = read.indexOf('.');
            const int number = (dot < 0 ? read : read.left(dot)).toInt();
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

QTEST_MAIN(tst_TextRing)
#include "tst_textring.moc"
