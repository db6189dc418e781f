// The drawing half of the graph widget: pages, the three kinds of curves, the spectrum's grid
// and peak readout, the view scaling and note names.

#include "widgets/vorngraph.h"

#include "base/clampedint.h"

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QGraphicsLineItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// One line per kHz, so the number of a line is its frequency in kHz. drawSpectrum stops at this
// count or at half the sample rate, whichever comes first, because addCurve builds no more lines
// than these.
constexpr int FrequencyLines = 48;

QPen cosmeticPen(const QColor &colour)
{
    // The scenes are stretched by different factors in x and y, so a pen measured in scene units
    // would come out thick in one direction. A cosmetic pen of width 0 stays one pixel wide at
    // each zoom.
    QPen pen(colour);
    pen.setCosmetic(true);
    pen.setWidth(0);
    return pen;
}

QGraphicsTextItem *gridLabel(QGraphicsScene *scene, const QString &html)
{
    // The label keeps its pixel size while the scene around it is stretched, and it stays hidden
    // until drawSpectrum places it. The scene owns it from addItem on, so the lists in the widget
    // hold plain pointers.
    auto *label = new QGraphicsTextItem;
    label->setDefaultTextColor(Qt::gray);
    label->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
    label->setFont(QFont(QStringLiteral("Sans"), 6));
    label->setHtml(html);
    label->hide();
    scene->addItem(label);
    return label;
}

QString labelHtml(const QString &text)
{
    return QStringLiteral("<div style=\"background:#000000;\">%1</p>").arg(text);
}

} // namespace

// The note is split into octave, pitch class and cents above the semitone below. 70.25 is class 10
// with 25 cents, "4Bb+25". Above 50 cents the name is taken from the next semitone and the
// distance counted down: 71.9 has 90 cents, so it becomes "5C-10".
QString mton(double note)
{
    static const char *const letters[12] = {"C", "C", "D", "D", "E", "F",
                                            "F", "G", "G", "A", "B", "B"};
    static const char *const accidentals[12] = {"",  "#", "",  "#", "",  "",
                                                "#", "",  "#", "",  "b", ""};
    // Infinity and NaN have no pitch class; they give an empty name.
    if (!std::isfinite(note))
        return QString();
    int octave = clampedInt(note / 12.0 - 1.0);
    int pitchClass = clampedInt(note) % 12;
    if (pitchClass < 0)
        pitchClass += 12; // negative notes: the class counted upwards from C, 0 to 11
    const int cents = clampedInt(std::round((note - std::floor(note)) * 100.0));
    auto name = [&](int octaveNumber, int cls) {
        return QString::number(octaveNumber) + QLatin1String(letters[cls])
               + QLatin1String(accidentals[cls]);
    };
    // Fractions under half a cent round to 0 and leave the plain name.
    if (cents == 0)
        return name(octave, pitchClass);
    // Exactly 50 cents, halfway between two semitones, is written as a bare plus sign: 60.5 gives
    // "4C+".
    if (cents <= 50)
        return name(octave, pitchClass) + QLatin1Char('+')
               + (cents == 50 ? QString() : QString::number(cents));
    int next = pitchClass + 1;
    // The semitone after B is the C of the next octave, so the octave has to move along with the
    // class.
    if (next == 12) {
        next = 0;
        ++octave;
    }
    return name(octave, next) + QLatin1Char('-') + QString::number(100 - cents);
}

QPoint quantizePoint(int x, int y, int gridX, int gridY)
{
    // A grid of 0 in either direction means no snapping at all, and it must not reach the
    // divisions below.
    if (gridX == 0 || gridY == 0)
        return QPoint(x, y);
    // With a grid of 5, 17 / 5 = 3.4 rounds to 3 and gives 15, while 18 / 5 = 3.6 rounds to 4 and
    // gives 20. The division is done in double, since an integer division would drop the fraction
    // before the rounding.
    return QPoint(clampedInt(std::round(double(x) / gridX)) * gridX,
                  clampedInt(std::round(double(y) / gridY)) * gridY);
}

// Each per-page list, the stack and the selector gain exactly one entry here, so a single index
// addresses the same page in all of them. A list that has no use for this kind of page still gets
// an empty entry; skipping it would shift the pages that follow.
void VornGraph::addCurve(Curve *curve)
{
    if (!curve)
        return;
    // Held until the page is complete. drawSpectrum only tries this lock, so a drawing set off
    // while the page is being built gives up instead of blocking.
    QMutexLocker locker(&m_curveMutex);
    const CurveType type = curve->get_type();
    // Tables follow one property, signals and spectra share the other. A curve that is switched
    // off gets no page and takes no index, so page numbers count the built pages and not the
    // curves offered.
    const bool enabled = type == CURVE_FTABLE ? property("TNLT_enableTables").toBool()
                                              : property("TNLT_enableDisplays").toBool();
    if (!enabled)
        return;
    QGraphicsView *view = nullptr;
    if (type == CURVE_SPECTRUM) {
        auto *spectral = new SpectralView(m_stack);
        connect(spectral, &SpectralView::mouseReleased, this, &VornGraph::mouseReleased);
        view = spectral;
    } else {
        view = new QGraphicsView(m_stack);
    }
    view->setRenderHint(QPainter::Antialiasing, type != CURVE_AUDIOSIGNAL);
    // 1 is a table, 2 a signal, 3 a spectrum. Drawing and scaling test these numbers through
    // m_pageKinds.
    const int kind = type == CURVE_FTABLE ? 1 : type == CURVE_SPECTRUM ? 3 : 2;

    // The view is the scene's parent, so deleting the view also deletes the scene and its items.
    auto *scene = new QGraphicsScene(view);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setScene(scene);
    view->setObjectName(curve->get_caption());
    view->setHorizontalScrollBarPolicy(
        property("TNLT_showScrollbars").toBool() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view->show();
    scene->setBackgroundBrush(Qt::black);

    m_tableLines.append(QList<QGraphicsLineItem *>());

    auto *marker = new QGraphicsRectItem;
    marker->setPen(cosmeticPen(QColor(250, 250, 250)));
    marker->setBrush(QColor(255, 255, 255, 100));
    marker->hide();
    scene->addItem(marker);
    m_peakMarkers.append(marker);
    auto *peakLabel = new QGraphicsTextItem;
    peakLabel->setDefaultTextColor(QColor(250, 250, 250));
    peakLabel->hide();
    peakLabel->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
    peakLabel->setFont(QFont(QStringLiteral("Sans"), 8));
    scene->addItem(peakLabel);
    m_peakLabels.append(peakLabel);

    // The range of the spectrum in dB. It has to be set before the loop below, which derives the
    // text of the level labels from it.
    m_spectrumHeight = 100.0;

    QList<QGraphicsLineItem *> lines;
    QList<QGraphicsTextItem *> dbLabels;
    QList<QGraphicsTextItem *> freqLabels;
    // Only spectrum pages have a grid. The dB lines come first in the list and the frequency lines
    // follow, so the line for k kHz is at m_dbDivisions + k.
    if (kind == 3) {
        for (int i = 0; i < m_dbDivisions; ++i) {
            auto *line = new QGraphicsLineItem;
            line->setPen(cosmeticPen(QColor(90, 90, 90)));
            line->hide(); // shown by the first drawing that places it
            scene->addItem(line);
            lines.append(line);
            // The level of the line: the outline is drawn one scene unit per dB.
            const int level =
                static_cast<int>(static_cast<float>(i) / m_dbDivisions * m_spectrumHeight);
            dbLabels.append(gridLabel(scene, labelHtml(QStringLiteral("-%1 ").arg(level))));
        }
        for (int i = 0; i < FrequencyLines; ++i) {
            auto *line = new QGraphicsLineItem;
            line->setPen(cosmeticPen(i % 2 == 0 ? QColor(90, 90, 90) : QColor(60, 60, 60)));
            line->hide();
            scene->addItem(line);
            lines.append(line);
            QString text;
            if (i % 2 == 0 && i != 0) {
                text = QStringLiteral("%1").arg(double(i), 2, 'f', 1);
                if (i % 10 == 0)
                    text += QLatin1Char('k');
                text = labelHtml(text);
            }
            freqLabels.append(gridLabel(scene, text));
        }
    }
    m_gridLines.append(lines);
    m_freqLabels.append(freqLabels);
    m_dbLabels.append(dbLabels);
    m_pageKinds.append(kind);

    auto *outline = new QGraphicsPolygonItem;
    outline->setPen(cosmeticPen(Qt::yellow));
    outline->setBrush(Qt::NoBrush);
    m_curvePolygons.append(outline);
    scene->addItem(outline);
    view->setResizeAnchor(QGraphicsView::NoAnchor);
    // Fitted again whenever the page changes size: a page made before the widget has its
    // final size would keep the curve in the small first area.
    view->viewport()->installEventFilter(this);

    QString caption = curve->get_caption().trimmed();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    {
        // The first item added to an empty combo box becomes current and signals a change. At this
        // point m_curves does not hold the page yet, so the signal is held back.
        const QSignalBlocker blocker(m_pageSelector);
        m_pageSelector->addItem(caption);
    }
    {
        // A stacked widget also announces its first page as current, hence the same precaution.
        const QSignalBlocker blocker(m_stack);
        m_stack->addWidget(view);
    }
    m_curves.append(curve);
    const int newest = static_cast<int>(m_curves.size()) - 1;
    // A table has its points from the start (a graph made during a run, after a reload of
    // the panel, gets no update of a table that does not change): drawn now.
    if (kind == 1)
        drawFtablePath(curve, newest);
    // The value can name a page before that page exists. With a value of 2, the third page is
    // shown as soon as it is added.
    if (m_value.load() == newest) {
        // The first page is the stack's current one already: shown without a switch.
        changeCurve(m_stack->currentIndex() == newest ? -2 : newest);
    }
}

// addCurve installs this filter on the viewport of a page, while the stack holds the view, which
// is the viewport's parent. The event is passed on afterwards, so the resize still takes its
// normal course.
bool VornGraph::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        const auto *viewport = static_cast<QWidget *>(watched);
        // The result is -1 for a view that clearCurves has taken out of the stack but that still
        // waits for its deletion; such a view is left alone.
        const int index = m_stack->indexOf(viewport->parentWidget());
        if (index >= 0)
            scaleGraph(index);
    }
    return VornWidget::eventFilter(watched, event);
}

void VornGraph::setCurveData(Curve *curve)
{
    // The index is -1 for a curve without a page, for example one whose kind was switched off.
    // Data for a page that is not shown is not drawn here either.
    const int index = static_cast<int>(m_curves.indexOf(curve));
    if (index < 0 || index != clampedInt(m_value.load()))
        return;
    QGraphicsView *view = getView(index);
    if (!view)
        return;
    // Drawing can fit the view again, which moves the scroll bars. Their positions are read before
    // it and put back after it, so a zoomed view stays where the user left it during updates.
    const int h = view->horizontalScrollBar()->value();
    const int v = view->verticalScrollBar()->value();
    // A table's range arrives with its points (it was not known when the page was made).
    if (m_pageKinds.value(index) == 1 && m_tableInfoShown)
        writeTableInfo(curve);
    drawGraph(curve, index);
    view->horizontalScrollBar()->setValue(h);
    view->verticalScrollBar()->setValue(v);
}

void VornGraph::clearCurves()
{
    {
        // Taking out the current page makes the stack choose another and signal it. Without the
        // blocker, slots would run for pages that are about to go as well.
        const QSignalBlocker blocker(m_stack);
        while (m_stack->count() > 0) {
            // The loop ends because removeWidget lowers the count; deleteLater alone would leave
            // the page in the stack.
            QWidget *page = m_stack->widget(0);
            m_stack->removeWidget(page);
            page->hide();
            page->deleteLater(); // the items go with their scene, the scene with its view
        }
    }
    {
        const QSignalBlocker blocker(m_pageSelector);
        m_pageSelector->clear();
    }
    // These lists hold pointers to curves and to items that die with their scenes. They are
    // emptied together, both to drop those pointers and to keep their indexes in step for the next
    // addCurve.
    m_curves.clear();
    m_pageKinds.clear();
    m_curvePolygons.clear();
    m_gridLines.clear();
    m_dbLabels.clear();
    m_freqLabels.clear();
    m_peakLabels.clear();
    m_peakMarkers.clear();
    m_tableLines.clear();
    m_peakShown = false;
    m_mouseHeld = false;
    m_peakFrequency = 1000.0;
    m_peakRun = 0; // the channel belonged to the ended run; its name stays
}

void VornGraph::drawGraph(Curve *curve, int index)
{
    switch (curve->get_type()) {
    case CURVE_SPECTRUM:
        drawSpectrum(curve, index);
        changeCurve(-2);
        break;
    case CURVE_AUDIOSIGNAL:
        drawSignalPath(curve, index);
        changeCurve(-2);
        break;
    // A table is fitted again after each drawing, because its scale comes from the curve's own
    // maximum and minimum, and these may have changed with the points.
    case CURVE_FTABLE:
        drawFtablePath(curve, index);
        scaleGraph(index);
        break;
    }
}

void VornGraph::drawFtablePath(Curve *curve, int index)
{
    QGraphicsView *view = getView(index);
    if (!view)
        return;
    const int size = static_cast<int>(curve->get_size());
    // Points closer together than a pixel are skipped. 16384 points in a width of 500 give a step
    // of 32 and 512 line segments. The inner max keeps a width of 0 from dividing, the outer one
    // keeps the step from becoming 0 for short tables.
    const int step = std::max(1, size / std::max(1, width()));
    QPainterPath path(QPointF(0, 0));
    // Scene y grows downwards, so the values are negated to make positive ones point up.
    for (int i = 0; i < size; i += step)
        path.lineTo(i, -curve->get_data(i));
    // Clearing the scene deletes its items, including the outline, label and marker made by
    // addCurve. Their pointers have to be nulled right away, since peakText and drawSpectrum read
    // these lists and rely on null for an item that is gone.
    view->scene()->clear();
    m_curvePolygons[index] = nullptr;
    m_peakLabels[index] = nullptr;
    m_peakMarkers[index] = nullptr;
    view->scene()->addPath(path, cosmeticPen(QColor(255, 255, 50)), Qt::NoBrush);
}

void VornGraph::drawSignalPath(Curve *curve, int index)
{
    QGraphicsView *view = getView(index);
    if (!view)
        return;
    // Dividing by the full-scale level brings a full-scale sample to 1 or -1, which matches the
    // fixed height of 2 that scaleGraph gives to signal pages.
    const double zeroDbfs = runValues().zeroDbfs;
    const int size = static_cast<int>(curve->get_size());
    QPainterPath path(QPointF(0, 0));
    for (int i = 0; i < size; ++i)
        path.lineTo(i, curve->get_data(i) / zeroDbfs);
    view->scene()->clear();
    m_curvePolygons[index] = nullptr;
    m_peakLabels[index] = nullptr;
    m_peakMarkers[index] = nullptr;
    // Items added later lie on top, so the zero line goes in before the curve.
    view->scene()->addLine(0, 0, size, 0, cosmeticPen(QColor(40, 40, 40)));
    view->scene()->addPath(path, cosmeticPen(QColor(255, 193, 7)), Qt::NoBrush);
}

// Drawing and peak search both read through here, so a frozen spectrum is what gets measured as
// well as what is seen. An index outside the frozen copy reads as 0.
double VornGraph::spectrumValue(Curve *curve, int i) const
{
    return m_spectrumFrozen ? m_frozenSpectrum.value(i) : curve->get_data(i);
}

// The value in dB relative to full scale: a tenth of full scale is -20. Values up to 1e-6 go
// straight to the bottom of the range, which keeps zero and negative numbers away from the
// logarithm.
double VornGraph::level(double value, double zeroDbfs) const
{
    return value > 1e-6 ? 20.0 * std::log10(value / zeroDbfs) : -m_spectrumHeight;
}

void VornGraph::drawSpectrum(Curve *curve, int index)
{
    // Waiting here could hang the GUI thread if the drawing were set off from within addCurve,
    // which holds this lock on the same thread.
    std::unique_lock<QMutex> lock(m_curveMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return; // a page is being built: the next update draws
    QGraphicsView *view = getView(index);
    QGraphicsPolygonItem *outline = m_curvePolygons.value(index);
    if (!view || !outline || m_pageKinds.value(index) != 3)
        return;
    const int n = static_cast<int>(curve->get_size());
    // A frozen copy fits only a curve with the same number of points. When the size changes, say
    // from 512 to 1024, the freeze ends and the live data is drawn.
    if (n != m_frozenSpectrum.size())
        m_spectrumFrozen = false;
    const DisplaySource::RunValues run = runValues();
    const int count = m_spectrumFrozen ? static_cast<int>(m_frozenSpectrum.size()) : n;

    // The outline starts and ends on the bottom edge, so the closing side of the polygon runs
    // along that edge. Levels are negated: 0 dB is at y 0 and -20 dB at y 20.
    QPolygonF polygon;
    polygon.reserve(count + 2);
    polygon.append(QPointF(0, m_spectrumHeight));
    for (int i = 0; i < count; ++i)
        polygon.append(QPointF(i, -level(spectrumValue(curve, i), run.zeroDbfs)));
    polygon.append(QPointF(n - 1, m_spectrumHeight));
    outline->setPolygon(polygon);

    const double sr = getSr(44100.0);
    const double nyquist = sr / 2.0;
    const int frequencyLines = clampedInt(nyquist / 1000.0);
    const QList<QGraphicsLineItem *> &lines = m_gridLines[index];
    const QList<QGraphicsTextItem *> &dbLabels = m_dbLabels[index];
    const QList<QGraphicsTextItem *> &freqLabels = m_freqLabels[index];
    if (m_gridShown) {
        // The 0 dB label keeps its original position at the top left, so it is only shown. Its
        // line would lie on the upper edge and stays hidden.
        dbLabels[0]->setVisible(true);
        for (int i = 1; i < m_dbDivisions; ++i) {
            const int y =
                static_cast<int>(static_cast<float>(i) / m_dbDivisions * m_spectrumHeight);
            lines[i]->setLine(0, y, n, y);
            lines[i]->setVisible(true);
            dbLabels[i]->setPos(0, y);
            dbLabels[i]->setVisible(true);
        }
        for (int k = 1; k < frequencyLines && k < FrequencyLines; ++k) {
            // The points cover 0 to half the sample rate evenly. With 512 points at 44100 Hz, 5
            // kHz lands at 5000 / 22050 * 512, about 116.
            const double x = k * 1000.0 / nyquist * n;
            lines[m_dbDivisions + k]->setLine(x, 0, x, m_spectrumHeight);
            lines[m_dbDivisions + k]->setVisible(true);
            freqLabels[k]->setPos(x, 0);
            freqLabels[k]->setVisible(true);
        }
    } else {
        for (int i = 0; i < m_dbDivisions; ++i) {
            lines[i]->setVisible(false);
            dbLabels[i]->setVisible(false);
        }
        for (int k = 0; k < frequencyLines && k < FrequencyLines; ++k) {
            lines[m_dbDivisions + k]->setVisible(false);
            freqLabels[k]->setVisible(false);
        }
    }

    double centre = 0.0;
    double band = 0.0;
    // While the button is down, the mouse position replaces the requested frequency. The searched
    // band then narrows with the zoom: 22050 * 0.125 is about 2756 Hz at zoom 1 and half that at
    // zoom 2. Otherwise the bandwidth is a fraction of the frequency: 0.25 at 1000 Hz searches 875
    // to 1125 Hz.
    if (m_peakShown) {
        centre = m_mouseHeld ? m_mouseFrequency : m_peakFrequency;
        band = m_mouseHeld ? nyquist / property("TNLT_zoomx").toDouble() * 0.125
                           : m_peakBandwidth * centre;
    } else if (m_mouseHeld) {
        centre = m_mouseFrequency;
        band = nyquist / property("TNLT_zoomx").toDouble() * 0.125;
    } else {
        // With no peak wanted, a named channel receives 0 instead of keeping the last frequency.
        if (!m_peakChannelName.isEmpty())
            writePeak(0.0);
        return;
    }
    const int k = static_cast<int>(spectrumGetPeak(curve, centre, band));
    const double peakLevel = level(spectrumValue(curve, k), run.zeroDbfs);

    // The corners are set off by 4 pixels in view coordinates and then mapped back, so the marker
    // covers about 8 by 8 pixels however the scene is stretched.
    const QPoint p = view->mapFromScene(QPointF(k, -peakLevel));
    m_peakMarkers[index]->setRect(
        QRectF(view->mapToScene(p - QPoint(4, 4)), view->mapToScene(p + QPoint(4, 4))));
    const QPointF t = view->mapToScene(p + QPoint(10, -12));
    // The label glides towards the peak to keep it from jittering: 30 percent of the way in x and
    // 20 percent in y per drawing. From 100 towards 200 it moves to 130 in x or 120 in y. A stored
    // coordinate that is not positive makes it jump to the target.
    const double x = m_peakLabelPos.x() > 0 ? 0.7 * m_peakLabelPos.x() + 0.3 * t.x() : t.x();
    const double y = m_peakLabelPos.y() > 0 ? 0.8 * m_peakLabelPos.y() + 0.2 * t.y() : t.y();
    m_peakLabelPos = QPointF(x, y);
    m_peakLabels[index]->setPos(m_peakLabelPos);

    const double binHz = n > 0 ? nyquist / n : 0.0;
    double frequency = k * binHz;
    // The frequency is refined between points by averaging the peak and its two neighbours,
    // weighted by their squares. With 10 Hz per point, a peak at point 5 and values 0, 2 and 1,
    // the result is (50 * 4 + 60 * 1) / 5 = 52 Hz. Near either end, or with three zeros, the
    // point's own frequency stands.
    if (k >= 2 && k < n - 2) {
        const double a = spectrumValue(curve, k - 1);
        const double b = spectrumValue(curve, k);
        const double c = spectrumValue(curve, k + 1);
        const double weight = a * a + b * b + c * c;
        if (weight > 0)
            frequency =
                ((k - 1) * binHz * a * a + k * binHz * b * b + (k + 1) * binHz * c * c) / weight;
    }
    // Each drawing moves the readout a fifth of the way: 400 Hz followed by a measured 450 shows
    // 410. A stored 0 means no history, so the first measurement is taken whole.
    m_smoothedPeakFrequency =
        m_smoothedPeakFrequency > 0 ? 0.8 * m_smoothedPeakFrequency + 0.2 * frequency : frequency;
    const double shownFrequency = m_smoothedPeakFrequency;
    // The reference pitch is note 69 and each doubling adds 12. The limit of 10 Hz also keeps 0
    // out of the logarithm.
    const QString name = shownFrequency > 10
                             ? mton(12.0 * std::log2(shownFrequency / run.a4) + 69.0)
                             : QStringLiteral("LOW");
    m_peakLabels[index]->setPlainText(
        QStringLiteral("%1 Hz (%2)").arg(clampedInt(shownFrequency + 0.5)).arg(name));
    m_peakMarkers[index]->setVisible(true);
    m_peakLabels[index]->setVisible(true);
    // The channel gets the smoothed frequency, the same one the label is made from.
    writePeak(shownFrequency);
}

QString VornGraph::peakText(int index) const
{
    // An index out of range and a label deleted with its scene both come out as null here, and the
    // text is then empty.
    const QGraphicsTextItem *label = m_peakLabels.value(index);
    return label ? label->toPlainText() : QString();
}

void VornGraph::scaleGraph(int index)
{
    QGraphicsView *view = getView(index);
    if (!view || index < 0 || index >= m_curves.size())
        return;
    Curve *curve = m_curves[index];
    const double max = curve->get_max();
    const double min = curve->get_min();
    double zx = property("TNLT_zoomx").toDouble();
    double zy = property("TNLT_zoomy").toDouble();
    // Written as a negation so that NaN is caught along with 0 and negative zooms; an unset
    // property reads as 0 and thus means no zoom.
    if (!(zx > 0))
        zx = 1.0;
    if (!(zy > 0))
        zy = 1.0;
    const double n = static_cast<double>(curve->get_size());
    QRectF sceneRect;
    QRectF fitted;
    // The extra 17 percent leaves room around the curve: a table from -1 to 1 gets the range -1.17
    // to 1.17. A table whose values are all equal would have no height to fit, so it takes the
    // fixed range in the last branch.
    if (m_pageKinds[index] == 1 && max != min) {
        const double top = -1.17 * max;
        const double h = 1.17 * (max - min);
        sceneRect = QRectF(0, top - 0.05, n, h);
        fitted = QRectF(0, top / zy, n / zx, h / zy);
    } else if (m_pageKinds[index] == 3) {
        sceneRect = QRectF(0, -3, n, m_spectrumHeight);
        // Dividing by the zoom shrinks the part that fills the view: at an x zoom of 2 half the
        // points are visible, and the scene rectangle still lets the rest be scrolled to.
        fitted = QRectF(0, -3 / zy, n / zx, m_spectrumHeight / zy);
    } else {
        sceneRect = QRectF(0, -1, n, 2);
        fitted = QRectF(0, -2 / zy, n / zx, 2 / zy);
    }
    view->setSceneRect(sceneRect);
    // Points across and levels upwards have unrelated units, so each axis is stretched on its own.
    view->fitInView(fitted, Qt::IgnoreAspectRatio);
}

unsigned long VornGraph::spectrumGetPeak(Curve *curve, double freq, double bandwidth)
{
    const double nyquist = getSr(44100.0) / 2.0;
    const long n = m_spectrumFrozen ? static_cast<long>(m_frozenSpectrum.size())
                                    : static_cast<long>(curve->get_size());
    if (n <= 0)
        return 0;
    const double half = bandwidth / 2.0;
    // The band starts at 1 Hz or higher, and its upper end never falls below its lower one.
    const double lo = std::max(freq - half, 1.0);
    const double hi = std::max(freq + half, lo);
    // Converts Hz to a point, limited to the curve. The limit is applied while the number is still
    // a double, because converting one that does not fit a long is undefined. NaN goes to 0,
    // positive infinity to the last point.
    auto toIndex = [&](double f) {
        const double position = f / nyquist * double(n);
        const long index = position >= 0 && std::isfinite(position)
                               ? static_cast<long>(std::min(position, double(n - 1)))
                               : (position > 0 ? n - 1 : 0);
        return std::min(index, n - 1);
    };
    const long i0 = toIndex(lo);
    const long i1 = toIndex(hi);
    // The upper point is not searched: 875 to 1125 Hz in 512 points at 44100 Hz covers points 20
    // to 25. A band whose ends fall on the same point gives 0, as an empty spectrum does.
    if (i0 >= i1)
        return 0;
    double best = 0.0;
    long bestIndex = 0;
    for (long i = i0; i < i1; ++i) {
        const double value = spectrumValue(curve, static_cast<int>(i));
        // Of equal values the lowest point wins, and a band holding nothing above 0 returns 0.
        if (value > best) {
            best = value;
            bestIndex = i;
        }
    }
    return static_cast<unsigned long>(bestIndex);
}

double VornGraph::getSr(double fallback)
{
    if (!m_csoundUserData && !m_source) {
        qDebug() << "getSr"
                 << ":"
                 << "csoundUserData: null";
        return fallback;
    }
    if (!m_source) {
        qDebug() << "getSr"
                 << ":"
                 << "engine null";
        return fallback;
    }
    DisplaySource::RunValues values;
    // A rate that is not positive counts as no run, since callers divide by half the result.
    if (m_source->runValues(&values) && values.sampleRate > 0)
        return values.sampleRate;
    qDebug() << "getSr"
             << ":"
             << "not running";
    return fallback;
}

// Older renderers: nothing calls them any more.

void VornGraph::drawFtable(Curve *curve, int index)
{
    QGraphicsView *view = getView(index);
    if (!view)
        return;
    const int n = static_cast<int>(curve->get_size());
    const int step = n > 1023 ? n / 1024 : 1;
    QList<QGraphicsLineItem *> &lines = m_tableLines[index];
    // Rounded up so that a last partial step gets its line too: 3000 points with a step of 2 need
    // 1500 lines, 3001 need 1501.
    const int used = (n + step - 1) / step;
    if (lines.size() != used) {
        qDeleteAll(lines);
        lines.clear();
        for (int i = 0; i < used; ++i) {
            auto *line = view->scene()->addLine(0, 0, 0, 0, cosmeticPen(QColor(255, 45, 7)));
            lines.append(line);
        }
    }
    for (int i = 0, x = 0; i < used && x < n; ++i, x += step)
        lines[i]->setLine(x, 0, x, -curve->get_data(x));
    scaleGraph(index);
}

void VornGraph::drawSpectrumPath(Curve *curve, int index)
{
    QGraphicsView *view = getView(index);
    if (!view)
        return;
    const double zeroDbfs = runValues().zeroDbfs;
    const int n = static_cast<int>(curve->get_size());
    QPainterPath path(QPointF(0, 0));
    for (int i = 0; i < n; ++i) {
        const double magnitude = std::abs(curve->get_data(i)) / zeroDbfs;
        // The level is negated as in drawSpectrum, and a magnitude of 0 goes to the bottom edge
        // instead of into the logarithm.
        path.lineTo(i, magnitude > 0 ? -20.0 * std::log10(magnitude) : m_spectrumHeight);
    }
    view->scene()->clear();
    m_curvePolygons[index] = nullptr;
    m_peakLabels[index] = nullptr;
    m_peakMarkers[index] = nullptr;
    for (int i = 1; i < m_dbDivisions; ++i) {
        const double y = i * m_spectrumHeight / m_dbDivisions;
        view->scene()->addLine(0, y, n, y, cosmeticPen(QColor(90, 90, 90)));
    }
    view->scene()->addPath(path, cosmeticPen(Qt::yellow), Qt::NoBrush);
}

void VornGraph::drawSignal(Curve *curve, int index)
{
    QGraphicsPolygonItem *outline = m_curvePolygons.value(index);
    if (!outline)
        return;
    const double zeroDbfs = runValues().zeroDbfs;
    const int n = static_cast<int>(curve->get_size());
    QPolygonF polygon;
    polygon.append(QPointF(0, 0));
    for (int i = 0; i < n; ++i)
        polygon.append(QPointF(i, curve->get_data(i) / zeroDbfs));
    // Brings the outline back to the zero line, so the closing side runs along it.
    polygon.append(QPointF(n - 1, 0));
    outline->setPolygon(polygon);
    outline->setPen(cosmeticPen(QColor(255, 193, 7)));
    outline->setBrush(Qt::NoBrush);
    m_pageSelector->setItemText(index, curve->get_caption());
}
