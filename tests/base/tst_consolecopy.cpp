// The copy of a console's text for a standard stream: a terminal takes the text as it comes
// (it shows the lines as the console does), a file the console's lines, once each has ended.

#include "base/consolecopy.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A stream to write to and the bytes it has received, read from its other end.
class Stream
{
public:
    explicit Stream(bool terminal)
    {
        if (terminal) {
            // A pseudo-terminal: what the copy writes to its side is read from the master.
            m_reader = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (m_reader < 0 || ::grantpt(m_reader) != 0 || ::unlockpt(m_reader) != 0)
                return;
            const int side = ::open(::ptsname(m_reader), O_RDWR | O_NOCTTY);
            if (side >= 0)
                m_file = ::fdopen(side, "w");
        } else {
            m_file = std::tmpfile();
        }
    }
    ~Stream()
    {
        if (m_file)
            std::fclose(m_file);
        if (m_reader >= 0)
            ::close(m_reader);
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    std::FILE *file() const { return m_file; }
    QByteArray received()
    {
        QByteArray bytes;
        char buffer[4096];
        if (m_reader < 0) {
            std::rewind(m_file);
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
                bytes.append(buffer, static_cast<qsizetype>(n));
            return bytes;
        }
        ::fcntl(m_reader, F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = ::read(m_reader, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        return bytes;
    }

private:
    std::FILE *m_file = nullptr;
    int m_reader = -1; // the master of a pseudo-terminal
};

} // namespace

class tst_ConsoleCopy : public QObject
{
    Q_OBJECT

private slots:
    void copies_data();
    void copies();
};

void tst_ConsoleCopy::copies_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("received");
    const QStringList progress{"progress 1\r", "progress 2\r", "AFTER CR\n", "unended"};
    const QString digits = QStringLiteral("0123456789").repeated(1000);
    // clang-format off
    // A terminal turns its own line feeds into CR LF.
    QTest::addRow("a terminal, as it comes")
        << true << progress << QByteArray("progress 1\rprogress 2\rAFTER CR\r\nunended");
    QTest::addRow("a file, the lines")
        << false << progress << QByteArray("AFTER CR 2\n");
    QTest::addRow("a file, 10,000 bytes whole")
        << false << QStringList{"L", digits, "\n"} << "L" + digits.toUtf8() + '\n';
    // clang-format on
}

void tst_ConsoleCopy::copies()
{
    QFETCH(bool, terminal);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, received);
    Stream stream(terminal);
    QVERIFY(stream.file());
    ConsoleCopy copy(stream.file());
    for (const QString &message : std::as_const(messages))
        QVERIFY(copy.write(message));
    QCOMPARE(stream.received(), received);
}

QTEST_APPLESS_MAIN(tst_ConsoleCopy)
#include "tst_consolecopy.moc"
