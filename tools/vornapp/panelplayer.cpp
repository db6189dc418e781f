#include "panelplayer.h"

#include "tools/vornapp/vornapplogging.h"

#include "base/documenttext.h"
#include "engine/consolewidget.h"
#include "engine/csoundengine.h"
#include "engine/csoundoptions.h"
#include "panel/widgetlayout.h"
#include "widgets/vornbutton.h"

#include <QFile>
#include <QRect>

CsdPanel::WidgetText PanelPlayer::readPanelText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return CsdPanel::WidgetText();
    QString text = readDocumentFile(&file);
    return CsdPanel::takeWidgetText(text);
}

PanelPlayer::PanelPlayer()
    : m_panel(std::make_unique<WidgetLayout>())
    , m_console(std::make_unique<ConsoleWidget>())
    , m_engine(std::make_unique<CsoundEngine>(nullptr))
{
    // No editing menu on the panel: a player has no document to save new widgets into.
    m_panel->setEditEnabled(false);
    m_engine->setWidgetLayout(m_panel.get());
    m_engine->enableWidgets(true);
    m_engine->registerConsole(m_console.get());
    connect(m_console.get(), &Console::logMessage, this, &PanelPlayer::message);
    connect(m_engine.get(), &CsoundEngine::stopSignal, this, &PanelPlayer::finished);
    connect(m_panel.get(), &WidgetLayout::queueEventSignal, m_engine.get(),
            [engine = m_engine.get()](const QString &line) { engine->queueEvent(line); });
    // The buttons that stop or pause the run in the program's window do so here; the run
    // already plays and renders nothing, so play and render buttons have nothing to do.
    connect(m_panel.get(), &WidgetLayout::registerButton, this, [this](VornButton *button) {
        connect(button, &VornButton::stop, m_engine.get(), &CsoundEngine::stop);
        connect(button, &VornButton::pause, m_engine.get(), &CsoundEngine::pause);
    });
}

PanelPlayer::~PanelPlayer()
{
    m_engine->stop(); // joins the performance thread; the console still takes its messages
    m_engine.reset();
    m_panel->hide();
}

void PanelPlayer::loadPanel(const CsdPanel::WidgetText &text)
{
    CsdPanel::load(m_panel.get(), text);
}

int PanelPlayer::play(const QString &csd)
{
    CsoundOptions options(nullptr);
    options.fileName = csd;
    options.runFileName1 = csd;
    // The csd's own options decide, as the player plays a csd without a panel: no audio
    // module or device flag, no limiter, and Csound's own MIDI as the csd sets it.
    options.rtAudioModule = QStringLiteral("none");
    options.useLimiter = false;
    options.useCsoundMidi = true;
    options.rtMidiModule = QStringLiteral("none");
    const int result = m_engine->play(&options);
    if (result != 0) {
        qCDebug(lcVornApp) << "the csd does not play:" << csd << result;
        return result;
    }
    // The window takes the place and size the document stores for its panel; a panel stored
    // without a size (an older document) takes the room its widgets need.
    const QRect stored = m_panel->getOuterGeometry();
    if (stored.width() >= 1 && stored.height() >= 1)
        m_panel->adjustWidgetSize();
    else
        m_panel->resize(m_panel->getUsedSize());
    m_panel->show();
    qCDebug(lcVornApp) << "playing" << csd << "through its panel of" << m_panel->widgetCount()
                       << "widgets";
    return 0;
}
