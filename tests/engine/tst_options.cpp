#include "engine/configlists.h"
#include "engine/options.h"
#include "engine/settingrows.h"

#include "tests/settingrowtesting.h"

#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

class tst_Options : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rowDefaults();
    void rowsRoundTrip();
    void numbersOutsideRefused_data();
    void numbersOutsideRefused();
    void csdTemplate();
    void inheritsRunOptions();
    void debugPortIsOff();
    void languageIndexesTheTables();

private:
    std::unique_ptr<ConfigLists> m_lists;
};

void tst_Options::initTestCase()
{
    m_lists = std::make_unique<ConfigLists>();
}

// Each row's default is what the constructor gives, of the field's own type, inside the
// row's range.
void tst_Options::rowDefaults()
{
    const Options o(m_lists.get());
    QSet<QString> keys;
    for (const SettingRow &row : SettingRows::all()) {
        const QString key = QLatin1String(row.key);
        QVERIFY2(!keys.contains(key), qPrintable(key));
        keys.insert(key);
        QCOMPARE(row.value(o).typeId(), row.defaultValue.typeId());
        QVERIFY2(row.value(o) == row.defaultValue, qPrintable(key));
        if (row.isNumber()) {
            QVERIFY2(row.minimum < row.maximum, qPrintable(key));
            QVERIFY2(row.parse(row.defaultValue) == row.defaultValue, qPrintable(key));
        }
    }
}

// Every field the store keeps, set to a value other than its default, written to a store and
// read back into a fresh record, comes back equal.
void tst_Options::rowsRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.ini"));
    Options written(m_lists.get());
    QMap<QString, QVariant> expected;
    {
        QSettings store(path, QSettings::IniFormat);
        for (const SettingRow &row : SettingRows::all()) {
            if (row.store != SettingRow::Store::ReadWrite)
                continue;
            const QVariant value = offDefault(row);
            QVERIFY2(value.isValid() && value != row.defaultValue, row.key);
            row.setValue(written, value);
            expected.insert(QLatin1String(row.key), row.value(written));
            store.setValue(row.path(), row.stored(written));
        }
    }
    QVERIFY(expected.size() > 100);
    const QSettings store(path, QSettings::IniFormat);
    Options read(m_lists.get());
    for (const SettingRow &row : SettingRows::all()) {
        if (row.store != SettingRow::Store::ReadWrite)
            continue;
        QVERIFY2(row.read(read, store.value(row.path())), row.key);
        QVERIFY2(row.value(read) == expected.value(QLatin1String(row.key)),
                 qPrintable(row.path() + QStringLiteral(": ") + row.value(read).toString()));
    }
}

// A stored number of any kind that is not finite, not whole where the field is, or outside the
// row's range is refused before any conversion to the field's type.
void tst_Options::numbersOutsideRefused_data()
{
    QTest::addColumn<QVariant>("stored");
    const double infinity = std::numeric_limits<double>::infinity();
    // clang-format off
    QTest::addRow("NaN")            << QVariant(std::numeric_limits<double>::quiet_NaN());
    QTest::addRow("infinity")       << QVariant(infinity);
    QTest::addRow("minus infinity") << QVariant(-infinity);
    QTest::addRow("1e300")          << QVariant(1e300);
    QTest::addRow("-1e14 float")    << QVariant(-1e14f);
    QTest::addRow("huge integer")   << QVariant(qint64(99999999999));
    QTest::addRow("huge unsigned")  << QVariant(std::numeric_limits<quint64>::max());
    QTest::addRow("text nan")       << QVariant(QStringLiteral("nan"));
    QTest::addRow("text inf")       << QVariant(QStringLiteral("-inf"));
    QTest::addRow("text 1e309")     << QVariant(QStringLiteral("1e309"));
    QTest::addRow("a boolean")      << QVariant(true);
    // clang-format on
}

void tst_Options::numbersOutsideRefused()
{
    QFETCH(QVariant, stored);
    for (const SettingRow &row : SettingRows::all()) {
        if (row.isNumber() && row.text == SettingRow::Text::Plain)
            QVERIFY2(!row.parse(stored).isValid(), row.key);
    }
}

void tst_Options::csdTemplate()
{
    const Options o(m_lists.get());
    QCOMPARE(o.csdTemplate.size(), 172);
    QVERIFY(o.csdTemplate.startsWith(QLatin1String("<CsoundSynthesizer>\n<CsOptions>\n-odac\n")));
    QVERIFY(o.csdTemplate.endsWith(QLatin1String("</CsScore>\n</CsoundSynthesizer>")));
    QVERIFY(!o.csdTemplate.contains(QLatin1Char('\r')));
    QVERIFY(
        o.csdTemplate.contains(QLatin1String("sr = 44100\nksmps = 64\nnchnls = 2\n0dbfs = 1\n")));
}

void tst_Options::inheritsRunOptions()
{
    // An Options record is the run options of a play: a copy of its run part gives the same
    // command line, and what no row names keeps the run options' own default.
    const Options o(m_lists.get());
    const CsoundOptions plain(m_lists.get());
    const CsoundOptions &run = o; // sliced view, as the engine copies it
    QCOMPARE(run.configLists, m_lists.get());
    QCOMPARE(run.rt, plain.rt);
    QCOMPARE(run.syntaxCheckOnly, plain.syntaxCheckOnly);
    QCOMPARE(run.jackNameSize, plain.jackNameSize);
    QCOMPARE(run.rtInputDevice, QStringLiteral("adc"));
    QCOMPARE(run.bufferSize, 1024);
    const CsoundOptions copy = o; // what the engine keeps for one run
    QCOMPARE(copy.generateCmdLineFlags(), o.generateCmdLineFlags());
}

void tst_Options::debugPortIsOff()
{
    const Options o(m_lists.get());
    QCOMPARE(o.debugPort, quint16(0));
    static_assert(std::is_same_v<decltype(Options::debugPort), quint16>,
                  "debugPort is a 16-bit port number");
}

void tst_Options::languageIndexesTheTables()
{
    const Options o(m_lists.get());
    QCOMPARE(m_lists->languages.at(o.language), QStringLiteral("English"));
    QCOMPARE(m_lists->languageCodes.at(o.language), QStringLiteral("en"));
    QCOMPARE(m_lists->fileTypeNames.at(o.fileFileType), QStringLiteral("wav"));
    QCOMPARE(m_lists->fileFormatFlags.at(o.fileSampleFormat), QStringLiteral("short"));
}

QTEST_GUILESS_MAIN(tst_Options)
#include "tst_options.moc"
