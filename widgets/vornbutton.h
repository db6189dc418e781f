#pragma once

#include "widgets/vornwidget.h"

#include <QIcon>

#include <atomic>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QTextEdit;

/// Push button ("BSBButton"). By kind it sends its pressed value on its channel ("value",
/// "pictvalue"), sends a score line ("event", "pictevent") or nothing ("pict"); on the reserved
/// channels "_Play", "_Render", "_Pause" and "_Stop" it asks the main window to run, render,
/// pause or stop the current document, and on "_Browse…"/"_MBrowse…" it asks for files and
/// sends their paths as text. It may latch, and follows a MIDI controller.
class VornButton : public VornWidget
{
    Q_OBJECT
public:
    explicit VornButton(QWidget *parent = nullptr);
    ~VornButton() override;

    /// Any thread: a negative value sets the pressed value to its magnitude; 0 switches the
    /// button off, anything else on. The check state follows on the GUI thread.
    void setValue(double value) override;
    /// Any thread: the chosen paths of a "_Browse"/"_MBrowse" channel; ignored otherwise.
    void setValue(QString value) override;
    /// GUI thread: a controller value 0..127 (a gate, or a toggle for a momentary button).
    void setMidiValue(int value) override;
    bool acceptsMidi() override;
    QString getWidgetLine() override;
    QString getCabbageLine() override;
    QString getQml() override;
    QString getWidgetXmlText() override;
    /// The pressed value while the button is on, else 0. Any thread.
    double getValue() override;
    /// The paths for the file channels, else getValue() as text. Any thread.
    QString getStringValue() override;
    QString getWidgetType() override;
    /// GUI thread: mirrors the on state into TNLT_latched and the check state.
    void refreshWidget() override;
    void applyInternalProperties() override;
    void createPropertiesDialog() override;
    void applyProperties() override;

    /// Sets TNLT_text and the caption. GUI thread.
    void setText(QString text);
    /// Sends what a press or release of the current state sends. GUI thread.
    void performAction();
    /// Whether the event line's duration (p3) is negative.
    bool hasIndefiniteDuration();

    /// The line that turns off the indefinite event of eventLine ("i1 0 -1" gives
    /// "i -1 0 -1"); empty when the line holds no instrument.
    static QString turnOffLine(const QString &eventLine);
    /// Whether eventLine's p3 is negative.
    static bool isIndefinite(const QString &eventLine);

signals:
    void queueEventSignal(QString eventLine);
    void play();
    void render();
    void pause();
    void stop();

private slots:
    void buttonPressed();
    void buttonReleased();
    void browseFile();

private:
    bool isFileChannel(const QString &channel) const;
    void applyCheckState();
    /// The caption's size in points: the button's own font, or a sheet when looks are
    /// sheets only.
    void setCaptionSize(int points);

    QPushButton *m_button;
    std::atomic<double> currentValue{0.0};
    std::atomic<bool> m_latch{false}; // TNLT_latch, read on the performance thread
    bool playing = false;
    QIcon imageIcon;
    QIcon latchIcon;

    // Rows of the open properties dialog.
    QComboBox *typeComboBox = nullptr;
    QDoubleSpinBox *valueBox = nullptr;
    QCheckBox *latchCheckBox = nullptr;
    QTextEdit *textLineEdit = nullptr;
    QSpinBox *fontSizeSpinBox = nullptr;
    QLineEdit *imageLineEdit = nullptr;
    QPushButton *browseButton = nullptr;
    QLineEdit *eventLineEdit = nullptr;
    QCheckBox *momentaryCheckBox = nullptr;
};
