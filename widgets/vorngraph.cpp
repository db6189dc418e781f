/*
 * Shows curves as pages of a stack, one at a time, with a selector, a table label and peak marks.
 * m_value holds the page number, or a negative table number, and m_value2 the table of the page.
 * The selector and the text commands store these numbers or send them; refreshWidget then turns
 * the page through changeCurve. The lists of curves, page kinds, peak labels and peak markers
 * share the page number as index and have to stay in step. Text commands from another thread wait
 * in a queue until runQueuedCommands runs them.
 */
#include "vorngraph.h"

#include "base/clampedint.h"
#include "base/userprompt.h"
#include "widgets/controltexts.h"
#include "widgets/displaysource.h"
#include "widgets/widgetslogging.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QThread>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace {

// An integer word in base 10 (C locale), as the commands read them.
bool readInt(const QString &word, int *value)
{
    bool ok = false;
    const int number = word.toInt(&ok, 10);
    // On failure the caller's variable keeps its value, so a default set before the call stands.
    if (ok)
        *value = number;
    return ok;
}

bool readDouble(const QString &word, double *value)
{
    bool ok = false;
    const double number = word.toDouble(&ok); // QString::toDouble reads the C locale
    if (ok)
        *value = number;
    return ok;
}

} // namespace

using controltexts::boolText;

void SpectralView::mouseReleaseEvent(QMouseEvent *event)
{
    emit mouseReleased();
    QGraphicsView::mouseReleaseEvent(event);
}

VornGraph::VornGraph(QWidget *parent)
    : VornWidget(parent)
{
    // Created before the label and the selector, which are its siblings: later children lie on
    // top, so both stay visible over the pages.
    m_stack = new StackedLayoutWidget(this);
    m_stack->setFrameShape(QFrame::StyledPanel);
    m_stack->setMouseTracking(true);
    m_stack->setContextMenuPolicy(Qt::NoContextMenu);
    m_stack->show();
    m_widget = m_stack;

    m_tableInfoLabel = new QLabel(this);
    QPalette labelPalette = m_tableInfoLabel->palette();
    // Set for all three groups, so that the grey stays the same when the window loses focus or the
    // widget is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        labelPalette.setColor(group, QPalette::WindowText, QColor(150, 150, 150));
    m_tableInfoLabel->setPalette(labelPalette);
    m_tableInfoLabel->setFont(QFont(QStringLiteral("Helvetica"), 7));
    m_tableInfoLabel->move(120, -4);
    m_tableInfoLabel->resize(500, 25);
    m_tableInfoLabel->setFocusPolicy(Qt::NoFocus);

    m_pageSelector = new QComboBox(this);
    m_pageSelector->setMinimumWidth(120);
    m_pageSelector->setMaximumHeight(14);
    m_pageSelector->setFont(QFont(QStringLiteral("Sans"), 7));
    // Without focus the selector cannot take the keys that keyPressEvent uses, such as S or F.
    m_pageSelector->setFocusPolicy(Qt::NoFocus);
    m_pageSelector->setStyleSheet(
        QStringLiteral("QComboBox QAbstractItemView{ min-width: 150px; }"));
    m_pageSelector->adjustSize();
    connect(m_pageSelector, &QComboBox::currentIndexChanged, this, &VornGraph::indexChanged);

    QPalette palette = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QFrame { border: 0px; }"));
    canFocus(false);

    // These are the settings getWidgetXmlText writes and the dialog reads; setting them here gives
    // each a value before either runs.
    setProperty("TNLT_zoomx", 1.0);
    setProperty("TNLT_zoomy", 1.0);
    setProperty("TNLT_dispx", 1.0);
    setProperty("TNLT_dispy", 1.0);
    setProperty("TNLT_modex", QStringLiteral("auto"));
    setProperty("TNLT_modey", QStringLiteral("auto"));
    setProperty("TNLT_showSelector", true);
    setProperty("TNLT_showGrid", true);
    setProperty("TNLT_showTableInfo", true);
    setProperty("TNLT_showScrollbars", true);
    setProperty("TNLT_enableTables", true);
    setProperty("TNLT_enableDisplays", true);
    setProperty("TNLT_all", true);
}

VornGraph::~VornGraph() = default;

void VornGraph::setDisplaySource(std::unique_ptr<DisplaySource> source)
{
    // Takes ownership and destroys the former source. The source may be null; the methods that use
    // it test for that.
    m_source = std::move(source);
}

DisplaySource::RunValues VornGraph::runValues()
{
    DisplaySource::RunValues values;
    if (m_source)
        m_source->runValues(&values);
    // Written as a negated comparison so that NaN is replaced too, along with zero and negative
    // numbers. The same holds for the two tests below.
    if (!(values.sampleRate > 0))
        values.sampleRate = 44100.0;
    if (!(values.a4 > 0))
        values.a4 = 440.0;
    if (!(values.zeroDbfs > 0))
        values.zeroDbfs = 1.0;
    return values;
}

// ---------------------------------------------------------------------------------------
// Pages and values

void VornGraph::changeCurve(int index)
{
    // -2 means the page named by the stored value, -1 the last page, and 0 or more that page
    // itself. Only a page given by its own number turns the stack and moves the selector; the
    // other two bring the label, the stored numbers and the scale up to date.
    if (m_curves.isEmpty())
        return;
    const bool fromValue = index == -2;
    if (index == -2) {
        const double v = m_value.load();
        // A stored -5 stands for table 5 and becomes the index of its page, or -1 when no page has
        // it, which the range test below turns away.
        index = v < 0 ? getIndexForTableNum(clampedInt(-v)) : clampedInt(v);
    } else if (index == -1) {
        index = m_stack->count() - 1;
    } else {
        if (index >= m_stack->count()) {
            qCDebug(lcWidgets) << "changeCurve: index out of range. Num indices:"
                               << m_stack->count();
            return;
        }
        // The page is up already: neither the label nor the scale is touched again.
        if (index == m_stack->currentIndex())
            return;
        if (QWidget *current = m_stack->currentWidget())
            current->hide();
        {
            const QSignalBlocker blocker(m_stack);
            m_stack->setCurrentIndex(index);
        }
        {
            // Otherwise indexChanged would take this move for a choice by the user and send it.
            const QSignalBlocker blocker(m_pageSelector);
            m_pageSelector->setCurrentIndex(index);
        }
    }
    // The stack's count was tested above, but the curves are a separate list, and the two other
    // ways of choosing a page have had no test yet.
    if (index < 0 || index >= m_curves.size()) {
        qCDebug(lcWidgets) << "changeCurve"
                           << ":"
                           << "Invalid index" << index;
        return;
    }
    // From here on m_value is a page index, even if it held a negative table number before.
    m_value = index;
    Curve *curve = m_curves[index];
    // Kind 1 marks a table page, the only kind with a table number and the information label.
    if (m_pageKinds[index] == 1) {
        const int table = getTableNumForIndex(index);
        if (m_value2.load() != table) {
            m_value2 = table;
            m_value2Changed = true;
        }
        if (m_tableInfoShown) {
            writeTableInfo(curve);
            m_tableInfoLabel->show();
        }
        // With -2 no page was turned, so scaling is enough and the curve is not drawn anew.
        if (!fromValue)
            drawGraph(curve, index);
    } else {
        m_value2 = -1;
        m_tableInfoLabel->hide();
    }
    scaleGraph(index);
}

void VornGraph::writeTableInfo(Curve *curve)
{
    // Size, maximum and minimum, in that order: 1024 points between -1 and 1 read "1024 pts
    // (1.000, -1.000)".
    m_tableInfoLabel->setText(QStringLiteral("%1 pts (%2, %3)")
                                  .arg(curve->get_size())
                                  .arg(curve->get_max(), 0, 'f', 3)
                                  .arg(curve->get_min(), 0, 'f', 3));
}

void VornGraph::refreshWidget()
{
    int index = 0;
    // The page value wins when both flags are set; m_value2 is then overwritten from it. Both
    // flags are cleared, so a request for an unknown table is dropped, not tried again.
    if (m_valueChanged) {
        // A negative value names a table by its number: the lowest int has no positive
        // counterpart, so the range stops one short of it.
        index = std::max(clampedInt(m_value.load()), -std::numeric_limits<int>::max());
        // With -5, m_value2 becomes 5 and the page is looked up by that number; with page 2,
        // m_value2 becomes that page's table, or -1 if it shows none.
        m_value2 = index < 0 ? -index : getTableNumForIndex(index);
        m_valueChanged = false;
        m_value2Changed = false;
        if (index < 0) {
            index = getIndexForTableNum(-index);
            if (index < 0)
                return;
        }
    } else if (m_value2Changed) {
        index = getIndexForTableNum(clampedInt(m_value2.load()));
        m_value2Changed = false;
        if (index < 0)
            return;
        m_value = index;
    } else {
        return;
    }
    // index is 0 or more here, so only the upper end is tested. A curve without a caption is not
    // turned to.
    if (index < m_curves.size() && !m_curves[index]->get_caption().isEmpty())
        changeCurve(index);
}

// Runs when the user picks a page in the selector, and does not turn the page itself. With an
// index channel the number is only sent; without one it is stored and flagged, and the next
// refreshWidget turns the page. The table number, -1 for a page that shows no table, is likewise
// sent on the second channel or, without one, handed to setValue2.
void VornGraph::indexChanged(int index)
{
    const QString channel = getChannelName();
    if (!channel.isEmpty()) {
        emit newValue(std::pair<QString, double>(channel, index));
    } else {
        m_value = index;
        m_valueChanged = true;
    }
    const int table = getTableNumForIndex(index);
    const QString channel2 = getChannel2Name();
    if (channel2.isEmpty())
        setValue2(table);
    else
        emit newValue(std::pair<QString, double>(channel2, table));
}

int VornGraph::getTableNumForIndex(int index)
{
    if (index < 0 || index >= m_curves.size() || m_pageKinds.value(index) != 1)
        return -1;
    const QString caption = m_curves[index]->get_caption();
    // For "ftable 12:" the space is at 6 and the colon at 9, so the two characters from 7 on give
    // 12. Without a colon the rest of the caption is read, and without a space the number starts
    // at 0, as indexOf gives -1.
    const qsizetype space = caption.indexOf(QLatin1Char(' '));
    const qsizetype colon = caption.indexOf(QLatin1Char(':'));
    const qsizetype start = space + 1;
    const QString number = caption.mid(start, colon < 0 ? -1 : colon - start);
    return number.toInt(); // 0 when it is not a number
}

int VornGraph::getIndexForTableNum(int table)
{
    static const QRegularExpression separators(QStringLiteral("[ :]"));
    for (int i = 0; i < m_curves.size(); ++i) {
        const QString caption = m_curves[i]->get_caption();
        if (!caption.contains(QLatin1String("ftable")))
            continue;
        // The last part counts: "ftable 12:" splits into "ftable" and "12", the empty part behind
        // the colon being skipped. The first page that fits wins.
        const QStringList parts = caption.split(separators, Qt::SkipEmptyParts);
        if (!parts.isEmpty() && parts.last().toInt() == table)
            return i;
    }
    return -1;
}

// Gives the first curve of that type whose caption holds the text, or -1. The comparison heeds
// case.
int VornGraph::findCurve(CurveType type, QStringView text)
{
    for (int i = 0; i < m_curves.size(); ++i) {
        if (m_curves[i]->get_type() == type && m_curves[i]->get_caption().contains(text))
            return i;
    }
    return -1;
}

int VornGraph::getCurveIndex(Curve *curve)
{
    return static_cast<int>(m_curves.indexOf(curve));
}

// Null when the index is outside the stack or the page is not a graphics view, so callers have to
// test the result.
QGraphicsView *VornGraph::getView(int index)
{
    return qobject_cast<QGraphicsView *>(m_stack->widget(index));
}

void VornGraph::setInternalValue(double value)
{
    m_value = value;
    m_valueChanged = true;
}

void VornGraph::setValue(double value)
{
    VornWidget::setValue(value);
}

void VornGraph::freezeSpectrum(bool on)
{
    if (!on) {
        m_spectrumFrozen = false;
        return;
    }
    m_spectrumFrozen = true;
    m_frozenSpectrum.clear();
    // The points are copied, so data the curve gets later cannot alter them. With no valid page
    // the copy stays empty while the flag is set.
    const int index = clampedInt(m_value.load());
    if (index < 0 || index >= m_curves.size())
        return;
    Curve *curve = m_curves[index];
    const int size = static_cast<int>(curve->get_size());
    m_frozenSpectrum.reserve(size);
    for (int i = 0; i < size; ++i)
        m_frozenSpectrum.append(curve->get_data(i));
}

void VornGraph::showScrollbars(bool show)
{
    for (int i = 0; i < m_stack->count(); ++i) {
        if (auto *view = qobject_cast<QGraphicsView *>(m_stack->widget(i)))
            view->setHorizontalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded
                                                    : Qt::ScrollBarAlwaysOff);
    }
    m_scrollbarsShown = show;
}

void VornGraph::showTableInfo(bool show)
{
    m_tableInfoShown = show;
    setProperty("TNLT_showTableInfo", boolText(show));
    m_tableInfoLabel->setVisible(show);
}

void VornGraph::setWidgetGeometry(int x, int y, int width, int height)
{
    // The largest size first: the former one would hold the pages at their former size.
    m_stack->setMaximumSize(std::max(0, width), std::max(0, height));
    VornWidget::setWidgetGeometry(x, y, width, height);
    m_stack->setGeometry(0, 0, width, height);
    // Scales the page again for the new size without turning it.
    changeCurve(-2);
}

// ---------------------------------------------------------------------------------------
// Text commands

void VornGraph::setValue(QString command)
{
    if (command.isEmpty())
        return;
    if (QThread::currentThread() != thread()) {
        // The performance thread: the command waits for the GUI thread's next tick.
        std::lock_guard<std::mutex> locker(m_commandMutex);
        // The flag changes under the same lock as the list, so the swap in runQueuedCommands
        // cannot clear it for a command it has not taken.
        m_queuedCommands.append(command);
        m_commandsQueued = true;
        return;
    }
    if (m_commandsQueued) {
        {
            // The lock ends with this block because runQueuedCommands takes the same mutex, and a
            // std::mutex must not be locked twice by one thread.
            std::lock_guard<std::mutex> locker(m_commandMutex);
            m_queuedCommands.append(command);
        }
        runQueuedCommands(); // the earlier ones first
        return;
    }
    runCommand(command);
}

void VornGraph::runQueuedCommands()
{
    if (!m_commandsQueued)
        return;
    QStringList commands;
    {
        // Only the swap is done under the lock. The commands run unlocked, so the performance
        // thread does not wait for them, and one that arrives meanwhile goes into the emptied list
        // for the next run.
        std::lock_guard<std::mutex> locker(m_commandMutex);
        commands.swap(m_queuedCommands);
        m_commandsQueued = false;
    }
    for (const QString &command : std::as_const(commands))
        runCommand(command);
}

void VornGraph::runCommand(const QString &command)
{
    // Repeated spaces count as one. There is no quoting, so the text given to @find cannot hold a
    // space.
    const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString &word = words.first();
    const int pages = static_cast<int>(m_curves.size());
    if (word == QLatin1String("@set")) {
        int index = 0;
        if (words.size() != 2 || !readInt(words[1], &index)) {
            qCDebug(lcWidgets) << "@set: value error";
            qCDebug(lcWidgets) << "@set syntax: @set <curveindex:int>";
            return;
        }
        // An index outside the pages is ignored without a message, and so is a negative one, which
        // as a stored value would name a table.
        if (index >= 0 && index < pages)
            VornWidget::setValue(static_cast<double>(index));
        return;
    }
    if (word == QLatin1String("@find")) {
        qCDebug(lcWidgets) << "@find " << words;
        if (words.size() != 3) {
            qCDebug(lcWidgets) << "@find: Wrong number of arguments";
            qCDebug(lcWidgets) << "syntax: @find <kind:str> <text:str>";
            qCDebug(lcWidgets) << "    * text: a text to match against the caption";
            return;
        }
        const QString &kind = words[1];
        int index = -1;
        if (kind == QLatin1String("fft")) {
            index = findCurve(CURVE_SPECTRUM, words[2]);
        } else if (kind == QLatin1String("audio")) {
            index = findCurve(CURVE_AUDIOSIGNAL, words[2]);
        } else if (kind == QLatin1String("table")) {
            int table = 0;
            if (!readInt(words[2], &table)) {
                qCDebug(lcWidgets) << "@find table syntax: @find table <tablenumber:int>";
                return;
            }
            index = getIndexForTableNum(table);
        } else {
            qCDebug(lcWidgets)
                << "@find: graph type should be one of 'table', 'fft' or 'audio', got" << kind;
            return;
        }
        if (index >= 0 && index < pages)
            VornWidget::setValue(static_cast<double>(index));
        else
            qCDebug(lcWidgets) << "@find: graph not found";
        return;
    }
    if (word == QLatin1String("@freeze")) {
        if (words.size() < 2)
            return; // nothing to read
        const int shown = clampedInt(m_value.load());
        if (shown < 0 || shown >= pages || m_pageKinds[shown] != 3)
            return;
        int status = 0;
        // A word that is no integer counts as 0 and so unfreezes.
        if (!readInt(words[1], &status))
            status = 0;
        if (status == 0)
            freezeSpectrum(false);
        else if (status == 1)
            freezeSpectrum(true);
        else
            qCDebug(lcWidgets) << "Syntax: @freeze <status:int> (0 or 1)";
        return;
    }
    if (word == QLatin1String("@showPeak")) {
        if (words.size() == 2) {
            const QString &arg = words[1];
            double frequency = 0.0;
            // "1" and "0" are switches here, not frequencies; "1.0" matches neither text and is
            // read as a frequency of 1.
            if (arg == QLatin1String("true") || arg == QLatin1String("1")) {
                m_peakShown = true;
            } else if (arg == QLatin1String("false") || arg == QLatin1String("0")) {
                m_peakShown = false;
            } else if (readDouble(arg, &frequency)) {
                m_peakShown = true;
                m_peakFrequency = frequency;
            } else {
                qCDebug(lcWidgets) << "@showPeak: expected a frequency, got" << arg;
            }
            return;
        }
        if (words.size() == 3) {
            double frequency = 0.0;
            double bandwidth = 0.0;
            if (!readDouble(words[1], &frequency)) {
                qCDebug(lcWidgets) << "@showPeak: expected a frequency, got" << words[1];
                return;
            }
            if (!readDouble(words[2], &bandwidth)) {
                qCDebug(lcWidgets)
                    << "@showPeak: expected a bandwidth as third arg, got" << words[2];
                return;
            }
            // Reached only when both numbers were read, so a faulty command changes nothing.
            // "@showPeak 0 50" keeps the former frequency and sets the bandwidth to 50.
            m_peakShown = true;
            if (frequency > 0)
                m_peakFrequency = frequency;
            m_peakBandwidth = bandwidth;
            return;
        }
        qCDebug(lcWidgets) << "@showPeak syntax:";
        qCDebug(lcWidgets) << "   @showPeak false : turn off peak display";
        qCDebug(lcWidgets) << "   @showPeak 0     : turn off peak display";
        qCDebug(lcWidgets) << "   @showPeak true  : turn on peak display";
        qCDebug(lcWidgets) << "   @showPeak 1     : turn on peak display";
        qCDebug(lcWidgets) << "   @showPeak <freq:double> : turn on peak display, set freq";
        qCDebug(lcWidgets) << "   @showPeak <freq:double> <bandwidth:double>";
        qCDebug(lcWidgets) << "      (use freq=0 to only set bandwidth)";
        return;
    }
    if (word == QLatin1String("@getPeak")) {
        if (words.size() < 2)
            return; // no channel named
        m_peakChannelName = words[1];
        // Converted once here, since writePeak uses the bytes at each call.
        m_peakChannelKey = m_peakChannelName.toLocal8Bit();
        qCDebug(lcWidgets) << "@getPeak channel: " << m_peakChannelName;
        // Armed for the run performing now, if any: its channel exists from here on.
        DisplaySource::RunValues values;
        // 0 means no run is armed, and writePeak then does nothing. It stays 0 when no run is
        // performing now.
        m_peakRun = 0;
        if (m_source && m_source->runValues(&values)) {
            m_peakRun = values.run;
            m_source->setControlChannel(m_peakRun, m_peakChannelKey, 0.0);
        }
        return;
    }
    qCDebug(lcWidgets) << "Command" << command << "not found";
}

void VornGraph::writePeak(double value)
{
    if (m_peakRun == 0 || m_peakChannelKey.isEmpty() || !m_source)
        return;
    if (!m_source->setControlChannel(m_peakRun, m_peakChannelKey, value)) {
        // The run that asked has ended (or the engine is busy this once).
        DisplaySource::RunValues values;
        // Disarmed only when another run is performing: armed for run 4 and finding run 5 gives 0,
        // while finding run 4 again means a passing failure, and the next call tries anew.
        if (m_source->runValues(&values) && values.run != m_peakRun)
            m_peakRun = 0;
    }
}

// ---------------------------------------------------------------------------------------
// Keys and mouse

void VornGraph::toggleFlag(const char *property)
{
    // toBool reads the forms the flag may have, true or false as bool or text and the dialog's
    // check state as a number (0 or 2); the result is stored as text.
    setProperty(property, this->property(property).toBool() ? QStringLiteral("false")
                                                            : QStringLiteral("true"));
}

void VornGraph::keyPressEvent(QKeyEvent *event)
{
    const int shown = clampedInt(m_value.load());
    switch (event->key()) {
    case Qt::Key_Plus:
        setProperty("TNLT_zoomx", property("TNLT_zoomx").toDouble() * 2.0);
        // Leads to changeCurve(-2), which scales the shown page again.
        applyInternalProperties();
        break;
    case Qt::Key_Minus:
        // Halves but stops at 1.0: 4 gives 2, and 1.5 gives 1.0, not 0.75.
        setProperty("TNLT_zoomx", std::max(1.0, property("TNLT_zoomx").toDouble() * 0.5));
        applyInternalProperties();
        break;
    case Qt::Key_F:
        if (shown >= 0 && shown < m_pageKinds.size() && m_pageKinds[shown] == 3)
            freezeSpectrum(!m_spectrumFrozen);
        break;
    case Qt::Key_S:
        toggleFlag("TNLT_showSelector");
        m_pageSelector->setVisible(property("TNLT_showSelector").toBool());
        break;
    case Qt::Key_G:
        toggleFlag("TNLT_showGrid");
        m_gridShown = property("TNLT_showGrid").toBool();
        break;
    case Qt::Key_C:
        toggleFlag("TNLT_showTableInfo");
        m_tableInfoShown = property("TNLT_showTableInfo").toBool();
        m_tableInfoLabel->setVisible(m_tableInfoShown);
        break;
    case Qt::Key_Z: {
        const bool show = !property("TNLT_showScrollbars").toBool();
        setProperty("TNLT_showScrollbars", show);
        showScrollbars(show);
        break;
    }
    case Qt::Key_H:
        UserPrompt::information(nullptr, tr("Tonelith"),
                                tr("<span style=\"font-size : 11pt\"><ul>"
                                   "<li><code>+</code> zoom in</li>"
                                   "<li><code>-</code> zoom out</li>"
                                   "<li><code>F</code> toggle freeze (spectrum)</li>"
                                   "<li><code>S</code> toggle Selector</li>"
                                   "<li><code>G</code> toggle Grid</li>"
                                   "<li><code>C</code> toggle table information</li>"
                                   "<li><code>Z</code> toggle Scrollbars</li>"
                                   "</ul></span>"));
        break;
    default:
        break;
    }
}

void VornGraph::mousePressEvent(QMouseEvent *event)
{
    const int shown = clampedInt(m_value.load());
    if (event->button() != Qt::LeftButton || shown < 0 || shown >= m_pageKinds.size()
        || m_pageKinds[shown] != 3)
        return;
    QGraphicsView *view = getView(shown);
    if (!view || !m_peakLabels.value(shown) || !m_peakMarkers.value(shown))
        return;
    m_mouseHeld = true;
    m_peakLabels[shown]->show();
    m_peakMarkers[shown]->show();
    // Mapping to the scene takes zoom and scrolling into account. Only x matters, so y is 0.
    const QPointF scene = view->mapToScene(QPoint(qRound(event->position().x()), 0));
    const double points = static_cast<double>(m_curves[shown]->get_size());
    // The curve's points span 0 to half the sample rate: at 44100 with 512 points, x = 128 gives
    // 44100 * 0.25 * 0.5 = 5512.5.
    m_mouseFrequency = points > 0 ? runValues().sampleRate * (scene.x() / points) * 0.5 : 0.0;
}

void VornGraph::mouseReleased()
{
    m_mouseHeld = false;
    // The peak was shown only for the held button, so its smoothing starts from zero next time.
    if (!m_peakShown) {
        m_smoothedPeakFrequency = 0.0;
        m_peakLabelPos = QPointF(0, 0);
    }
    const int shown = clampedInt(m_value.load());
    // value() gives null for an index outside the list, so no range test is needed. The marks stay
    // only if @showPeak turned them on.
    if (QGraphicsTextItem *label = m_peakLabels.value(shown))
        label->setVisible(m_peakShown);
    if (QGraphicsRectItem *marker = m_peakMarkers.value(shown))
        marker->setVisible(m_peakShown);
}

// ---------------------------------------------------------------------------------------
// Settings, dialog and saved forms

void VornGraph::applyInternalProperties()
{
    VornWidget::applyInternalProperties();
    m_pageSelector->setVisible(property("TNLT_showSelector").toBool());
    // Scales the shown page again, as the zoom may be among the changed settings.
    changeCurve(-2);
    m_gridShown = property("TNLT_showGrid").toBool();
    m_tableInfoShown = property("TNLT_showTableInfo").toBool();
    showScrollbars(property("TNLT_showScrollbars").toBool());
}

void VornGraph::createPropertiesDialog()
{
    // Has to come first: it makes the dialog, the layout and the channel label used below.
    VornWidget::createPropertiesDialog();
    dialog->setWindowTitle(tr("Graph"));
    channelLabel->setText(tr("Index Channel name ="));
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;

    layout->addWidget(new QLabel(tr("F-table Channel name ="), dialog), 4, 0, labelAlign);
    m_channel2Edit = new QLineEdit(getChannel2Name(), dialog);
    m_channel2Edit->setObjectName(QStringLiteral("channel2Edit"));
    m_channel2Edit->setMinimumWidth(320);
    layout->addWidget(m_channel2Edit, 4, 1, 1, 3, fieldAlign);

    auto zoomBox = [this](const char *property) {
        auto *box = new QDoubleSpinBox(dialog);
        // setValue clamps to this range: a zoom of 16 reached with the plus key shows as 10.0, and
        // applying the dialog then stores 10.
        box->setRange(0.1, 10.0);
        box->setDecimals(1);
        box->setSingleStep(0.1);
        box->setValue(this->property(property).toDouble());
        return box;
    };
    layout->addWidget(new QLabel(tr("Zoom X"), dialog), 8, 0, labelAlign);
    m_zoomXBox = zoomBox("TNLT_zoomx");
    layout->addWidget(m_zoomXBox, 8, 1, fieldAlign);
    layout->addWidget(new QLabel(tr("Zoom Y"), dialog), 8, 2, labelAlign);
    m_zoomYBox = zoomBox("TNLT_zoomy");
    layout->addWidget(m_zoomYBox, 8, 3, fieldAlign);

    auto checkBox = [this](const QString &text, const char *property) {
        auto *box = new QCheckBox(text, dialog);
        box->setChecked(this->property(property).toBool());
        return box;
    };
    m_tablesBox = checkBox(tr("Enable tables"), "TNLT_enableTables");
    m_tablesBox->setToolTip(
        tr("Enable the display of tables. Each time a table is creted it will be made "
           "available to be selected.")
        + QLatin1Char('\n')
        + tr("NB: modifications to a table will not be shown in the graph, use a TablePlot "
             "widget for that.")
        + QLatin1Char('\n')
        + tr("NB2: If you plan to use the Graph widget to displayspectra or signals, uncheck "
             "this option"));
    m_displaysBox = checkBox(tr("Enable Displays"), "TNLT_enableDisplays");
    m_displaysBox->setToolTip(
        tr("Enable displaying audio signals/spectra. Check thisif you plan to use the graph "
           "widget to display audiosignals and spectra using the opcodes display/dispfft"));
    m_selectorBox = checkBox(tr("Show Selector"), "TNLT_showSelector");
    m_gridBox = checkBox(tr("Show Grid"), "TNLT_showGrid");
    m_gridBox->setToolTip(tr("Show the grid. Has effect only for spectral graphs"));
    m_tableInfoBox = checkBox(tr("Show Table Information"), "TNLT_showTableInfo");
    m_scrollbarsBox = checkBox(tr("Show Scrollbars"), "TNLT_showScrollbars");
    layout->addWidget(m_tablesBox, 9, 0, fieldAlign);
    layout->addWidget(m_displaysBox, 9, 1, fieldAlign);
    layout->addWidget(m_selectorBox, 10, 0, fieldAlign);
    layout->addWidget(m_gridBox, 10, 1, fieldAlign);
    layout->addWidget(m_tableInfoBox, 11, 0, fieldAlign);
    layout->addWidget(m_scrollbarsBox, 11, 1, fieldAlign);
}

void VornGraph::applyProperties()
{
    // Needs the edit and the boxes made by createPropertiesDialog.
    setProperty("TNLT_objectName2", m_channel2Edit->text());
    setProperty("TNLT_zoomx", m_zoomXBox->value());
    setProperty("TNLT_zoomy", m_zoomYBox->value());
    // The dialog has no field for this and the next four settings, so applying it stores fixed
    // values and replaces the "auto" modes of the constructor.
    setProperty("TNLT_dispx", 1);
    setProperty("TNLT_dispy", 1);
    setProperty("TNLT_modex", QStringLiteral("lin"));
    setProperty("TNLT_modey", QStringLiteral("lin"));
    setProperty("TNLT_all", true);
    setProperty("TNLT_showSelector", static_cast<int>(m_selectorBox->checkState()));
    setProperty("TNLT_showGrid", static_cast<int>(m_gridBox->checkState()));
    setProperty("TNLT_showScrollbars", m_scrollbarsBox->isChecked());
    setProperty("TNLT_enableTables", m_tablesBox->isChecked());
    setProperty("TNLT_enableDisplays", m_displaysBox->isChecked());
    showTableInfo(m_tableInfoBox->isChecked());
    VornWidget::applyProperties();
}

QString VornGraph::getWidgetXmlText()
{
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    // A stored negative table number is written as it is, such as -5.
    writer.writeTextElement(QStringLiteral("value"), QString::number(clampedInt(m_value.load())));
    writer.writeTextElement(QStringLiteral("objectName2"), getChannel2Name());
    for (const char *name : {"zoomx", "zoomy", "dispx", "dispy"}) {
        writer.writeTextElement(
            QLatin1String(name),
            QString::number(property(QByteArray("TNLT_").append(name)).toDouble(), 'f', 8));
    }
    for (const char *name : {"modex", "modey"}) {
        writer.writeTextElement(QLatin1String(name),
                                property(QByteArray("TNLT_").append(name)).toString());
    }
    // boolText after toBool gives one spelling, whether the property holds a bool, a number or a
    // text.
    for (const char *name : {"showSelector", "showGrid", "showTableInfo", "showScrollbars",
                             "enableTables", "enableDisplays", "all"}) {
        writer.writeTextElement(QLatin1String(name),
                                boolText(property(QByteArray("TNLT_").append(name)).toBool()));
    }
    writer.writeEndElement();
    return m_xmlText;
}

QString VornGraph::getWidgetLine()
{
    const QRect place = geometry();
    // The channel name is filled in last: an earlier place would let a "%" marker inside it be
    // replaced by a later arg(). Page 2 at zoom 1 gives "table 2.000000 1.000000" before the name.
    return QStringLiteral("ioGraph {%1, %2} {%3, %4} table %5 %6 %7")
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height())
        .arg(m_value.load(), 0, 'f', 6)
        .arg(property("TNLT_zoomx").toDouble(), 0, 'f', 6)
        .arg(getChannelName());
}

QString VornGraph::getWidgetType()
{
    return QStringLiteral("BSBGraph");
}
