/*
 * Draws one of three pictures of the audio output in a shared QGraphicsView and lets the user pick
 * the picture, channel, zoom and trigger. The three displays are built once and share one
 * ScopeParams record (scene, view, size, trigger mode, run source); currentDisplay points at the
 * one being shown. The channel selection lives in the widget's value, while zoom and type live in
 * TNLT_ properties. Control runs from the dialog or a panel text into the properties, from there
 * through applyInternalProperties into the display and the record, and updateData then passes
 * channel, zoom and the freeze state to the current display.
 */
#include "vornscope.h"

#include "widgets/lissajoudata.h"
#include "widgets/poincaredata.h"
#include "widgets/scopedata.h"
#include "widgets/scopeparams.h"
#include "widgets/scopesource.h"
#include "widgets/scopewidget.h"

#include "base/clampedint.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QThread>
#include <QXmlStreamWriter>

VornScope::VornScope(QWidget *parent)
    : VornWidget(parent)
    , m_scene(new QGraphicsScene(this))
    , m_view(new ScopeWidget(this))
    , label(new QLabel(this))
    , params(new ScopeParams)
{
    // The background belongs to the scene, so it stays the same whichever of the three displays is
    // shown.
    m_scene->setBackgroundBrush(QBrush(QColor(QStringLiteral("#161616"))));
    m_view->show();
    m_view->setAutoFillBackground(true);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setMouseTracking(true);
    m_widget = m_view;
    canFocus(false);
    m_view->setScene(m_scene);
    m_view->setResizeAnchor(QGraphicsView::AnchorViewCenter);

    QPalette palette = m_view->palette();
    palette.setColor(QPalette::WindowText, QColor(196, 196, 196));
    label->setPalette(palette);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setText(QStringLiteral("Scope"));
    label->move(10, 0);
    label->resize(500, 25);
    // The caption lies over the picture: a press on it freezes the picture as well.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The displays get this record in their constructors, so scene, view, size and trigger mode
    // are filled in before the first of them is built.
    params->scene = m_scene;
    params->view = m_view;
    params->width = width();
    params->height = height();
    params->triggerMode = NoTrigger;
    scopeData = new ScopeData(params);
    lissajouData = new LissajouData(params);
    poincareData = new PoincareData(params);
    // currentDisplay must point at a display from here on: setType and updateData use it without a
    // null test.
    currentDisplay = scopeData;
    currentDisplay->show();

    setProperty("TNLT_type", QStringLiteral("scope"));
    setProperty("TNLT_zoomx", 1.0);
    setProperty("TNLT_zoomy", 1.0);
    setProperty("TNLT_dispx", 1.0);
    setProperty("TNLT_dispy", 1.0);
    setProperty("TNLT_mode", QStringLiteral("lin"));
    setProperty("TNLT_triggermode", QStringLiteral("NoTrigger"));
}

VornScope::~VornScope()
{
    // The displays were built on params, so they go before it. The scene, view and caption are
    // children of this widget and are deleted later by the QWidget destructor.
    delete poincareData;
    delete lissajouData;
    delete scopeData;
    delete params;
}

void VornScope::setUd(CsoundUserData *ud)
{
    params->ud = ud;
}

void VornScope::setScopeSource(std::unique_ptr<ScopeSource> source)
{
    params->source = std::move(source);
}

int VornScope::channel() const
{
    return clampedInt(m_value.load());
}

// Only stores and flags: on the performance thread nothing else may happen (not even asking
// Qt which thread this is, which allocates on a thread Qt has not seen). The caption follows
// at the panel's next refresh.
void VornScope::setValue(double value)
{
    VornWidget::setValue(value);
}

void VornScope::refreshWidget()
{
    // The base refresh runs first; the caption then follows whatever selection is stored by now,
    // since setValue itself does not touch the label.
    VornWidget::refreshWidget();
    updateLabel();
}

void VornScope::updateLabel()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const int selected = channel();
    QString which;
    if (selected > 0)
        which = QString::number(selected);
    else if (selected < 0)
        //: meaning 'all' channels in scope, 4 letter max
        which = tr("all");
    else
        //: meaning 'no' channels in scope, 4 letter max
        which = tr("None");
    const QString text = tr("Scope ch:") + which;
    // This runs at each refresh, so the label is touched only when the text differs. A stored 3
    // gives "Scope ch:3", and -255 gives the word for all channels.
    if (label->text() != text)
        label->setText(text);
}

void VornScope::setType(QString type)
{
    updateLabel();
    // The old display is hidden before the pointer changes, otherwise two pictures would share the
    // scene. With an unknown type the pointer stays, and the same display is hidden and shown
    // again. The comparison is case-sensitive.
    currentDisplay->hide();
    if (type == QLatin1String("scope"))
        currentDisplay = scopeData;
    else if (type == QLatin1String("lissajou"))
        currentDisplay = lissajouData;
    else if (type == QLatin1String("poincare"))
        currentDisplay = poincareData;
    currentDisplay->show();
}

void VornScope::updateData()
{
    // Channel and zoom are read afresh on each call, so a changed property takes effect at the
    // next tick without being pushed to the display.
    currentDisplay->updateData(channel(), property("TNLT_zoomx").toDouble(),
                               property("TNLT_zoomy").toDouble(), m_view->freeze);
}

void VornScope::applyInternalProperties()
{
    VornWidget::applyInternalProperties();
    // setType updates the caption too, but at that point the old channel is still stored. The new
    // value is set after it and only stored, so updateLabel has to run once more to show the new
    // channel at once.
    setType(property("TNLT_type").toString());
    setValue(property("TNLT_value").toDouble());
    updateLabel();
    params->triggerMode = triggerNameToMode(property("TNLT_triggermode").toString());
}

void VornScope::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size goes into the shared record before the displays are told to resize. All three are
    // told, not just the visible one, so that a later setType shows a display that already knows
    // the current size.
    params->width = width();
    params->height = height();
    scopeData->resize();
    lissajouData->resize();
    poincareData->resize();
}

QString VornScope::getWidgetType()
{
    return QStringLiteral("BSBScope");
}

QString VornScope::getWidgetXmlText()
{
    // The writer appends to the string, so text from an earlier call has to be cleared first.
    // createXmlWriter leaves the widget's element open for the fields below, and the
    // writeEndElement at the end closes it.
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    const auto fixed8 = [this](const char *name) {
        return QString::number(property(name).toDouble(), 'f', 8);
    };
    // The value comes from the live selection rather than from TNLT_value, so a channel changed
    // since the properties were applied is saved. Channel 2 is written as "2.00000000".
    writer.writeTextElement(QStringLiteral("value"), QString::number(double(channel()), 'f', 8));
    writer.writeTextElement(QStringLiteral("type"), property("TNLT_type").toString());
    writer.writeTextElement(QStringLiteral("zoomx"), fixed8("TNLT_zoomx"));
    writer.writeTextElement(QStringLiteral("zoomy"), fixed8("TNLT_zoomy"));
    writer.writeTextElement(QStringLiteral("dispx"), fixed8("TNLT_dispx"));
    writer.writeTextElement(QStringLiteral("dispy"), fixed8("TNLT_dispy"));
    writer.writeTextElement(QStringLiteral("mode"), fixed8("TNLT_mode"));
    writer.writeTextElement(QStringLiteral("triggermode"), property("TNLT_triggermode").toString());
    writer.writeEndElement();
    return m_xmlText;
}

QString VornScope::getWidgetLine()
{
    const QRect place = geometry();
    // A scope at 10, 20 sized 300 by 150 with zoom 2 on channel 1 gives "ioGraph {10, 20} {300,
    // 150} scope 2.000000 1 " and then the channel name. The last four texts go in through a
    // single arg call, so a "%7" inside a channel name is not taken for a placeholder. Only the x
    // zoom has a place in this form.
    return QStringLiteral("ioGraph {%1, %2} {%3, %4} %5 %6 %7 %8")
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height())
        .arg(property("TNLT_type").toString(),
             QString::number(property("TNLT_zoomx").toDouble(), 'f', 6), QString::number(channel()),
             getChannelName());
}

void VornScope::createPropertiesDialog()
{
    // The base call comes first because the rows below are added to the dialog and layout it
    // provides.
    VornWidget::createPropertiesDialog();
    dialog->setWindowTitle(QStringLiteral("Scope"));
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;
    const auto combo = [this](const char *name) {
        auto *box = new QComboBox(dialog);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    const auto zoomBox = [this](const char *name, double value) {
        auto *box = new QDoubleSpinBox(dialog);
        box->setObjectName(QLatin1String(name));
        // The range is set before the value because a spin box cuts a value to its current range.
        // A stored zoom of 0.5 therefore appears as 1, and applying the dialog stores 1.
        box->setRange(1, 20);
        box->setSingleStep(1);
        box->setValue(value);
        return box;
    };

    layout->addWidget(new QLabel(QStringLiteral("Type"), dialog), 6, 0, labelAlign);
    typeComboBox = combo("typeComboBox");
    typeComboBox->addItem(QStringLiteral("Oscilloscope"), QStringLiteral("scope"));
    typeComboBox->addItem(QStringLiteral("Lissajou curve"), QStringLiteral("lissajou"));
    typeComboBox->addItem(QStringLiteral("Poincare map"), QStringLiteral("poincare"));
    layout->addWidget(typeComboBox, 6, 1, fieldAlign);

    layout->addWidget(new QLabel(QStringLiteral("Channel"), dialog), 6, 2, labelAlign);
    channelBox = combo("channelBox");
    // The item data, not the shown text, is what gets stored and looked up. Each negative
    // selection means all channels, but findData matches only -255, so a stored -1 leaves the box
    // without a current item and applyProperties keeps the -1.
    channelBox->addItem(QStringLiteral("all"), -255);
    int count = 16;
    // The source is asked only while a run is going; otherwise 16 channels are offered. A stereo
    // run offers just 1 and 2 between "all" and "none".
    if (params->running())
        count = params->source->channelCount();
    for (int i = 1; i <= count; ++i)
        channelBox->addItem(QString::number(i), i);
    channelBox->addItem(QStringLiteral("none"), 0);
    layout->addWidget(channelBox, 6, 3, fieldAlign);

    layout->addWidget(new QLabel(QStringLiteral("Zoom X"), dialog), 8, 0, labelAlign);
    zoomxBox = zoomBox("zoomxBox", property("TNLT_zoomx").toDouble());
    layout->addWidget(zoomxBox, 8, 1, fieldAlign);
    layout->addWidget(new QLabel(QStringLiteral("Zoom Y"), dialog), 8, 2, labelAlign);
    zoomyBox = zoomBox("zoomyBox", property("TNLT_zoomy").toDouble());
    layout->addWidget(zoomyBox, 8, 3, fieldAlign);

    layout->addWidget(new QLabel(QStringLiteral("Trigger"), dialog), 9, 0, labelAlign);
    triggerComboBox = combo("triggerComboBox");
    triggerComboBox->addItem(QStringLiteral("No Trigger"), QStringLiteral("NoTrigger"));
    triggerComboBox->addItem(QStringLiteral("Trigger Up"), QStringLiteral("TriggerUp"));
    layout->addWidget(triggerComboBox, 9, 1, fieldAlign);

    // A value that matches no item leaves its box without a current item.
    typeComboBox->setCurrentIndex(typeComboBox->findData(property("TNLT_type").toString()));
    // The box is matched against the live channel, which may have changed since TNLT_value was
    // last written.
    channelBox->setCurrentIndex(channelBox->findData(channel()));
    triggerComboBox->setCurrentIndex(
        triggerComboBox->findData(property("TNLT_triggermode").toString()));
}

// A box without a current item (channel 5 during a stereo run, a type this dialog does not
// offer) keeps the setting as it is instead of storing an empty choice.
void VornScope::applyProperties()
{
    if (typeComboBox->currentIndex() >= 0)
        setProperty("TNLT_type", typeComboBox->currentData().toString());
    setProperty("TNLT_zoomx", zoomxBox->value());
    setProperty("TNLT_zoomy", zoomyBox->value());
    // Writing channel() back when nothing is chosen also brings TNLT_value into line with the live
    // selection, so the property does not bring back an older channel.
    setProperty("TNLT_value",
                channelBox->currentIndex() >= 0 ? channelBox->currentData().toInt() : channel());
    if (triggerComboBox->currentIndex() >= 0)
        setProperty("TNLT_triggermode", triggerComboBox->currentData().toString());
    params->triggerMode = triggerNameToMode(property("TNLT_triggermode").toString());
    // The base runs last, once the properties from this dialog are stored.
    VornWidget::applyProperties();
}
