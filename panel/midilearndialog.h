#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class MidiLearnDialog;
}
class VornWidget;

/// The program's one MIDI-learn dialog: shows the channel and controller of the incoming
/// control changes and binds the last one learned to the current widget. The learned pair
/// persists across showings. GUI thread, except setMidiController.
class MidiLearnDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MidiLearnDialog(QWidget *parent = nullptr);
    ~MidiLearnDialog() override;

    /// The widget Set writes to, or null.
    VornWidget *currentWidget() const;
    /// The learned channel and controller; -1 until a message has come.
    int learnedChannel() const { return m_channel; }
    int learnedController() const { return m_cc; }

public slots:
    /// Makes widget (or none) current and shows its binding: "(None)" for null or an
    /// unbound widget, "(No MIDI)" for a widget that takes no MIDI. The learned pair stays.
    void setCurrentWidget(VornWidget *widget);
    /// Any thread (the MIDI input thread): hands channel (1..16) and controller (0..127) to
    /// the GUI thread, where they become the learned pair and are shown.
    void setMidiController(int channel, int controller);

private slots:
    /// Set: writes the learned pair into the current widget's binding (a warning when
    /// nothing was learned yet). The dialog stays open.
    void on_setButton_clicked();
    /// Cancel: closes without writing.
    void on_cancelButton_clicked();
    /// Set and close: Set, then closes (after the warning too).
    void on_closeButton_clicked();

private:
    void showController(int channel, int controller);
    void applyLearned();

    std::unique_ptr<Ui::MidiLearnDialog> m_ui;
    QPointer<VornWidget> m_widget; // observed: the panel may delete it
    int m_cc = -1;
    int m_channel = -1;
};
