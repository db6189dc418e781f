#include "tools/vornapp/panelplayer.h"

#include "base/userprompt.h"
#include "panel/widgetlayout.h"
#include "tests/testing.h"
#include "widgets/vornbutton.h"
#include "widgets/vornslider.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace {

/// The largest sample of a 16-bit WAV file's data, in full scale (-1 when it has no data).
double wavPeak(const QByteArray &bytes)
{
    const qsizetype data = bytes.indexOf("data");
    if (data < 0 || data + 8 > bytes.size())
        return -1;
    int peak = 0;
    for (qsizetype at = data + 8; at + 2 <= bytes.size(); at += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + at))));
    return peak / 32768.0;
}

} // namespace

class tst_PanelPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void panelText_data();
    void panelText();
    void hasWidgets_data();
    void hasWidgets();
    void playsWithTheStoredValues();
    void exchangesWhilePlaying();
    void doesNotCompile();

private:
    /// A copy of the fixture vornapp/{name} in the test's folder, `from` replaced by `to`.
    QString copy(const QString &name, const QString &from = QString(),
                 const QString &to = QString());
    /// Whether one of Csound's messages so far holds `text`.
    bool said(const QString &text) const { return m_messages.join(QString()).contains(text); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PanelPlayer> m_player;
    QStringList m_messages;
    QList<PromptRequest> m_prompts;
};

void tst_PanelPlayer::initTestCase()
{
    UserPrompt::setHandler([this](const PromptRequest &request) -> QVariant {
        m_prompts << request;
        return int(QMessageBox::Ok);
    });
}

void tst_PanelPlayer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_messages.clear();
    m_prompts.clear();
    m_player = std::make_unique<PanelPlayer>();
    connect(m_player.get(), &PanelPlayer::message, this,
            [this](const QString &text) { m_messages << text; });
}

void tst_PanelPlayer::cleanup()
{
    m_player.reset();
    m_dir.reset();
    QVERIFY2(m_prompts.isEmpty(), qPrintable(m_prompts.value(0).text));
}

QString tst_PanelPlayer::copy(const QString &name, const QString &from, const QString &to)
{
    QString text = fixtureText(QStringLiteral("vornapp/") + name);
    if (!from.isEmpty())
        text.replace(from, to);
    const QString path = m_dir->filePath(name);
    return writeFile(path, text.toUtf8()) ? path : QString();
}

void tst_PanelPlayer::panelText_data()
{
    QTest::addColumn<QString>("csd");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("presets");
    const QString synthesizer = QStringLiteral("<CsoundSynthesizer>\n</CsoundSynthesizer>\n");
    // clang-format off
    QTest::addRow("none")             << synthesizer << QString() << QString();
    QTest::addRow("panel and presets")
        << synthesizer + "<bsbPanel>\n<x>1</x>\n</bsbPanel>\n<bsbPresets>\n</bsbPresets>\n"
        << "<bsbPanel>\n<x>1</x>\n</bsbPanel>" << "<bsbPresets>\n</bsbPresets>";
    QTest::addRow("the first panel")
        << synthesizer + "<bsbPanel><x>1</x></bsbPanel><bsbPanel><x>2</x></bsbPanel>"
        << "<bsbPanel><x>1</x></bsbPanel>" << QString();
    QTest::addRow("a panel without its end")
        << synthesizer + "<bsbPanel><x>1</x>\n<bsbPresets></bsbPresets>"
        << QString() << QString();
    QTest::addRow("the last presets")
        << synthesizer + "<bsbPanel></bsbPanel><bsbPresets>a</bsbPresets><bsbPresets>b</bsbPresets>"
        << "<bsbPanel></bsbPanel>" << "<bsbPresets>b</bsbPresets>";
    // clang-format on
}

void tst_PanelPlayer::panelText()
{
    QFETCH(QString, csd);
    QFETCH(QString, panel);
    QFETCH(QString, presets);
    const PanelPlayer::PanelText text = PanelPlayer::panelText(csd);
    QCOMPARE(text.panel, panel);
    QCOMPARE(text.presets, presets);
}

void tst_PanelPlayer::hasWidgets_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<bool>("widgets");
    const QString slider = QStringLiteral("<bsbObject type=\"BSBHSlider\" version=\"2\">"
                                          "<objectName>amp</objectName></bsbObject>");
    // clang-format off
    QTest::addRow("no panel")         << QString()                                  << false;
    QTest::addRow("an empty panel")   << "<bsbPanel><x>0</x></bsbPanel>"            << false;
    QTest::addRow("a slider")         << "<bsbPanel><x>0</x>" + slider + "</bsbPanel>" << true;
    QTest::addRow("not well-formed")  << "<bsbPanel>" + slider + "<x></bsbPanel>"   << false;
    // clang-format on
}

void tst_PanelPlayer::hasWidgets()
{
    QFETCH(QString, panel);
    QFETCH(bool, widgets);
    QCOMPARE(PanelPlayer::hasWidgets(panel), widgets);
}

void tst_PanelPlayer::playsWithTheStoredValues()
{
    // The instrument reads the slider "amp", stored at 0.5, and writes a second of sine.
    const QString csd = copy(QStringLiteral("widgetamp.csd"));
    QStringList saidWhenFinished; // a program that ends with the run has heard all of it
    connect(m_player.get(), &PanelPlayer::finished, this,
            [this, &saidWhenFinished] { saidWhenFinished << m_messages.join(QString()); });
    m_player->loadPanel(PanelPlayer::readPanelText(csd));
    QCOMPARE(m_player->play(csd), 0);
    QVERIFY(m_player->panel()->isVisible());
    QCOMPARE(m_player->panel()->widgetCount(), 1);
    QCOMPARE(m_player->panel()->size(), QSize(210, 40));
    QTRY_COMPARE_WITH_TIMEOUT(saidWhenFinished.size(), 1, waitLimitMs);
    const QString text = saidWhenFinished.first();
    QVERIFY2(text.contains(QStringLiteral("amp from the slider: 0.500000")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("amp from the slider: 0.000000")));
    QVERIFY2(text.contains(QStringLiteral("end of score")), qPrintable(text));
    m_player.reset(); // the output file is whole once the instance is gone
    const double peak = wavPeak(readFile(m_dir->filePath(QStringLiteral("widgetamp-out.wav"))));
    QVERIFY2(peak > 0.49 && peak < 0.51, qPrintable(QString::number(peak)));
}

void tst_PanelPlayer::exchangesWhilePlaying()
{
    const QString csd = copy(QStringLiteral("exchange.csd"));
    QSignalSpy finished(m_player.get(), &PanelPlayer::finished);
    m_player->loadPanel(PanelPlayer::readPanelText(csd));
    QCOMPARE(m_player->play(csd), 0);
    WidgetLayout *panel = m_player->panel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->windowTitle(), QStringLiteral("Exchange"));
    // The slider's stored 0.25 reaches Csound, which doubles it into the display.
    QTRY_COMPARE_WITH_TIMEOUT(panel->getValueForChannel(QStringLiteral("twice")), 0.5, waitLimitMs);
    // The slider taken to its end with its own key.
    auto *slider = panel->findChild<VornSlider *>()->findChild<QSlider *>();
    QVERIFY(slider);
    QTest::keyClick(slider, Qt::Key_End);
    QTRY_COMPARE_WITH_TIMEOUT(panel->getValueForChannel(QStringLiteral("twice")), 2.0, waitLimitMs);
    QVERIFY(!said(QStringLiteral("note from the button")));
    // The buttons: a score event, then the stop.
    QPushButton *note = nullptr;
    QPushButton *stop = nullptr;
    for (VornButton *button : panel->findChildren<VornButton *>()) {
        const QString channel = button->getChannelName();
        (channel == QLatin1String("note") ? note : stop) = button->findChild<QPushButton *>();
    }
    QVERIFY(note && stop);
    note->click();
    QTRY_VERIFY_WITH_TIMEOUT(said(QStringLiteral("note from the button")), waitLimitMs);
    QCOMPARE(finished.count(), 0);
    stop->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, waitLimitMs);
}

void tst_PanelPlayer::doesNotCompile()
{
    const QString csd =
        copy(QStringLiteral("widgetamp.csd"), QStringLiteral("endin"), QStringLiteral("endin("));
    m_player->loadPanel(PanelPlayer::readPanelText(csd));
    QVERIFY(m_player->play(csd) != 0);
    QVERIFY(!m_player->panel()->isVisible());
    QVERIFY2(said(QStringLiteral("error")), qPrintable(m_messages.join(QString())));
}

QTEST_MAIN(tst_PanelPlayer)
#include "tst_panelplayer.moc"
