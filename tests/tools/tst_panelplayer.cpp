#include "tools/vornapp/panelplayer.h"

#include "base/userprompt.h"
#include "panel/widgetlayout.h"
#include "tests/app/wavcheck.h"
#include "tests/testing.h"
#include "tools/vornapp/playerprogram.h"
#include "widgets/vornbutton.h"
#include "widgets/vornslider.h"
#include "widgets/vornwidget.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <signal.h>
#include <unistd.h>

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

/// An audio device that cannot open on any machine: ALSA's card 99.
const QString unopenableAudio = QStringLiteral("-d -odac:hw:99,0 -+rtaudio=alsa");

} // namespace

class tst_PanelPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readPanelText_data();
    void readPanelText();
    void playsWithTheStoredValues_data();
    void playsWithTheStoredValues();
    void exchangesWhilePlaying();
    void doesNotCompile();
    void cannotStartShowsWhy_data();
    void cannotStartShowsWhy();
    void cannotStartWithoutADisplay_data();
    void cannotStartWithoutADisplay();
    void quitSignalClosesTheRenderFile_data();
    void quitSignalClosesTheRenderFile();

private:
    /// A copy of the fixture vornapp/{name} in the test's folder, `from` replaced by `to`,
    /// written in UTF-8 or, `latin1`, in Latin-1.
    QString copy(const QString &name, const QString &from = QString(),
                 const QString &to = QString(), bool latin1 = false);
    /// A copy of the fixture vornapp/widgetamp.csd with these options and this score, and,
    /// without `panel`, no panel Csound's messages show.
    QString widgetAmp(bool panel, const QString &options, const QString &score = "i 1 0 1");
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

QString tst_PanelPlayer::copy(const QString &name, const QString &from, const QString &to,
                              bool latin1)
{
    QString text = fixtureText(QStringLiteral("vornapp/") + name);
    if (!from.isEmpty())
        text.replace(from, to);
    const QString path = m_dir->filePath(name);
    return writeFile(path, latin1 ? text.toLatin1() : text.toUtf8()) ? path : QString();
}

QString tst_PanelPlayer::widgetAmp(bool panel, const QString &options, const QString &score)
{
    QString text = fixtureText(QStringLiteral("vornapp/widgetamp.csd"))
                       .replace(QStringLiteral("-d -o widgetamp-out.wav -W"), options)
                       .replace(QStringLiteral("i 1 0 1"), score);
    if (!panel)
        text.replace(QStringLiteral("<bsbPanel>"), QStringLiteral("<bsbPanelNot>"));
    const QString path = m_dir->filePath(QStringLiteral("widgetamp.csd"));
    return writeFile(path, text.toUtf8()) ? path : QString();
}

void tst_PanelPlayer::readPanelText_data()
{
    QTest::addColumn<QByteArray>("csd");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("presets");
    QTest::addColumn<QString>("legacyPanel");
    const QByteArray synthesizer = "<CsoundSynthesizer>\n</CsoundSynthesizer>\n";
    const QString label = QStringLiteral("<bsbPanel><label>Gr\u00f6\u00dfe</label></bsbPanel>");
    // clang-format off
    QTest::addRow("none")             << synthesizer << QString() << QString() << QString();
    QTest::addRow("panel and presets")
        << synthesizer + "<bsbPanel>\n<x>1</x>\n</bsbPanel>\n<bsbPresets>\n</bsbPresets>\n"
        << "<bsbPanel>\n<x>1</x>\n</bsbPanel>" << "<bsbPresets>\n</bsbPresets>" << QString();
    QTest::addRow("the first panel")
        << synthesizer + "<bsbPanel><x>1</x></bsbPanel><bsbPanel><x>2</x></bsbPanel>"
        << "<bsbPanel><x>1</x></bsbPanel>" << QString() << QString();
    QTest::addRow("a panel without its end")
        << synthesizer + "<bsbPanel><x>1</x>\n<bsbPresets></bsbPresets>"
        << QString() << QString() << QString();
    QTest::addRow("the last presets")
        << synthesizer + "<bsbPanel></bsbPanel><bsbPresets>a</bsbPresets><bsbPresets>b</bsbPresets>"
        << "<bsbPanel></bsbPanel>" << "<bsbPresets>b</bsbPresets>" << QString();
    // As the program reads a document: the encoding detected, the line ends made one.
    QTest::addRow("UTF-8")            << synthesizer + label.toUtf8()   << label << QString() << QString();
    QTest::addRow("Latin-1")          << synthesizer + label.toLatin1() << label << QString() << QString();
    QTest::addRow("CR LF line ends")
        << synthesizer + "<bsbPanel>\r\n<x>1</x>\r\n</bsbPanel>\r\n"
        << "<bsbPanel>\n<x>1</x>\n</bsbPanel>" << QString() << QString();
    QTest::addRow("an old-format panel alone")
        << synthesizer + "<MacGUI>\nioView background {0, 0, 0}\n</MacGUI>\n"
        << QString() << QString() << "<MacGUI>\nioView background {0, 0, 0}\n</MacGUI>";
    // clang-format on
}

void tst_PanelPlayer::readPanelText()
{
    QFETCH(QByteArray, csd);
    QFETCH(QString, panel);
    QFETCH(QString, presets);
    QFETCH(QString, legacyPanel);
    const QString path = m_dir->filePath(QStringLiteral("panel.csd"));
    QVERIFY(writeFile(path, csd));
    const CsdPanel::WidgetText text = PanelPlayer::readPanelText(path);
    QCOMPARE(text.panels.value(0), panel);
    QCOMPARE(text.presets, presets);
    QCOMPARE(text.legacyPanel, legacyPanel);
    QVERIFY(PanelPlayer::readPanelText(m_dir->filePath(QStringLiteral("missing.csd")))
                .panels.isEmpty());
}

void tst_PanelPlayer::playsWithTheStoredValues_data()
{
    QTest::addColumn<QString>("document"); // a fixture of vornapp/
    QTest::addColumn<bool>("latin1");      // written in Latin-1
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label"); // a label widget's text, or none
    const QString label = QStringLiteral("Gr\u00f6\u00dfe: \u00d6l, K\u00e4se");
    // clang-format off
    QTest::addRow("a panel")           << "widgetamp.csd" << false << QSize(210, 40) << "Widgets" << "";
    QTest::addRow("labels in UTF-8")   << "labels.csd"    << false << QSize(210, 80)
                                       << "Lautst\u00e4rke" << label;
    QTest::addRow("labels in Latin-1") << "labels.csd"    << true  << QSize(210, 80)
                                       << "Lautst\u00e4rke" << label;
    // The default panel of a document, with the widgets of its old one-line block.
    QTest::addRow("an old-format panel") << "macgui.csd"  << false << QSize(320, 240) << "Widgets"
                                         << label;
    // clang-format on
}

void tst_PanelPlayer::playsWithTheStoredValues()
{
    // The instrument reads the slider "amp", stored at 0.5, and writes a second of sine.
    QFETCH(QString, document);
    QFETCH(bool, latin1);
    QFETCH(QSize, size);
    QFETCH(QString, title);
    QFETCH(QString, label);
    const QString csd = copy(document, QString(), QString(), latin1);
    QStringList saidWhenFinished; // a program that ends with the run has heard all of it
    const QMetaObject::Connection heard =
        connect(m_player.get(), &PanelPlayer::finished, this,
                [this, &saidWhenFinished] { saidWhenFinished << m_messages.join(QString()); });
    const auto forget = qScopeGuard([heard] { disconnect(heard); }); // a failure leaves early
    m_player->loadPanel(PanelPlayer::readPanelText(csd));
    QCOMPARE(m_player->play(csd), 0);
    WidgetLayout *panel = m_player->panel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->widgetCount(), label.isEmpty() ? 1 : 2);
    QCOMPARE(panel->size(), size);
    QCOMPARE(panel->windowTitle(), title);
    QStringList labels;
    for (VornWidget *widget : panel->getWidgets()) {
        if (widget->getWidgetType() == QLatin1String("BSBLabel"))
            labels << widget->property("TNLT_label").toString();
    }
    QCOMPARE(labels, label.isEmpty() ? QStringList() : QStringList{label});
    QTRY_COMPARE_WITH_TIMEOUT(saidWhenFinished.size(), 1, waitLimitMs);
    const QString text = saidWhenFinished.first();
    QVERIFY2(text.contains(QStringLiteral("amp from the slider: 0.500000")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("amp from the slider: 0.000000")));
    QVERIFY2(text.contains(QStringLiteral("end of score")), qPrintable(text));
    m_player.reset(); // the output file is whole once the instance is gone
    const QString output = QFileInfo(document).completeBaseName() + QStringLiteral("-out.wav");
    const double peak = wavPeak(readFile(m_dir->filePath(output)));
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

void tst_PanelPlayer::cannotStartShowsWhy_data()
{
    QTest::addColumn<bool>("panel");
    QTest::addRow("with a panel") << true;
    QTest::addRow("without a panel") << false;
}

void tst_PanelPlayer::cannotStartShowsWhy()
{
    // The player started from a file manager, its document asking for an audio device that
    // cannot open: it says why in a message box, then ends with 1.
    QFETCH(bool, panel);
    const QString csd = widgetAmp(panel, unopenableAudio);
    m_player.reset();
    // A desktop session: the player shows its box (here, on the test's offscreen platform).
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    qputenv("DISPLAY", ":0");
    const auto restore = qScopeGuard([&] {
        qputenv("QT_QPA_PLATFORM", platform);
        display.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);
    });
    UserPrompt::setHandler({}); // the real boxes
    QString shown;
    std::function<void()> answer = [&] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->isVisible() && box->windowTitle() == QLatin1String("VornApp")) {
                shown = box->text();
                box->accept();
                return;
            }
        }
        QTimer::singleShot(20, this, answer);
    };
    QTimer::singleShot(0, this, answer);
    QByteArray program = "VornApp";
    QByteArray file = QFile::encodeName(csd);
    char *arguments[] = {program.data(), file.data(), nullptr};
    int count = 2;
    const int status = PlayerProgram::run(count, arguments);
    initTestCase(); // the recording handler again
    QCOMPARE(status, 1);
    QVERIFY2(shown.startsWith(QStringLiteral("The performance cannot start. Csound says:")),
             qPrintable(shown));
    // Csound's reason, without the terminal's colours and without its report of the end.
    QVERIFY2(shown.contains(QStringLiteral("Cannot open device 'hw:99,0'")), qPrintable(shown));
    QVERIFY2(!shown.contains(QChar(0x1b)), qPrintable(shown));
    QVERIFY2(!shown.contains(QStringLiteral("end of score")), qPrintable(shown));
}

void tst_PanelPlayer::cannotStartWithoutADisplay_data()
{
    cannotStartShowsWhy_data();
}

void tst_PanelPlayer::cannotStartWithoutADisplay()
{
    // Without a display the reason goes to standard error only: the player ends by itself.
    QFETCH(bool, panel);
    const QString csd = widgetAmp(panel, unopenableAudio);
    QProcess player;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    player.setProcessEnvironment(environment);
    player.setWorkingDirectory(m_dir->path());
    player.start(QStringLiteral(TONELITH_VORNAPP_LIB "/VornApp_d"), {csd});
    QVERIFY(player.waitForFinished(waitLimitMs));
    const QByteArray errors = player.readAllStandardError();
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 1);
    QVERIFY2(errors.contains("hw:99"), errors.constData());
    QVERIFY2(
        errors.contains("VornApp: the performance of " + QFile::encodeName(csd) + " cannot start."),
        errors.constData());
}

void tst_PanelPlayer::quitSignalClosesTheRenderFile_data()
{
    QTest::addColumn<bool>("panel");
    QTest::addColumn<int>("number");
    // clang-format off
    QTest::addRow("with a panel, Ctrl+C")    << true  << int(SIGINT);
    QTest::addRow("with a panel, SIGTERM")   << true  << int(SIGTERM);
    QTest::addRow("without a panel, Ctrl+C") << false << int(SIGINT);
    QTest::addRow("without a panel, SIGHUP") << false << int(SIGHUP);
    // clang-format on
}

void tst_PanelPlayer::quitSignalClosesTheRenderFile()
{
    // A long render, paced in real time by the null audio device's input: still rendering
    // when the signal comes, however fast the machine. The player ends as the program does.
    QFETCH(bool, panel);
    QFETCH(int, number);
    const QString output = m_dir->filePath(QStringLiteral("render.wav"));
    const QString csd = widgetAmp(panel, QStringLiteral("-d -iadc -+rtaudio=null -o render.wav -W"),
                                  QStringLiteral("i 1 0 600"));
    QProcess player;
    player.setWorkingDirectory(m_dir->path());
    player.start(QStringLiteral(TONELITH_VORNAPP_LIB "/VornApp_d"), {csd});
    QVERIFY(player.waitForStarted(waitLimitMs));
    // A few buffers are written: the render is under way.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo(output).size() > 32768 || player.state() == QProcess::NotRunning, waitLimitMs);
    QCOMPARE(player.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(player.processId()), number);
    QVERIFY(player.waitForFinished(waitLimitMs));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 128 + number);
    const QString defect = wavDefect(readFile(output));
    QVERIFY2(defect.isEmpty(), qPrintable(defect));
}

QTEST_MAIN(tst_PanelPlayer)
#include "tst_panelplayer.moc"
