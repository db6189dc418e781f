// ReaderFlag under a race: a reader thread enters, loads a published object, reads it and
// leaves, over and over, while a writer thread replaces the object, waits until the flag is
// idle and then overwrites and frees the old one. Both with the process-wide barrier and with
// the fallback in which every reader pays a full fence. Run under ThreadSanitizer too.

#include "base/readerflag.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Published
{
    int round = 0;
    int check = 0; // -round while alive, 1 once the writer has let it go
};

// Both threads leave it together, so that the rounds overlap from the first one on.
class StartGate
{
public:
    explicit StartGate(int parties)
        : m_waiting(parties)
    {}
    void arriveAndWait()
    {
        m_waiting.fetch_sub(1);
        while (m_waiting.load() > 0)
            std::this_thread::yield();
    }

private:
    std::atomic<int> m_waiting;
};

} // namespace

class tst_ReaderFlag : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void writerNeverFreesUnderAReader_data();
    void writerNeverFreesUnderAReader();
    void waitTimesOutWhileAReaderStays();
};

void tst_ReaderFlag::cleanup()
{
    ReaderFlag::useProcessBarrier(true);
}

void tst_ReaderFlag::writerNeverFreesUnderAReader_data()
{
    QTest::addColumn<bool>("processBarrier");
    QTest::newRow("process barrier") << true;
    QTest::newRow("fallback fence") << false;
}

void tst_ReaderFlag::writerNeverFreesUnderAReader()
{
    QFETCH(bool, processBarrier);
    if (ReaderFlag::useProcessBarrier(processBarrier) != processBarrier)
        QSKIP("this system offers no process-wide barrier");
    QCOMPARE(ReaderFlag::usesProcessBarrier(), processBarrier);

    // 20,000 rounds, or as many as 15 s allow: each round waits for the other thread, and a
    // busy machine may give it the processor only now and then.
    constexpr int Rounds = 20000;
    constexpr int limitMs = 15000;
    ReaderFlag flag;
    std::atomic<Published *> current{new Published{0, 0}};
    std::atomic<bool> writerDone{false};
    StartGate gate(2);
    // Relaxed: the count paces the writer but gives the threads no order of its own.
    std::atomic<int> reads{0};
    int badReads = 0;
    int failedWaits = 0;
    int roundsRun = 0;

    std::thread reader([&] {
        gate.arriveAndWait();
        while (!writerDone.load(std::memory_order_relaxed)) {
            flag.enter();
            const Published *object = current.load(std::memory_order_acquire);
            // Plain reads: a free under them is a data race for ThreadSanitizer and a wrong
            // check otherwise.
            if (object->check != -object->round)
                ++badReads;
            flag.leave();
            reads.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield(); // lets a writer on the same core have its round
        }
    });
    std::thread writer([&] {
        gate.arriveAndWait();
        QElapsedTimer clock;
        clock.start();
        int seen = 0;
        for (int round = 1; round <= Rounds && clock.elapsed() < limitMs; ++round) {
            roundsRun = round;
            // Every round races a reader that is running: it has read since the last one.
            while (reads.load(std::memory_order_relaxed) == seen)
                std::this_thread::yield();
            seen = reads.load(std::memory_order_relaxed);
            Published *old = current.exchange(new Published{round, -round});
            if (!flag.waitUntilIdle(std::chrono::seconds(10))) {
                ++failedWaits; // never freed: the reader may still hold it
                continue;
            }
            old->check = 1; // what a reused allocation would do
            delete old;
        }
        writerDone.store(true);
    });
    writer.join();
    reader.join();
    delete current.load();

    qInfo() << roundsRun << "rounds of" << Rounds;
    QVERIFY(roundsRun > 0);
    QCOMPARE(failedWaits, 0);
    QCOMPARE(badReads, 0);
    QVERIFY2(reads.load() >= roundsRun, QByteArray::number(reads.load()).constData());
}

void tst_ReaderFlag::waitTimesOutWhileAReaderStays()
{
    ReaderFlag flag;
    QVERIFY(flag.isIdle());
    flag.enter();
    QVERIFY(!flag.isIdle());
    QVERIFY(!flag.waitUntilIdle(std::chrono::milliseconds(20)));
    flag.leave();
    QVERIFY(flag.isIdle());
    QVERIFY(flag.waitUntilIdle(std::chrono::milliseconds(20)));
}

QTEST_GUILESS_MAIN(tst_ReaderFlag)
#include "tst_readerflag.moc"
