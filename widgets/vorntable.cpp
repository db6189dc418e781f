/*
 * Shows one function table of the running performance in a VornTableWidget, chosen by number or by
 * text command. setTableNumber keeps the number in an atomic and raises m_valueChanged;
 * refreshWidget asks the display source whether a run performs and, if so, has the plot read the
 * table. When the source signals its stop, onStop clears the number and resets the plot. The
 * plot's fields are written under its plotLock, while m_tableLock keeps a refresh and the clearing
 * of the number apart.
 */
#include "vorntable.h"

#include "base/clampedint.h"
#include "widgets/controltexts.h"
#include "widgets/displaysource.h"
#include "widgets/selectcolorbutton.h"
#include "widgets/vorntablewidget.h"
#include "widgets/widgetslogging.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QThread>
#include <QXmlStreamWriter>

#include <cmath>

using controltexts::colorOf;

VornTable::VornTable(QWidget *parent)
    : VornWidget(parent)
    , m_plot(new VornTableWidget(this))
{
    m_widget = m_plot;
    m_value = 0.0;
    setProperty("TNLT_randomizable", false);
    m_plot->setContextMenuPolicy(Qt::NoContextMenu);
    m_plot->setMouseTracking(true);
    setProperty("TNLT_range", 0.0);
    // setColor writes to the plot as well as to the property, so it needs m_plot, which the
    // initialiser list has already made.
    setColor(QColor(255, 193, 3));
    setProperty("TNLT_showGrid", true);
}

VornTable::~VornTable() = default;

void VornTable::setColor(QColor color)
{
    setProperty("TNLT_color", color);
    QMutexLocker locker(&m_plot->plotLock);
    m_plot->plotColor = color;
}

void VornTable::setDisplaySource(std::unique_ptr<DisplaySource> source)
{
    m_source = std::move(source);
    {
        // The plot only borrows the raw pointer; m_source keeps ownership. A null source is
        // allowed, and refreshWidget then treats the table as not performing.
        QMutexLocker locker(&m_plot->plotLock);
        m_plot->source = m_source.get();
    }
    if (m_source)
        connect(m_source.get(), &DisplaySource::stopped, this, &VornTable::onStop);
}

void VornTable::applyInternalProperties()
{
    VornWidget::applyInternalProperties();
    QMutexLocker locker(&m_plot->plotLock);
    m_plot->plotColor = colorOf(property("TNLT_color"));
    // setRange runs with plotLock held, so it must not take that lock itself: a QMutex locked
    // twice by one thread hangs.
    m_plot->setRange(property("TNLT_range").toDouble());
    m_plot->showGrid = property("TNLT_showGrid").toBool();
}

void VornTable::setCsoundUserData(CsoundUserData *userData)
{
    if (!userData) {
        qCDebug(lcWidgets) << "CsoundUserData is null";
        return;
    }
    VornWidget::setCsoundUserData(userData);
    QMutexLocker locker(&m_plot->plotLock);
    m_plot->userData = userData;
}

void VornTable::setValue(double value)
{
    // NaN fails both tests below and differs from any number, so it would end up in
    // setTableNumber.
    if (std::isnan(value))
        return;
    const int current = m_tableNumber.load();
    // With table 5 current, 0 puts 5 back as the value, -1 asks for a re-read, 5 does nothing and
    // 7 goes to setTableNumber.
    if (value == 0) {
        m_value = current;
    } else if (value < 0) {
        if (current <= 0) {
            qCDebug(lcWidgets) << "setValue"
                               << ":"
                               << "Table number not set, can't update";
        } else {
            m_valueChanged = true; // the next refresh reads the table again
        }
    } else if (value != current) {
        setTableNumber(clampedInt(value));
    }
}

void VornTable::setTableNumber(int n)
{
    if (n < 1) {
        qWarning() << "Table number must be greater than 0";
        return;
    }
    if (n == m_tableNumber.load())
        return;
    m_valueChanged = true;
    m_value = n;
    m_tableNumber = n;
    if (QThread::currentThread() == thread())
        m_plot->updateData(n);
    // Elsewhere the number waits for the next refresh, which reads the table.
}

void VornTable::setValue(QString message)
{
    // Any run of blanks separates, and blanks at the ends are dropped, so "  @set   103 " still
    // gives the two parts "@set" and "103".
    const QStringList parts =
        message.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        qWarning() << "TablePLot: Message not understood, expected @set <tabnum> or @update";
        return;
    }
    if (parts.first() == QLatin1String("@set")) {
        if (parts.size() != 2) {
            qWarning() << "@set message expects a table number (example: @set 103)";
            return;
        }
        setTableNumber(parts[1].toInt(nullptr, 10)); // not a number: 0, refused
        return;
    }
    if (parts.first() == QLatin1String("@update") && m_tableNumber.load() > 0) {
        // The double literal picks the numeric overload, whose negative case raises the refresh
        // flag.
        setValue(-1.0);
        return;
    }
    qWarning() << "Message not supported:" << message;
}

void VornTable::refreshWidget()
{
    // Locks are taken in the order m_tableLock, plotLock. onStop lets go of the first before it
    // takes the second, so the two do not block each other.
    QMutexLocker locker(&m_tableLock);
    // Cleared before the table is read, so a request that arrives during the read stays for the
    // next refresh.
    m_valueChanged = false;
    DisplaySource::RunValues values;
    const bool performing = m_source && m_source->runValues(&values);
    {
        QMutexLocker plotLocker(&m_plot->plotLock);
        m_plot->running = performing;
    }
    if (performing)
        m_plot->updateData(m_tableNumber.load());
    else
        m_plot->update(); // "Stopped" at the next paint
}

void VornTable::onStop()
{
    {
        QMutexLocker locker(&m_tableLock);
        // Back to 0 so that the next run can choose the same number again: setTableNumber returns
        // early for a number equal to the current one.
        m_tableNumber = 0;
        m_value = 0.0;
        m_valueChanged = true;
    }
    QMutexLocker plotLocker(&m_plot->plotLock);
    m_plot->userData = csoundUserData();
    m_plot->reset();
    m_plot->update();
}

QString VornTable::getWidgetType()
{
    return QStringLiteral("BSBTableDisplay");
}

QString VornTable::getWidgetLine()
{
    return QString(); // the table plot has no legacy line
}

QString VornTable::getWidgetXmlText()
{
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    controltexts::writeColorElement(writer, QStringLiteral("color"),
                                    colorOf(property("TNLT_color")));
    // Two places match the default decimals of the dialog's QDoubleSpinBox, so a range set there
    // is saved without loss; 0 is written as 0.00.
    writer.writeTextElement(QStringLiteral("range"),
                            QString::number(property("TNLT_range").toDouble(), 'f', 2));
    writer.writeTextElement(QStringLiteral("showGrid"),
                            controltexts::boolText(property("TNLT_showGrid").toBool()));
    writer.writeEndElement();
    return m_xmlText;
}

void VornTable::createPropertiesDialog()
{
    VornWidget::createPropertiesDialog();
    dialog->setWindowTitle(tr("Table Plot"));
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;
    layout->addWidget(new QLabel(tr("Color"), dialog), 4, 0, labelAlign);
    m_colorButton = new SelectColorButton(dialog);
    m_colorButton->setColor(colorOf(property("TNLT_color")));
    layout->addWidget(m_colorButton, 4, 1, fieldAlign);

    const double range = property("TNLT_range").toDouble();
    m_fixedRangeBox = new QCheckBox(tr("Fixed Range"), dialog);
    m_fixedRangeBox->setChecked(range > 0);
    m_fixedRangeBox->setToolTip(
        tr("If checked the range is fixed to the value set on the right.If the table has "
           "values outside this range these will not bedisplayed"));
    layout->addWidget(m_fixedRangeBox, 5, 1, Qt::AlignRight | Qt::AlignVCenter);
    m_rangeBox = new QDoubleSpinBox(dialog);
    // The minimum of 0.1 keeps a fixed range above 0, the value that applyProperties stores when
    // the range is not fixed.
    m_rangeBox->setRange(0.1, 999999);
    m_rangeBox->setSingleStep(0.1);
    m_rangeBox->setValue(range > 0 ? range : 1.0);
    m_rangeBox->setToolTip(tr("Sets the max. range to plot. Disable this to use autorangeWith "
                              "a fixed range, values outside the range will not be visible"));
    layout->addWidget(m_rangeBox, 5, 2, fieldAlign);
    connect(m_fixedRangeBox, &QCheckBox::toggled, m_rangeBox, &QWidget::setEnabled);

    m_gridBox = new QCheckBox(tr("Show Grid"), dialog);
    m_gridBox->setChecked(property("TNLT_showGrid").toBool());
    layout->addWidget(m_gridBox, 6, 1, fieldAlign);
}

void VornTable::applyProperties()
{
    setProperty("TNLT_color", m_colorButton->getColor());
    setProperty("TNLT_range", m_fixedRangeBox->isChecked() ? m_rangeBox->value() : 0.0);
    setProperty("TNLT_showGrid", m_gridBox->isChecked());
    VornWidget::applyProperties();
}
