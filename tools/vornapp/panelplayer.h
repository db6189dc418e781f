#pragma once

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
    /// What a document's text holds of a panel: its first complete bsbPanel element and its
    /// last bsbPresets element, as the program reads them from a csd (empty when missing).
    struct PanelText
    {
        QString panel;
        QString presets;
    };

    /// The panel text of a csd's whole text. Any thread (no Qt object is made).
    static PanelText panelText(const QString &csdText);
    /// The panel text of the csd file at `path`: empty when it cannot be read. Any thread.
    static PanelText readPanelText(const QString &path);
    /// Whether `panel` (a bsbPanel element) holds a widget. Any thread.
    [[nodiscard]] static bool hasWidgets(const QString &panel);

    PanelPlayer();
    /// Stops a run that still plays (its last messages come out first), then lets the panel go.
    ~PanelPlayer() override;

    /// Replaces the panel's widgets and presets by those of `text`.
    void loadPanel(const PanelText &text);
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
