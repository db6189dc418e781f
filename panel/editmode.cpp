// The panel's edit mode: edit frames, selection, moves, resizes, arrangement commands, keys,
// the panel's properties dialog; creation's companions: deletion, clipboard and history.
// GUI thread only. The widget and frame lists change only here and in the registry, on the GUI
// thread and under widgetsMutex, so the GUI thread reads them without the lock; the lock is
// taken only to change them, never around calls that may come back into the panel.

#include "panel/framewidget.h"
#include "panel/panellogging.h"
#include "panel/widgetlayout.h"

#include "widgets/vornwidget.h"

#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDebug>
#include <QDialog>
#include <QDomDocument>
#include <QDomElement>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMutexLocker>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRubberBand>
#include <QScopeGuard>
#include <QWriteLocker>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

QPalette redPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Button, Qt::red);
    palette.setColor(QPalette::Window, Qt::red);
    palette.setBrush(QPalette::WindowText, QBrush(Qt::red));
    return palette;
}

// The nearest multiple of grid, halves away from zero.
int snapped(int value, int grid)
{
    if (grid <= 1)
        return value;
    return int(std::lround(double(value) / grid)) * grid;
}

QIcon colourIcon(const QColor &colour)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Edit frames and selection

void WidgetLayout::setEditMode(bool active)
{
    if (!m_editingEnabled)
        return;
    deleteEditFrames();
    if (active) {
        for (qsizetype i = 0; i < m_widgets.size(); ++i) {
            createEditFrame(m_widgets[i]);
            writeWidgetToolTip(m_widgets[i], i, m_tooltips);
        }
    }
    m_editMode = active;
}

void WidgetLayout::setEditEnabled(bool enabled)
{
    setEditMode(enabled);
    m_editingEnabled = enabled;
}

void WidgetLayout::createEditFrame(VornWidget *widget)
{
    auto *frame = new FrameWidget(this);
    frame->setPalette(redPalette());
    frame->setFramedWidget(widget);
    frame->setFocusProxy(this); // keys typed while a frame has focus reach the panel
    frame->setGeometry(widget->geometry());
    frame->setFrameShape(QFrame::Box);
    frame->show();
    frame->raise();
    {
        QMutexLocker locker(&widgetsMutex);
        m_editFrames.append(frame);
    }
    connect(frame, &FrameWidget::popUpMenu, widget, &VornWidget::popUpMenu);
    connect(frame, &FrameWidget::deselectAllSignal, this, &WidgetLayout::deselectAll);
    connect(frame, &FrameWidget::moved, this, &WidgetLayout::widgetMoved);
    connect(frame, &FrameWidget::resized, this, &WidgetLayout::widgetResized);
    connect(frame, &FrameWidget::mouseReleased, this, &WidgetLayout::markHistory);
    connect(frame, &FrameWidget::editWidget, widget, &VornWidget::openProperties);
    connect(frame, &FrameWidget::widgetSelected, this, &WidgetLayout::widgetSelectedSignal);
    connect(frame, &FrameWidget::widgetUnselected, this, &WidgetLayout::widgetUnselectedSignal);
}

void WidgetLayout::deleteEditFrames()
{
    QList<FrameWidget *> frames;
    {
        QMutexLocker locker(&widgetsMutex);
        frames.swap(m_editFrames);
    }
    // Later rather than now: the request may come from inside a frame's own event.
    for (FrameWidget *frame : std::as_const(frames)) {
        frame->disconnect(this);
        // Not the panel's proxy any more: a widget deleted while it "has" the focus through
        // its proxy clears it, and the panel would lose its keys (undo and redo among them).
        frame->setFocusProxy(nullptr);
        frame->hide();
        frame->deleteLater();
    }
}

void WidgetLayout::deselectAll()
{
    for (FrameWidget *frame : std::as_const(m_editFrames))
        frame->deselect();
}

void WidgetLayout::selectAll()
{
    for (FrameWidget *frame : std::as_const(m_editFrames))
        frame->select();
}

QList<int> WidgetLayout::selectedIndices() const
{
    QList<int> indices;
    for (int i = 0; i < m_editFrames.size() && i < m_widgets.size(); ++i) {
        if (m_editFrames[i]->isSelected())
            indices.append(i);
    }
    return indices;
}

QList<VornWidget *> WidgetLayout::selectedWidgets() const
{
    QList<VornWidget *> widgets;
    for (int i : selectedIndices())
        widgets.append(m_widgets[i]);
    return widgets;
}

void WidgetLayout::selectionChanged(QRect area)
{
    if (m_editFrames.isEmpty())
        return;
    deselectAll();
    // A one-pixel overlap is enough: the widget need not lie inside the area.
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    for (int i = 0; i < m_editFrames.size() && i < m_widgets.size(); ++i) {
        const QRect g = m_widgets[i]->geometry();
        if (g.x() <= right && g.x() + g.width() > area.x() && g.y() <= bottom
            && g.y() + g.height() > area.y())
            m_editFrames[i]->select();
    }
}

// ---------------------------------------------------------------------------------------
// Geometry

void WidgetLayout::placeWidget(int index, int x, int y)
{
    VornWidget *widget = m_widgets[index];
    widget->move(x, y);
    if (index < m_editFrames.size())
        m_editFrames[index]->move(x, y);
    // The stored truth follows, so that applying the properties again keeps the place.
    widget->setProperty("TNLT_x", x);
    widget->setProperty("TNLT_y", y);
}

void WidgetLayout::widgetMoved(std::pair<int, int> delta)
{
    for (int i : selectedIndices()) {
        const QPoint position = m_widgets[i]->pos();
        placeWidget(i, position.x() + delta.first, position.y() + delta.second);
    }
    fitToWidgets();
}

void WidgetLayout::widgetResized(std::pair<int, int> delta)
{
    for (int i : selectedIndices()) {
        VornWidget *widget = m_widgets[i];
        int width = widget->width() + delta.first;
        int height = widget->height() + delta.second;
        if (width < 6)
            width = 5;
        if (height < 6)
            height = 5;
        widget->setWidgetGeometry(widget->x(), widget->y(), width, height);
        m_editFrames[i]->resize(width, height);
        widget->setProperty("TNLT_width", width);
        widget->setProperty("TNLT_height", height);
    }
    fitToWidgets();
}

void WidgetLayout::moveSelected(int horiz, int vert, int grid)
{
    // Along the step's own axis only: the other coordinate stays, on the grid or off it.
    const QList<int> indices = selectedIndices();
    for (auto it = indices.crbegin(); it != indices.crend(); ++it) {
        const QPoint position = m_widgets[*it]->pos();
        placeWidget(*it, horiz ? snapped(position.x() + horiz, grid) : position.x(),
                    vert ? snapped(position.y() + vert, grid) : position.y());
    }
    arranged();
}

void WidgetLayout::arranged()
{
    markHistory();
    setModified(true);
}

void WidgetLayout::alignEdges(int edge)
{
    if (!m_editMode)
        return;
    const QList<int> indices = selectedIndices();
    if (indices.isEmpty())
        return;
    int reference = 0;
    for (int n = 0; n < indices.size(); ++n) {
        const QRect g = m_editFrames[indices[n]]->geometry();
        const int value = edge == 0   ? g.x()
                          : edge == 1 ? g.x() + g.width()
                          : edge == 2 ? g.y()
                                      : g.y() + g.height();
        if (n == 0)
            reference = value;
        else if (edge == 0 || edge == 2)
            reference = std::min(reference, value);
        else
            reference = std::max(reference, value);
    }
    for (int i : indices) {
        const QRect g = m_editFrames[i]->geometry();
        switch (edge) {
        case 0:
            placeWidget(i, reference, g.y());
            break;
        case 1:
            placeWidget(i, reference - g.width(), g.y());
            break;
        case 2:
            placeWidget(i, g.x(), reference);
            break;
        default:
            placeWidget(i, g.x(), reference - g.height());
            break;
        }
    }
    arranged();
}

void WidgetLayout::alignLeft()
{
    alignEdges(0);
}

void WidgetLayout::alignRight()
{
    alignEdges(1);
}

void WidgetLayout::alignTop()
{
    alignEdges(2);
}

void WidgetLayout::alignBottom()
{
    alignEdges(3);
}

void WidgetLayout::alignCentres(bool horizontally)
{
    if (!m_editMode)
        return;
    const QList<int> indices = selectedIndices();
    // The reference is the topmost frame for a horizontal centre, the leftmost for a vertical
    // one (the first in panel order on a tie).
    int reference = -1;
    for (int i : indices) {
        const QRect g = m_editFrames[i]->geometry();
        const QRect r = reference < 0 ? QRect() : m_editFrames[reference]->geometry();
        if (reference < 0 || (horizontally ? g.y() < r.y() : g.x() < r.x()))
            reference = i;
    }
    if (reference >= 0) {
        const QRect r = m_editFrames[reference]->geometry();
        const int centre = horizontally ? r.x() + r.width() / 2 : r.y() + r.height() / 2;
        for (int i : indices) {
            const QRect g = m_editFrames[i]->geometry();
            if (horizontally)
                placeWidget(i, centre - g.width() / 2, m_widgets[i]->y());
            else
                placeWidget(i, m_widgets[i]->x(), centre - g.height() / 2);
        }
    }
    arranged(); // also with nothing selected
}

void WidgetLayout::alignCenterHorizontal()
{
    alignCentres(true);
}

void WidgetLayout::alignCenterVertical()
{
    alignCentres(false);
}

void WidgetLayout::distribute(bool horizontally)
{
    if (!m_editMode)
        return;
    const auto start = [horizontally](const QRect &g) { return horizontally ? g.x() : g.y(); };
    const auto extent = [horizontally](const QRect &g) {
        return horizontally ? g.width() : g.height();
    };
    // The order: the frame reaching furthest left (or up) first, the one reaching furthest
    // right (or down) last, the others by their start as they are met.
    QList<int> order;
    int count = 0;
    int total = 0;
    int smallest = 9999;
    int largest = -9999;
    for (int i : selectedIndices()) {
        const QRect g = m_editFrames[i]->geometry();
        ++count;
        total += extent(g);
        bool placed = false;
        if (start(g) < smallest) {
            smallest = start(g);
            order.prepend(i);
            placed = true;
        }
        if (start(g) + extent(g) > largest) {
            largest = start(g) + extent(g);
            if (!placed) {
                order.append(i);
                placed = true;
            }
        }
        if (!placed) {
            const auto later = std::find_if(order.begin(), order.end(), [&](int j) {
                return start(m_editFrames[j]->geometry()) > start(g);
            });
            order.insert(later, i);
        }
    }
    if (count < 3)
        return;
    int space = largest - smallest - total;
    int gaps = count - 1;
    int position = smallest;
    for (int n = 1; n < count - 1; ++n) {
        const int gap = space / gaps; // truncates toward zero
        const int next = position + extent(m_editFrames[order[n - 1]]->geometry()) + gap;
        const QRect g = m_editFrames[order[n]]->geometry();
        if (horizontally)
            placeWidget(order[n], next, g.y());
        else
            placeWidget(order[n], g.x(), next);
        position = next;
        space -= gap;
        --gaps;
    }
    arranged();
}

void WidgetLayout::distributeHorizontal()
{
    distribute(true);
}

void WidgetLayout::distributeVertical()
{
    distribute(false);
}

// ---------------------------------------------------------------------------------------
// Stacking order

void WidgetLayout::reorderWidgets(const QList<int> &order)
{
    // The same widget objects in a new order: nothing is recreated, so the engine's graphs,
    // bindings and uuids stay as they are, and the clipboard is left alone.
    {
        QMutexLocker locker(&widgetsMutex);
        QList<VornWidget *> widgets;
        QList<FrameWidget *> frames;
        for (int i : order) {
            widgets.append(m_widgets[i]);
            if (i < m_editFrames.size())
                frames.append(m_editFrames[i]);
        }
        m_widgets.swap(widgets);
        m_editFrames.swap(frames);
    }
    rebuildChannelIndex(); // the first widget of a channel may have changed
    // Later widgets lie above earlier ones; each frame lies above its widget.
    for (int i = 0; i < m_widgets.size(); ++i) {
        m_widgets[i]->raise();
        if (i < m_editFrames.size())
            m_editFrames[i]->raise();
    }
    forgetLoadedText();
}

void WidgetLayout::sendToBack()
{
    if (!m_editMode)
        return;
    const QList<int> selected = selectedIndices();
    QList<int> order = selected;
    for (int i = 0; i < m_widgets.size(); ++i) {
        if (!selected.contains(i))
            order.append(i);
    }
    reorderWidgets(order);
    deselectAll();
    arranged();
}

void WidgetLayout::sendToFront()
{
    if (!m_editMode)
        return;
    const QList<int> selected = selectedIndices();
    QList<int> order;
    for (int i = 0; i < m_widgets.size(); ++i) {
        if (!selected.contains(i))
            order.append(i);
    }
    order += selected;
    reorderWidgets(order);
    deselectAll();
    arranged();
}

// ---------------------------------------------------------------------------------------
// Keys

int WidgetLayout::keyCode(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return event->key();
    const char16_t c = text.at(0).unicode();
    if (c >= 256)
        return 0;
    return static_cast<signed char>(static_cast<unsigned char>(c));
}

void WidgetLayout::keyPressEvent(QKeyEvent *event)
{
    if (m_editMode) {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        const int step = (modifiers & Qt::AltModifier) ? 1 : 5;
        bool handled = true;
        switch (event->key()) {
        case Qt::Key_A:
            if (modifiers & Qt::ControlModifier)
                selectAll();
            else
                handled = false;
            break;
        case Qt::Key_B:
            createNewButton();
            break;
        case Qt::Key_K:
            createNewKnob();
            break;
        case Qt::Key_S:
            createNewSlider();
            break;
        case Qt::Key_Left:
            moveSelected(-step, 0, step);
            break;
        case Qt::Key_Up:
            moveSelected(0, -step, step);
            break;
        case Qt::Key_Right:
            moveSelected(step, 0, step);
            break;
        case Qt::Key_Down:
            moveSelected(0, step, step);
            break;
        default:
            handled = false;
            break;
        }
        if (handled) {
            event->accept();
            return;
        }
    }
    if (event->isAutoRepeat() && !m_keyRepeat)
        return;
    if (event->key() == Qt::Key_D && (event->modifiers() & Qt::ControlModifier)) {
        duplicate();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        deleteSelected();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
    const int code = keyCode(event);
    if (!event->isAutoRepeat() && !m_keysDown.contains(code))
        m_keysDown.append(code);
    emit keyPressed(code);
}

void WidgetLayout::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat() || m_keyRepeat) {
        const int code = keyCode(event);
        if (!event->isAutoRepeat())
            m_keysDown.removeOne(code);
        emit keyReleased(code);
    }
    QWidget::keyReleaseEvent(event);
}

void WidgetLayout::onFocusChanged(QWidget *now)
{
    // A key down in the panel (or a widget of it) whose release will go to the widget that
    // has the keyboard now: Csound's sensekey would hold it down for ever.
    if (m_keysDown.isEmpty() || (now && (now == this || isAncestorOf(now))))
        return;
    const QList<int> down = std::exchange(m_keysDown, {});
    for (int code : down)
        emit keyReleased(code);
}

// ---------------------------------------------------------------------------------------
// The panel's properties dialog

void WidgetLayout::propertiesDialog()
{
    const auto keyboardBack = qScopeGuard([this] { takeKeyboardBack(); });
    QWidget *painted = m_contained && parentWidget() ? parentWidget() : this;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("panelPropertiesDialog"));
    dialog.resize(300, 120);
    dialog.setWindowTitle(tr("Widget Panel"));
    auto *layout = new QGridLayout(&dialog);
    m_bgCheckBox = new QCheckBox(tr("Enable Background"), &dialog);
    m_bgCheckBox->setObjectName(QStringLiteral("backgroundCheckBox"));
    m_bgCheckBox->setChecked(painted->autoFillBackground());
    layout->addWidget(m_bgCheckBox, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(new QLabel(tr("Color"), &dialog), 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    m_bgColorButton = new QPushButton(&dialog);
    m_bgColorButton->setObjectName(QStringLiteral("backgroundColorButton"));
    const QColor colour = painted->palette().color(QPalette::Button);
    m_bgColorButton->setIcon(colourIcon(colour));
    m_bgColorButton->setProperty("TNLT_color", colour);
    layout->addWidget(m_bgColorButton, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    auto *apply = new QPushButton(tr("Apply"), &dialog);
    apply->setObjectName(QStringLiteral("applyButton"));
    auto *cancel = new QPushButton(tr("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *ok = new QPushButton(tr("Ok"), &dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    layout->addWidget(apply, 9, 1, Qt::AlignCenter);
    layout->addWidget(cancel, 9, 2, Qt::AlignCenter);
    layout->addWidget(ok, 9, 3, Qt::AlignCenter);
    connect(ok, &QPushButton::released, &dialog, &QDialog::accept);
    connect(&dialog, &QDialog::accepted, this, &WidgetLayout::applyProperties);
    connect(apply, &QPushButton::released, this, &WidgetLayout::applyProperties);
    connect(cancel, &QPushButton::released, &dialog, &QDialog::close);
    connect(m_bgColorButton, &QPushButton::released, this, &WidgetLayout::selectBgColor);
    dialog.exec();
    m_bgCheckBox = nullptr;
    m_bgColorButton = nullptr;
}

void WidgetLayout::selectBgColor()
{
    if (!m_bgColorButton)
        return;
    QWidget *painted = m_contained && parentWidget() ? parentWidget() : this;
    const QColor colour =
        QColorDialog::getColor(painted->palette().color(QPalette::Button), this, QString());
    if (!colour.isValid())
        return; // cancelled
    m_bgColorButton->setProperty("TNLT_color", colour);
    m_bgColorButton->setIcon(colourIcon(colour));
}

void WidgetLayout::applyProperties()
{
    if (!m_bgCheckBox || !m_bgColorButton)
        return;
    m_themeBackground = false; // chosen by the user: the document's own
    setBackground(m_bgCheckBox->isChecked(),
                  m_bgColorButton->property("TNLT_color").value<QColor>());
    widgetChanged(nullptr);
    QWriteLocker locker(&mouseLock);
    m_mouseBut2 = 0;
}

// ---------------------------------------------------------------------------------------
// Deletion

void WidgetLayout::deleteSelected()
{
    const QList<int> indices = selectedIndices();
    // From the last down: the indices still ahead stay valid.
    for (auto it = indices.crbegin(); it != indices.crend(); ++it)
        deleteWidget(m_widgets[*it]);
    markHistory();
    setModified(true);
}

void WidgetLayout::clearWidgets()
{
    clearWidgetLayout();
    forgetLoadedText();
    widgetChanged(nullptr);
    // An edit like every other: undone by Undo, and the document's text has changed.
    markHistory();
    setModified(true);
}

// ---------------------------------------------------------------------------------------
// Clipboard

void WidgetLayout::copy()
{
    qCDebug(lcPanel) << "WidgetLayout::copy()";
    if (!m_editMode)
        return;
    QString text;
    for (VornWidget *widget : selectedWidgets())
        text += widget->getSavedXmlText() + QLatin1Char('\n');
    QGuiApplication::clipboard()->setText(text);
}

void WidgetLayout::cut()
{
    qCDebug(lcPanel) << "WidgetLayout::cut()";
    if (!m_editMode)
        return;
    copy();
    const QList<int> indices = selectedIndices();
    for (auto it = indices.crbegin(); it != indices.crend(); ++it)
        deleteWidget(m_widgets[*it]);
    markHistory();
}

void WidgetLayout::paste()
{
    qCDebug(lcPanel) << "WidgetLayout::paste()";
    if (m_editMode) {
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isEmpty())
            return; // nothing copied, or its owner has gone: the selection stays
        deselectAll();
        QDomDocument document;
        QString error;
        int line = 0;
        int column = 0;
        if (!document.setContent(QStringLiteral("<doc>") + text + QStringLiteral("</doc>"), &error,
                                 &line, &column)) {
            qCDebug(lcPanel) << "WidgetLayout::paste Parsing Error: " << error << line << column
                             << text;
            document = QDomDocument();
        }
        const QDomElement wrapper = document.documentElement();
        beginWidgetBlock(); // one channel index for the whole paste
        for (QDomElement element = wrapper.firstChildElement(QStringLiteral("bsbObject"));
             !element.isNull(); element = element.nextSiblingElement(QStringLiteral("bsbObject"))) {
            // Keeps its place and its uuid, unless a widget of the panel has that uuid; it
            // is registered with a selected frame.
            newXmlWidget(element, false, false);
        }
        endWidgetBlock();
    }
    markHistory();
}

void WidgetLayout::duplicate()
{
    if (!m_editMode)
        return;
    const QList<int> indices = selectedIndices();
    QList<QString> texts;
    for (int i : indices)
        texts.append(m_widgets[i]->getSavedXmlText());
    beginWidgetBlock();
    for (int n = 0; n < indices.size(); ++n) {
        m_editFrames[indices[n]]->deselect();
        QDomDocument document;
        document.setContent(texts[n]);
        // 20 pixels right and down, always a fresh uuid; registered with a selected frame.
        newXmlWidget(document.firstChildElement(QStringLiteral("bsbObject")), true, true);
    }
    endWidgetBlock();
    markHistory();
    setModified(true);
}

// ---------------------------------------------------------------------------------------
// History

void WidgetLayout::markHistory()
{
    const QString text = getWidgetsText();
    if (m_history.isEmpty()) {
        m_history.append(QString());
        m_historyIndex = 0;
    }
    if (m_history[m_historyIndex] == text)
        return; // an unchanged state is not recorded
    if (!m_history[m_historyIndex].isEmpty())
        ++m_historyIndex; // the empty starting entry is overwritten instead
    if (m_historyIndex >= MaxHistory) {
        m_history.removeFirst();
        --m_historyIndex;
    }
    m_history.resize(m_historyIndex + 1); // drops the entries redo would have restored
    m_history[m_historyIndex] = text;
}

void WidgetLayout::undo()
{
    if (m_historyIndex <= 0 || m_historyIndex >= m_history.size())
        return;
    --m_historyIndex;
    loadHistoryEntry();
}

void WidgetLayout::redo()
{
    if (m_historyIndex >= m_history.size() - 1)
        return;
    ++m_historyIndex;
    loadHistoryEntry();
}

void WidgetLayout::reloadWidgets()
{
    // Entry 0 is a whole panel too once the first state is recorded.
    if (m_historyIndex >= 0 && m_historyIndex < m_history.size()
        && !m_history[m_historyIndex].isEmpty())
        loadHistoryEntry();
}

void WidgetLayout::loadHistoryEntry()
{
    // An entry holds the background as it was recorded: one that followed the colour theme
    // of then follows the theme of now.
    const bool followed = m_themeBackground;
    loadXmlWidgets(m_history[m_historyIndex]);
    const QColor colour = property("TNLT_bgcolor").value<QColor>();
    if (followed && property("TNLT_bg").toBool()
        && (colour == lightThemeBackground || colour == darkThemeBackground)) {
        m_themeBackground = true;
        setBackground(true, themeBackground());
    }
    setModified(true); // the document's text changed with the panel
}

void WidgetLayout::clearHistory()
{
    m_history.clear();
    m_history.append(QString());
    m_historyIndex = 0;
}
