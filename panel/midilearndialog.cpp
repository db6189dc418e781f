/*
 * Shows the MIDI channel and controller bound to one widget and lets the user replace them with
 * the pair last received. setCurrentWidget() puts the widget's present binding in the labels;
 * setMidiController() stores an incoming pair and shows it in the same labels. The widget is left
 * alone until the set or close button runs applyLearned(), while cancel just closes.
 */
#include "midilearndialog.h"

#include "ui_midilearndialog.h"

#include "base/clampedint.h"
#include "base/userprompt.h"
#include "widgets/vornwidget.h"

#include <QMetaObject>
#include <QThread>

MidiLearnDialog::MidiLearnDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::MidiLearnDialog>())
{
    // The buttons reach their on_..._clicked slots by name. The texts are set once: the
    // dialog does not follow a change of language.
    m_ui->setupUi(this);
}

MidiLearnDialog::~MidiLearnDialog() = default;

VornWidget *MidiLearnDialog::currentWidget() const
{
    return m_widget.data();
}

void MidiLearnDialog::setCurrentWidget(VornWidget *widget)
{
    m_widget = widget;
    QString channelText = tr("(None)");
    QString ccText = channelText;
    if (widget && !widget->acceptsMidi()) {
        channelText = ccText = tr("(No MIDI)");
    } else if (widget) {
        // A channel below 1 means no binding, and both labels stay at "(None)".
        const int channel = clampedInt(widget->property("TNLT_midichan"));
        if (channel >= 1) {
            channelText = QString::number(channel);
            ccText = QString::number(clampedInt(widget->property("TNLT_midicc")));
        }
    }
    m_ui->channelLabel->setText(channelText);
    m_ui->ccLabel->setText(ccText);
}

void MidiLearnDialog::setMidiController(int channel, int controller)
{
    if (QThread::currentThread() == thread()) {
        showController(channel, controller);
        return;
    }
    // Labels may be touched only in the dialog's own thread. With this as context, a queued call
    // is dropped if the dialog is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, channel, controller] { showController(channel, controller); },
        Qt::QueuedConnection);
}

void MidiLearnDialog::showController(int channel, int controller)
{
    m_channel = channel;
    m_cc = controller;
    m_ui->channelLabel->setText(QString::number(channel));
    m_ui->ccLabel->setText(QString::number(controller));
}

void MidiLearnDialog::applyLearned()
{
    // A negative number in either field counts as nothing learned yet.
    if (m_cc < 0 || m_channel < 0) {
        UserPrompt::warning(this, tr("Tonelith"), tr("MIDI controller is not selected!"));
        return;
    }
    VornWidget *widget = m_widget.data();
    if (!widget || !widget->acceptsMidi())
        return;
    widget->setProperty("TNLT_midicc", m_cc);
    widget->setProperty("TNLT_midichan", m_channel);
    widget->applyInternalProperties();
    widget->markChanged(); // the panel re-registers the binding and marks the document
    // Controller first, then channel: the reverse of setMidiController().
    widget->updateDialogWindow(m_cc, m_channel);
}

void MidiLearnDialog::on_setButton_clicked()
{
    applyLearned();
}

void MidiLearnDialog::on_cancelButton_clicked()
{
    close();
}

void MidiLearnDialog::on_closeButton_clicked()
{
    applyLearned();
    close();
}
