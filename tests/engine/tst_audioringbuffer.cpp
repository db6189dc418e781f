/*
 * Checks how a ring of double samples moves its read and write positions as blocks come in, and
 * how its content is copied out. The tests set and read the ring's fields directly, so a case can
 * start from any pair of positions without a history of writes. For writing and copying, a data
 * function supplies rows with the start values and the expected outcome, and the function of the
 * same name makes the call on a fresh ring of 8 samples. Equal positions stand for a reader that
 * has caught up.
 */
#include "engine/audioringbuffer.h"

#include <QTest>

#include <vector>

class tst_AudioRingBuffer : public QObject
{
    Q_OBJECT
private slots:
    void construction();
    void allocateKeepsReadPos();
    void writeScaled_data();
    void writeScaled();
    void copyOut_data();
    void copyOut();
    void copyOutLeavesTheStorageAlone();
};

void tst_AudioRingBuffer::construction()
{
    AudioRingBuffer ring;
    // A ring is usable as constructed, with its storage already at full size and no call to
    // allocate().
    QCOMPARE(ring.size, 16384);
    QCOMPARE(ring.buffer.size(), std::size_t(16384));
    QCOMPARE(ring.writePos, 0L);
    QCOMPARE(ring.readPos, 0L);
}

void tst_AudioRingBuffer::allocateKeepsReadPos()
{
    AudioRingBuffer ring;
    ring.readPos = 7;
    ring.writePos = 9;
    // Allocating zeroes the samples and sets writePos back to 0 but leaves readPos alone; clear()
    // is what resets that. The 7 chosen above is still a valid index in a ring of 8.
    ring.allocate(8);
    QCOMPARE(ring.size, 8);
    QCOMPARE(ring.buffer, std::vector<double>(8, 0.0));
    QCOMPARE(ring.writePos, 0L);
    QCOMPARE(ring.readPos, 7L);
    ring.clear();
    QCOMPARE(ring.readPos, 0L);
}

// The rows follow one rule: if the reader is ahead of the writer by no more than count samples,
// going round the end, it moves to the old writePos. Otherwise it stays.
void tst_AudioRingBuffer::writeScaled_data()
{
    QTest::addColumn<long>("readPos");
    QTest::addColumn<long>("writePos");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("factor");
    QTest::addColumn<long>("expectedRead");
    QTest::addColumn<long>("expectedWrite");
    QTest::addColumn<QVector<double>>("expectedBuffer");
    // Size 8; samples written are 1, 2, 3 ... times factor.
    // clang-format off
    QTest::addRow("plain write")          << 0L << 0L << 3 << 1.0 << 0L << 3L
        << QVector<double>{1, 2, 3, 0, 0, 0, 0, 0};
    QTest::addRow("scaled")               << 0L << 0L << 2 << 0.5 << 0L << 2L
        << QVector<double>{0.5, 1, 0, 0, 0, 0, 0, 0};
    // The write ends at 6 + 2 = 8, which wraps to 0, exactly where the reader stands. The reader
    // therefore moves to 6.
    QTest::addRow("fills to the end")     << 0L << 6L << 2 << 1.0 << 6L << 0L
        << QVector<double>{0, 0, 0, 0, 0, 0, 1, 2};
    // The reader is 4 - 1 = 3 samples ahead and 3 are written. If it stayed at 4, both positions
    // would be equal and the full write would look like nothing to read.
    QTest::addRow("count equals free space moves readPos to old writePos")
                                          << 4L << 1L << 3 << 1.0 << 1L << 4L
        << QVector<double>{0, 1, 2, 3, 0, 0, 0, 0};
    QTest::addRow("passing the reader drags it along")
                                          << 2L << 0L << 5 << 1.0 << 0L << 5L
        << QVector<double>{1, 2, 3, 4, 5, 0, 0, 0};
    // From 6 round to 4 there are 6 free places, so 4 samples fit and the reader stays. The new
    // writePos is (6 + 4) % 8 = 2.
    QTest::addRow("wraps around, reader keeps its unread samples")
                                          << 4L << 6L << 4 << 1.0 << 4L << 2L
        << QVector<double>{3, 4, 0, 0, 0, 0, 1, 2};
    QTest::addRow("wraps around a caught-up reader, which then reads the write")
                                          << 6L << 6L << 4 << 1.0 << 6L << 2L
        << QVector<double>{3, 4, 0, 0, 0, 0, 1, 2};
    // Only 3 places lie between 6 and 1, so the fourth sample overwrites index 1 and the reader
    // moves to 6, the start of this write.
    QTest::addRow("wraps over the reader, which keeps only the write")
                                          << 1L << 6L << 4 << 0.25 << 6L << 2L
        << QVector<double>{0.75, 1, 0, 0, 0, 0, 0.25, 0.5};
    // clang-format on
}

void tst_AudioRingBuffer::writeScaled()
{
    QFETCH(long, readPos);
    QFETCH(long, writePos);
    QFETCH(int, count);
    QFETCH(double, factor);
    QFETCH(long, expectedRead);
    QFETCH(long, expectedWrite);
    QFETCH(QVector<double>, expectedBuffer);
    AudioRingBuffer ring;
    // This has to come before the positions are set, because allocate() puts writePos back to 0.
    ring.allocate(8);
    ring.readPos = readPos;
    ring.writePos = writePos;
    std::vector<double> samples;
    for (int i = 1; i <= count; ++i)
        samples.push_back(i);
    ring.writeScaled(samples.data(), count, factor);
    QCOMPARE(ring.readPos, expectedRead);
    QCOMPARE(ring.writePos, expectedWrite);
    // The whole storage is compared, so a sample written outside the intended places shows up
    // where a 0 is expected.
    QCOMPARE(QVector<double>(ring.buffer.begin(), ring.buffer.end()), expectedBuffer);
}

void tst_AudioRingBuffer::copyOut_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("expected");
    // clang-format off
    QTest::addRow("room to spare")  << 12 << 8;
    QTest::addRow("exactly fits")   << 8  << 8;
    // Copying is all or nothing: one place short of the ring's 8 gives 0, not a partial copy.
    QTest::addRow("too small")      << 7  << 0;
    QTest::addRow("no room at all") << 0  << 0;
    // clang-format on
}

void tst_AudioRingBuffer::copyOut()
{
    QFETCH(int, capacity);
    QFETCH(int, expected);
    AudioRingBuffer ring;
    ring.allocate(8);
    const double samples[] = {1, 2, 3};
    ring.writeScaled(samples, 3, 0.5);
    // Fill values that a copy would overwrite show whether anything was touched. The 12 elements
    // match the largest capacity in the rows.
    std::vector<double> copy(12, -1.0);
    long position = -7;
    QCOMPARE(ring.copyOut(copy.data(), capacity, &position), expected);
    if (expected > 0) {
        // The position handed back is writePos, here 3 after three samples. The copy is in storage
        // order from index 0, so places not yet written, such as index 7, come out as 0.
        QCOMPARE(position, 3L);
        QCOMPARE(copy[0], 0.5);
        QCOMPARE(copy[2], 1.5);
        QCOMPARE(copy[7], 0.0);
    } else {
        QCOMPARE(position, -7L); // untouched
        QCOMPARE(copy[0], -1.0);
    }
}

// The performance thread's next write finds the storage where it was: no copy, no allocation.
void tst_AudioRingBuffer::copyOutLeavesTheStorageAlone()
{
    AudioRingBuffer ring;
    ring.allocate(16);
    // The address is kept to compare after the copy and the write; it would differ if either had
    // replaced the vector's storage.
    const double *storage = ring.buffer.data();
    std::vector<double> copy(16);
    long position = 0;
    QCOMPARE(ring.copyOut(copy.data(), 16, &position), 16);
    const double samples[] = {1, 2};
    ring.writeScaled(samples, 2, 1.0);
    QCOMPARE(ring.buffer.data(), storage);
}

// Nothing here needs widgets or a display, so a core application is enough.
QTEST_GUILESS_MAIN(tst_AudioRingBuffer)
#include "tst_audioringbuffer.moc"
