#include "midilearndialog.h"

#include "base/clampedint.h"

#include "widgets/vornwidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QThread>

MidiLearnDialog::MidiLearnDialog(QWidget *parent)
    : QDialog(parent)
    , m_channelLabel(new QLabel(tr("(none)"), this))
    , m_ccLabel(new QLabel(tr("(none)"), this))
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Channel:"), this), 1, 0);
    layout->addWidget(m_channelLabel, 1, 1);
    layout->addWidget(new QLabel(tr("Controller:"), this), 1, 3);
    layout->addWidget(m_ccLabel, 1, 4);
    m_channelLabel->setObjectName(QStringLiteral("channelLabel"));
    m_ccLabel->setObjectName(QStringLiteral("ccLabel"));
}

MidiLearnDialog::~MidiLearnDialog() = default;

void MidiLearnDialog::setCurrentWidget(VornWidget *widget)
{
    m_widget = widget;
    if (!widget) {
        m_channelLabel->setText(tr("(None)"));
        m_ccLabel->setText(tr("(None)"));
    } else if (!widget->acceptsMidi()) {
        m_channelLabel->setText(tr("(No MIDI)"));
        m_ccLabel->setText(tr("(No MIDI)"));
    } else {
        m_channelLabel->setText(QString::number(clampedInt(widget->property("TNLT_midichan"))));
        m_ccLabel->setText(QString::number(clampedInt(widget->property("TNLT_midicc"))));
    }
}

void MidiLearnDialog::setMidiController(int channel, int controller)
{
    if (QThread::currentThread() == thread()) {
        showController(channel, controller);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, channel, controller] { showController(channel, controller); },
        Qt::QueuedConnection);
}

void MidiLearnDialog::showController(int channel, int controller)
{
    m_channel = channel;
    m_cc = controller;
    m_channelLabel->setText(QString::number(channel));
    m_ccLabel->setText(QString::number(controller));
}
