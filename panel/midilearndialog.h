#pragma once

#include <QDialog>

class QLabel;
class VornWidget;

/// The program's one MIDI-learn dialog: shows the channel and controller of the incoming
/// messages and binds them to the current widget.
class MidiLearnDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MidiLearnDialog(QWidget *parent = nullptr);
    ~MidiLearnDialog() override;

public slots:
    /// Shows the widget's binding: "(None)" for null, "(No MIDI)" when it takes no MIDI.
    void setCurrentWidget(VornWidget *widget);
    /// Any thread (the MIDI input thread): takes channel (1..16) and controller (0..127)
    /// as the current choice; the labels change on the GUI thread.
    void setMidiController(int channel, int controller);

private:
    void showController(int channel, int controller);

    QLabel *m_channelLabel;
    QLabel *m_ccLabel;
    VornWidget *m_widget = nullptr;
    int m_cc = -1;
    int m_channel = -1;
};
