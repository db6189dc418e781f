#pragma once

#include "panel/csdpanel.h"

#include <QObject>
#include <QString>

#include <memory>

class ConsoleWidget;
class CsoundEngine;
class WidgetLayout;

/// The panel side of a standalone application's player: plays a csd through its widget panel
/// as a document plays in the program's window. The panel (the program's WidgetLayout) shows
/// in a window of its own, starting from the widget values stored in the document, and the
/// program's engine exchanges its channels with Csound every control cycle; its buttons send
/// their score events and stop or pause the run. Csound's messages come out of message().
/// GUI thread only.
class PanelPlayer : public QObject
{
    Q_OBJECT
public:
    /// The panel of the csd file at `path`, read as the program reads a document (its
    /// encoding detected) and taken out of its text as a document takes it: nothing when the
    /// file cannot be read. Any thread (no Qt object is made).
    static CsdPanel::WidgetText readPanelText(const QString &path);

    PanelPlayer();
    /// Stops a run that still plays (its last messages come out first), then lets the panel go.
    ~PanelPlayer() override;

    /// Replaces the panel's widgets and presets by those of `text`, as a document loads them.
    void loadPanel(const CsdPanel::WidgetText &text);
    /// Compiles `csd` with the options written in it alone (no audio module, device, limiter
    /// or MIDI port of the program's settings) from the csd's folder, starts its performance
    /// and shows the panel. 0 once it plays; the engine's failure (-3) when it does not
    /// compile or start (its messages say why, and the panel stays hidden).
    [[nodiscard]] int play(const QString &csd);
    /// The panel played through (owned by the player).
    WidgetLayout *panel() const { return m_panel.get(); }

signals:
    /// The performance has ended: its score ended, a button or the destructor stopped it.
    void finished();
    /// One of Csound's messages, as Csound wrote it (line ends included).
    void message(const QString &text);

private:
    // Declared in the order they are made; the destructor takes the engine first, as a
    // document does: a running performance writes into the panel until it is stopped.
    std::unique_ptr<WidgetLayout> m_panel;
    std::unique_ptr<ConsoleWidget> m_console; // hidden: it hands every message to message()
    std::unique_ptr<CsoundEngine> m_engine;
};
