/*
 * Checks a fixed-size queue between one writer and one reader: how it acts when full and empty,
 * its wrap-round, the in-place slot calls, and use from two threads. The first three tests run on
 * one thread, so they can check exact results after each step. The last runs a real producer and
 * consumer, which share the ring and a start counter while both are running.
 */
#include "base/spscring.h"

#include <QTest>

#include <atomic>
#include <cstdint>
#include <thread>

class tst_SpscRing : public QObject
{
    Q_OBJECT

private slots:
    void fullAndEmpty();
    void wrapsAround();
    void slotsInPlace();
    void producerAndConsumerThreads();
};

void tst_SpscRing::fullAndEmpty()
{
    SpscRing<int, 4> ring;
    int item = -1;
    QVERIFY(!ring.tryPop(item));
    // A refused pop leaves the caller's variable alone, so -1 is still there.
    QCOMPARE(item, -1);
    for (int i = 0; i < 4; ++i)
        QVERIFY(ring.tryPush(i));
    QVERIFY(!ring.tryPush(99)); // full: refused, nothing overwritten
    QCOMPARE(ring.writeSpace(), std::size_t(0));
    QCOMPARE(ring.readAvailable(), std::size_t(4));
    for (int i = 0; i < 4; ++i) {
        QVERIFY(ring.tryPop(item));
        QCOMPARE(item, i);
    }
    QVERIFY(!ring.tryPop(item));
    QCOMPARE(ring.writeSpace(), std::size_t(4));
}

void tst_SpscRing::wrapsAround()
{
    // Many times round a small ring, with the fill level going up and down.
    SpscRing<int, 8> ring;
    int next = 0;
    int expected = 0;
    for (int round = 0; round < 100; ++round) {
        const int pushes = round % 9;
        for (int i = 0; i < pushes; ++i) {
            // A refused push leaves next alone, so the same number is offered again and the
            // sequence has no gaps. Round 7, for one, starts with 3 items left and asks for 7
            // pushes: five fit in the ring of 8 and two are refused.
            if (ring.tryPush(next))
                ++next;
        }
        const int pops = (round * 5) % 9;
        int item = 0;
        for (int i = 0; i < pops && ring.tryPop(item); ++i)
            QCOMPARE(item, expected++);
    }
    int item = 0;
    while (ring.tryPop(item))
        QCOMPARE(item, expected++);
    QCOMPARE(expected, next);
    QVERIFY(next > 100);
}

void tst_SpscRing::slotsInPlace()
{
    SpscRing<std::uint64_t, 4> ring;
    // A slot filled through freeSlot() does not count until publish(), so writeSpace() stays 4 and
    // all four slots are filled, with 10 to 13.
    for (std::size_t i = 0; i < ring.writeSpace(); ++i)
        ring.freeSlot(i) = 10 + i;
    ring.publish(3);
    QCOMPARE(ring.readAvailable(), std::size_t(3));
    QCOMPARE(ring.item(2), std::uint64_t(12));
    QCOMPARE(*ring.slotToRead(), std::uint64_t(10));
    ring.release(2);
    QCOMPARE(*ring.slotToRead(), std::uint64_t(12));
    ring.reset();
    QVERIFY(!ring.slotToRead());
    QVERIFY(ring.slotToWrite());
}

void tst_SpscRing::producerAndConsumerThreads()
{
    // One producer and one consumer, started together: every item arrives once, in order,
    // while the ring is full and empty again and again.
    constexpr std::uint64_t count = 200000;
    SpscRing<std::uint64_t, 64> ring;
    std::atomic<int> ready{0};
    // Plain variables are enough: the consumer alone changes these two, and the test reads them
    // after join().
    std::uint64_t mismatches = 0;
    std::uint64_t received = 0;
    std::thread producer([&] {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (std::uint64_t i = 0; i < count;) {
            if (ring.tryPush(i * 3 + 1))
                ++i;
            else
                std::this_thread::yield(); // full: the consumer needs the core on a busy machine
        }
    });
    std::thread consumer([&] {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        std::uint64_t item = 0;
        while (received < count) {
            if (!ring.tryPop(item)) {
                std::this_thread::yield(); // empty: the producer needs the core
                continue;
            }
            if (item != received * 3 + 1)
                ++mismatches;
            ++received;
        }
    });
    producer.join();
    consumer.join();
    QCOMPARE(received, count);
    QCOMPARE(mismatches, std::uint64_t(0));
    QCOMPARE(ring.readAvailable(), std::size_t(0));
}

QTEST_GUILESS_MAIN(tst_SpscRing)
#include "tst_spscring.moc"
