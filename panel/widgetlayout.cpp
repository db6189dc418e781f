/*
 * Runs one widget panel: builds widgets from XML, keeps their registry, moves values between them
 * and the engine's channels, and handles presets and displays. Each widget is made by
 * createXmlWidget, then goes through registerWidget and announceWidget; removal first takes it out
 * of the list and the channel index, waits for readers and deletes it last. A timer drives
 * updateData, which applies waiting presets, MIDI and mouse values before the displays.
 * widgetsMutex guards the widget list, layoutMutex the displays and mouseLock the mouse state. A
 * loaded text that could not be fully read is saved unchanged until an edit drops it.
 */
#include "widgetlayout.h"

#include "base/clampedint.h"
#include "base/iconnames.h"
#include "base/mousechannel.h"
#include "base/userprompt.h"
#include "panel/channelindex.h"
#include "panel/displayhandover.h"
#include "panel/enginenamecache.h"
#include "panel/framewidget.h"
#include "panel/panelexports.h"
#include "panel/panellogging.h"
#include "panel/panelxmlreader.h"
#include "panel/presetxmlreader.h"
#include "panel/showupdatemerger.h"
#include "panel/valuerepaintmerger.h"
#include "panel/widgetfactory.h"
#include "widgets/curve.h"
#include "widgets/vornbutton.h"
#include "widgets/vorncombobox.h"
#include "widgets/vornconsole.h"
#include "widgets/vorngraph.h"
#include "widgets/vornscope.h"
#include "widgets/vornslider.h"
#include "widgets/vorntext.h"
#include "widgets/vornwidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDialog>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QReadLocker>
#include <QRubberBand>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStringList>
#include <QTextStream>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QUuid>
#include <QVBoxLayout>
#include <QWriteLocker>
#include <QXmlStreamWriter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

// A widget that goes while it holds the keyboard focus hands it to its panel: hidden, it
// would pass it down the tab chain and out of the panel, and the panel's own keys (undo and
// redo among them) would then reach another window part.
void keepFocusOnPanel(QWidget *panel, QWidget *leaving)
{
    QWidget *focus = panel->window()->focusWidget(); // also in a window not active now
    // The second test catches a control inside the leaving widget that holds the focus for it. A
    // focus elsewhere, or none, is left alone.
    if (focus && (focus == leaving || leaving->isAncestorOf(focus)))
        panel->setFocus(Qt::OtherFocusReason);
}

constexpr int MaxPanelCoordinate = 4096; // panel positions and sizes are below this

// One panel element on its own line, its text escaped by the same writer as the widgets'.
QString panelElement(const char *name, const QString &text)
{
    // The result is the bare element and a newline, without an XML declaration, so the lines can
    // be put one after another inside bsbPanel.
    QString element;
    QXmlStreamWriter writer(&element);
    writer.writeTextElement(QLatin1String(name), text);
    return element + QLatin1Char('\n');
}

// The colour of r, g and b texts; invalid when one lies outside 0..255 (not a number: 0).
QColor colourOf(const QString &red, const QString &green, const QString &blue)
{
    // A missing component arrives as an empty text and reads as 0, so an element without r, g and
    // b gives black, a valid colour. The texts 300, 0, 0 give an invalid colour: nothing is
    // clamped.
    const int r = red.toInt();
    const int g = green.toInt();
    const int b = blue.toInt();
    const auto inRange = [](int c) { return c >= 0 && c <= 255; };
    if (!inRange(r) || !inRange(g) || !inRange(b))
        return QColor();
    return QColor(r, g, b);
}

QColor colourOf(const PanelXmlElement &element)
{
    return colourOf(element.rgb.value(0), element.rgb.value(1), element.rgb.value(2));
}

// "TNLT_" and the element name: the widget's property. Made once per name. position: the
// element's among its widget's, where the same name usually stood in the last widget read.
QByteArray propertyName(const QString &elementName, qsizetype position)
{
    // Remembers for each position the last name seen there with its property name. Widgets of one
    // kind usually list their elements in the same order, so the usual lookup is one string
    // comparison and no hashing: objectName first in two widgets running is found here the second
    // time.
    static QList<std::pair<QString, QByteArray>> lastWidget; // GUI thread only
    if (position >= 0 && position < lastWidget.size()
        && lastWidget.at(position).first == elementName)
        return lastWidget.at(position).second;
    // Positions from 64 up go straight to the hash, which keeps the list at 64 entries at most. On
    // a miss below that, the call with position -1 skips both list branches and gets its answer
    // from the hash part, so the recursion goes one level deep and leaves the list alone.
    if (position >= 0 && position < 64) {
        if (lastWidget.size() <= position)
            lastWidget.resize(position + 1);
        lastWidget[position] = {elementName, propertyName(elementName, -1)};
        return lastWidget.at(position).second;
    }
    static QHash<QString, QByteArray> names; // GUI thread only
    const auto found = names.constFind(elementName);
    if (found != names.constEnd())
        return found.value();
    const QByteArray name = "TNLT_" + elementName.toLocal8Bit();
    // Once 1024 names are stored the hash stops growing. Further names are converted at every
    // call, which costs time but no more memory here.
    if (names.size() < 1024) // the names of the kinds, and a few of other programs
        names.insert(elementName, name);
    return name;
}

QString freshUuid()
{
    return QUuid::createUuid().toString(); // braced, lower-case
}

// The mouse value a "_Mouse..." channel shows, or false when name is no mouse channel.
bool mouseChannelValue(const QString &name, const int values[MouseChannelCount], double *value)
{
    // values must hold MouseChannelCount entries in the order in which mouseChannelIndex counts
    // them. *value is written only on success, so the caller has to look at the result first.
    const int index = mouseChannelIndex(name);
    if (index < 0)
        return false;
    *value = values[index];
    return true;
}

// Dark text on a light window.
bool isLightTheme()
{
    // Compares the two lightnesses with each other, not with a limit: text 0 on window 240 is a
    // light theme, text 255 on window 50 a dark one. Equal values count as dark.
    const QPalette palette = QApplication::palette();
    return palette.color(QPalette::Active, QPalette::Text).lightness()
           < palette.color(QPalette::Active, QPalette::Window).lightness();
}

int relativeMouse(int value)
{
    // Positions off the panel to the left or above, and those from 4096 up, read as 0: 4095
    // passes, while -1 and 4096 give 0.
    return value >= 0 && value < MaxPanelCoordinate ? value : 0;
}

} // namespace

// What a tick uses (channels, displays, actions, background) is in place before the timer starts
// in the last line. The rubber band, the update merger and the actions get the panel as their
// parent and are deleted with it.
WidgetLayout::WidgetLayout(QWidget *parent)
    : QWidget(parent)
    , m_ownedChannels(std::make_unique<PanelChannels>(
          this, [this](bool byIndex, int number) { recallPreset(byIndex, number); }))
    , m_displays(std::make_unique<DisplayHandOver>())
{
    m_rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    m_rubberBand->hide();
    m_showUpdates = new ShowUpdateMerger(this);

    createActions();

    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The handle is kept because the sender is the application: the destructor's disconnect of the
    // panel's own signals does not cover this connection, so it is cut by its handle there.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { onFocusChanged(now); });
    setWindowTitle(tr("Widgets"));
    // Goes through setBackground so that the palette and the two properties that getWidgetsText
    // saves agree from the start.
    setBackground(true, themeBackground());

    // The tick is a member timer on the GUI thread: stopping it in the destructor is all
    // the shutdown it needs.
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    // Whole milliseconds, rounded down: a rate of 30 gives 33 ms.
    m_refreshTimer.setInterval(1000 / m_refreshRate);
    connect(&m_refreshTimer, &QTimer::timeout, this, &WidgetLayout::updateData);
    m_refreshTimer.start();
}

QColor WidgetLayout::themeBackground()
{
    return isLightTheme() ? lightThemeBackground : darkThemeBackground;
}

void WidgetLayout::applyThemeBackground()
{
    // The flag turns false when a panel text brings its own bgcolor, so a later change of theme
    // leaves the document's colour alone.
    if (m_themeBackground)
        setBackground(true, themeBackground());
}

void WidgetLayout::setRefreshRate(int rate)
{
    // A stored rate outside the range (written by hand, or by an older version) would make
    // the tick crawl or eat the GUI thread.
    m_refreshRate = std::clamp(rate, minRefreshRate, maxRefreshRate);
    // Uses the clamped member and not rate. A running timer takes the new interval without being
    // stopped and started here.
    m_refreshTimer.setInterval(1000 / m_refreshRate);
}

// The order matters. detaching goes out while the panel is whole, since the disconnect below would
// keep it from reaching anyone. Then the tick stops, the graphs let go of their curves and the
// widgets leave. The channels come last, because clearing the layout still publishes an empty
// index through them.
WidgetLayout::~WidgetLayout()
{
    emit detaching(this); // an engine that reads this panel lets it go first
    m_refreshTimer.stop();
    disconnect(this, nullptr, nullptr, nullptr);
    // Deleting the widgets moves the keyboard, while this is no panel any more.
    disconnect(m_focusWatch);
    // Before clearWidgetLayout, since it walks m_graphs, which is emptied together with the widget
    // list.
    clearGraphs();
    // Out of the list before they go, so that a late engine call finds no widget.
    clearWidgetLayout();
    // A reader already known to be stalled is not waited for a second time: the first test skips
    // the second. In the usual case both let the owner free the channels as the members are
    // destroyed.
    if (m_channels.heldByStalledReader() || !m_channels.waitForReaders()) {
        // A reader stalled inside: what it may still use is leaked rather than freed, the
        // channels themselves and the widgets they retired.
        m_channels.abandonRetired();
        (void)m_ownedChannels.release();
    }
}

// Copies the names under widgetsMutex and publishes them after the lock is gone, so the panel's
// list is not blocked while the index is exchanged. The pending flag is cleared first: a name that
// changes from here on queues another rebuild. Widgets that are new on a channel are then brought
// to its value.
void WidgetLayout::rebuildChannelIndex()
{
    m_indexRebuildQueued = false;
    QList<ChannelIndex::WidgetNames> names;
    {
        QMutexLocker locker(&widgetsMutex);
        names.reserve(m_widgets.size());
        for (VornWidget *widget : std::as_const(m_widgets))
            names.append(
                {widget, widget->getChannelName(), widget->getChannel2Name(), widget->getUuid()});
    }
    m_channels.publishIndex(names);
    keepJoinersInStep(names);
}

// Gives a widget that joins a channel the value the channel's widgets show already. Tokens found
// in m_channelMembers were there at the last rebuild; the others are newcomers. A slider at 0.7 is
// on gain and a knob at 0 is moved to gain: the slider's token is known, so it is the source, and
// the knob is set to 0.7. Widgets that were members before are not touched, even when their values
// differ.
void WidgetLayout::keepJoinersInStep(const QList<ChannelIndex::WidgetNames> &names)
{
    struct Member
    {
        VornWidget *widget;
        bool second;   // on the channel as its second channel
        QString token; // the channel, the widget's identity and the field
    };
    QHash<QString, QList<Member>> channels;
    const auto add = [&channels](const QString &channel, VornWidget *widget, const QString &id,
                                 bool second) {
        if (channel.isEmpty())
            return;
        // A control character stands between the parts, so that channel ab with identity c and
        // channel a with identity bc give different tokens. The last digit keeps the two fields of
        // one widget apart when both are on the same channel.
        channels[channel].append({widget, second,
                                  channel + QChar(0x1f) + id + QChar(0x1f)
                                      + (second ? QLatin1Char('2') : QLatin1Char('1'))});
    };
    for (const ChannelIndex::WidgetNames &widget : names) {
        // The uuid is a widget's identity across a reload (an undo brings its widgets back);
        // a widget without one is known by its address.
        const QString id = widget.uuid.isEmpty()
                               ? QString::number(reinterpret_cast<quintptr>(widget.widget), 16)
                               : widget.uuid;
        add(widget.channel, widget.widget, id, false);
        add(widget.channel2, widget.widget, id, true);
    }
    QSet<QString> members;
    members.reserve(names.size());
    for (auto channel = channels.cbegin(); channel != channels.cend(); ++channel) {
        const QList<Member> &list = channel.value();
        // Tokens are recorded before the test for a lone widget: a widget alone on its channel
        // counts as settled, and is the source when a second one joins later.
        for (const Member &member : list)
            members.insert(member.token);
        if (list.size() < 2)
            continue;
        // With no earlier member on the channel, as after a first load, the first widget in list
        // order is the source.
        const Member *source = &list.first();
        for (const Member &member : list) {
            if (m_channelMembers.contains(member.token)) {
                source = &member;
                break;
            }
        }
        // A widget can be on the channel with its second field, as a controller is with its
        // vertical one; the value is then read from that field.
        const double value =
            source->second ? source->widget->getValue2() : source->widget->getValue();
        for (const Member &member : list) {
            if (&member == source || m_channelMembers.contains(member.token))
                continue;
            const double shown =
                member.second ? member.widget->getValue2() : member.widget->getValue();
            if (shown == value)
                continue;
            if (member.second)
                member.widget->setValue2(value);
            else
                member.widget->setValue(value);
        }
    }
    // Replaced as a whole and not added to: a widget that leaves a channel loses its token and is
    // a newcomer when it comes back.
    m_channelMembers = std::move(members);
}

void WidgetLayout::scheduleChannelIndexRebuild()
{
    // Later rather than now: the change may come from inside a widget call that holds
    // widgetsMutex (a property message applied by the refresh tick).
    if (m_indexRebuildQueued)
        return;
    // Several changes before the event loop runs again end in one rebuild, since the flag stays
    // set until rebuildChannelIndex clears it.
    m_indexRebuildQueued = true;
    QMetaObject::invokeMethod(this, &WidgetLayout::rebuildChannelIndex, Qt::QueuedConnection);
}

// Makes the actions from the rows, connects them and fills the lists for the menus. The object
// name ties the tables together: a name in commands, in editOrder or in the context menu must be
// the slotName of a row, because looking up an unknown name gives a null action.
void WidgetLayout::createActions()
{
    const QString iconSet = IconNames::programIconSet();
    struct ActionRow
    {
        const char *text;
        const char *slotName; // the action's object name: the slot it stands for
        const char *icon;
    };
    // clang-format off
    static const ActionRow rows[] = {
        {QT_TR_NOOP("Cut"), "cut", nullptr},
        {QT_TR_NOOP("Copy"), "copy", nullptr},
        {QT_TR_NOOP("Paste"), "paste", nullptr},
        {QT_TR_NOOP("Reload Widgets"), "reloadWidgets", nullptr},
        {QT_TR_NOOP("Clear all widgets"), "clearWidgets", nullptr},
        {QT_TR_NOOP("Select all widgets"), "selectAll", nullptr},
        {QT_TR_NOOP("Duplicate Selected"), "duplicate", nullptr},
        {QT_TR_NOOP("Delete Selected"), "deleteSelected", nullptr},
        {QT_TR_NOOP("Properties"), "propertiesDialog", nullptr},
        {QT_TR_NOOP("Align Left"), "alignLeft", "align-horizontal-left.svg"},
        {QT_TR_NOOP("Align Right"), "alignRight", "align-horizontal-right.svg"},
        {QT_TR_NOOP("Align Top"), "alignTop", "align-vertical-top.svg"},
        {QT_TR_NOOP("Align Bottom"), "alignBottom", "align-vertical-bottom.svg"},
        {QT_TR_NOOP("Send to back"), "sendToBack", "object-order-back.svg"},
        {QT_TR_NOOP("Send to Front"), "sendToFront", "object-order-front.svg"},
        {QT_TR_NOOP("Distribute Horizontally"), "distributeHorizontal", nullptr},
        {QT_TR_NOOP("Distribute Vertically"), "distributeVertical", nullptr},
        {QT_TR_NOOP("Center Horizontally"), "alignCenterHorizontal", "align-horizontal-center.svg"},
        {QT_TR_NOOP("Center Vertically"), "alignCenterVertical", "align-vertical-center.svg"},
        {QT_TR_NOOP("Store Preset"), "savePreset", nullptr},
        {QT_TR_NOOP("New Preset"), "newPreset", nullptr},
        {QT_TR_NOOP("Recall Preset"), "loadPreset", nullptr},
    };
    // clang-format on
    QHash<QString, QAction *> byName;
    // The same tr() serves the rows here and the menu texts of the kinds, which are marked for
    // translation in the WidgetLayout context.
    const auto addAction = [this, &byName, &iconSet](const ActionRow &row) {
        auto *action = new QAction(tr(row.text), this);
        action->setObjectName(QLatin1String(row.slotName));
        // Themes without these pictures leave the actions without icons.
        const QString icon =
            row.icon ? IconNames::themeIconPath(iconSet, QLatin1String(row.icon)) : QString();
        if (!icon.isEmpty() && QFile::exists(icon))
            action->setIcon(QIcon(icon));
        byName.insert(action->objectName(), action);
        return action;
    };
    // The editing rows, then a "new widget" action per kind, then the layout and presets.
    constexpr int editingRows = 9;
    // Rows 0 to 8, Cut to Properties. A row inserted among them needs editingRows raised with it,
    // or the last of them is made after the new widget actions.
    for (int i = 0; i < editingRows; ++i)
        addAction(rows[i]);
    for (const WidgetFactory::WidgetKind &kind : WidgetFactory::kinds()) {
        // A kind without a menu text, such as the dummy row, gets no action.
        if (!kind.menuText)
            continue;
        QAction *action = addAction({kind.menuText, kind.actionName, nullptr});
        m_createActions.append(action);
        const QString word = QLatin1String(kind.word);
        // The lambda holds its own copy of the word. The two -1 stand for the current position,
        // which the context menu sets, and the empty channel asks for a default name.
        connect(action, &QAction::triggered, this,
                [this, word] { createNewWidget(word, -1, -1, QString()); });
    }
    for (std::size_t i = editingRows; i < std::size(rows); ++i)
        addAction(rows[i]);
    struct Command
    {
        const char *name;
        void (WidgetLayout::*slot)();
    };
    // clang-format off
    static const Command commands[] = {
        {"cut", &WidgetLayout::cut}, {"copy", &WidgetLayout::copy},
        {"paste", &WidgetLayout::paste}, {"reloadWidgets", &WidgetLayout::reloadWidgets},
        {"clearWidgets", &WidgetLayout::clearWidgets}, {"selectAll", &WidgetLayout::selectAll},
        {"duplicate", &WidgetLayout::duplicate}, {"deleteSelected", &WidgetLayout::deleteSelected},
        {"propertiesDialog", &WidgetLayout::propertiesDialog},
        {"alignLeft", &WidgetLayout::alignLeft}, {"alignRight", &WidgetLayout::alignRight},
        {"alignTop", &WidgetLayout::alignTop}, {"alignBottom", &WidgetLayout::alignBottom},
        {"sendToBack", &WidgetLayout::sendToBack}, {"sendToFront", &WidgetLayout::sendToFront},
        {"distributeHorizontal", &WidgetLayout::distributeHorizontal},
        {"distributeVertical", &WidgetLayout::distributeVertical},
        {"alignCenterHorizontal", &WidgetLayout::alignCenterHorizontal},
        {"alignCenterVertical", &WidgetLayout::alignCenterVertical},
    };
    // clang-format on
    for (const Command &command : commands)
        connect(byName.value(QLatin1String(command.name)), &QAction::triggered, this, command.slot);
    // savePreset and loadPreset are overloaded; the versions without arguments, which open a
    // dialog, are the ones wanted here.
    connect(byName.value(QStringLiteral("savePreset")), &QAction::triggered, this,
            qOverload<>(&WidgetLayout::savePreset));
    connect(byName.value(QStringLiteral("newPreset")), &QAction::triggered, this,
            &WidgetLayout::newPreset);
    connect(byName.value(QStringLiteral("loadPreset")), &QAction::triggered, this,
            qOverload<>(&WidgetLayout::loadPreset));

    // The widget menu's edit part; null stands for a separator.
    // clang-format off
    static const char *const editOrder[] = {
        "alignLeft", "alignRight", "alignTop", "alignBottom", nullptr,
        "alignCenterHorizontal", "alignCenterVertical", nullptr,
        "sendToBack", "sendToFront", nullptr,
        "distributeHorizontal", "distributeVertical", nullptr,
        "copy", "paste", "cut", "deleteSelected", "duplicate"};
    // clang-format on
    for (const char *name : editOrder)
        m_editActions.append(name ? byName.value(QLatin1String(name)) : nullptr);
    for (const char *name : {"savePreset", "newPreset", "loadPreset"})
        m_presetActions.append(byName.value(QLatin1String(name)));
    m_actionsByName = byName;
}

// The menu lives on the stack and goes when it closes, while the actions belong to the panel and
// are shown again by the next menu.
void WidgetLayout::createContextMenu(QContextMenuEvent *event)
{
    if (!event)
        return;
    QMenu menu(this);
    QMenu *create = menu.addMenu(tr("New Widget", "New Widget submenu in widget layout popup"));
    create->setObjectName(QStringLiteral("newWidgetMenu"));
    addCreateWidgetActionsToMenu(*create);
    menu.addSeparator();
    QMenu *edit = menu.addMenu(tr("Edit", "Edit menu in widget layout right-click menu"));
    for (const char *name : {"cut", "copy", "paste", "selectAll", "deleteSelected", "clearWidgets"})
        edit->addAction(m_actionsByName.value(QLatin1String(name)));
    menu.addSeparator();
    QMenu *presetMenu = menu.addMenu(tr("Presets", "Preset submenu in widget layout popup"));
    for (const char *name : {"savePreset", "loadPreset", "newPreset"})
        presetMenu->addAction(m_actionsByName.value(QLatin1String(name)));
    menu.addSeparator();
    menu.addAction(m_actionsByName.value(QStringLiteral("propertiesDialog")));
    menu.addAction(m_actionsByName.value(QStringLiteral("reloadWidgets")));
    // Set before exec, which returns only once the menu is done with: a New Widget action
    // triggered meanwhile reads this position and puts its widget where the right click was.
    setCurrentPosition(event->pos());
    menu.exec(event->globalPos());
}

void WidgetLayout::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_editingEnabled)
        return;
    createContextMenu(event);
    event->accept();
}

void WidgetLayout::addCreateWidgetActionsToMenu(QMenu &menu)
{
    for (QAction *action : std::as_const(m_createActions))
        menu.addAction(action);
}

// The list holds null where the menu has a separator, so a caller must test each entry before
// using it.
QList<QAction *> WidgetLayout::getParentActionList()
{
    return m_editActions;
}

QList<QAction *> WidgetLayout::getPresetActions()
{
    return m_presetActions;
}

// ---------------------------------------------------------------------------------------
// Panel XML

void WidgetLayout::warnMoreThanOnePanel(const QString &fileName)
{
    const QString file =
        fileName.isEmpty() ? tr("The csd file") : tr("The csd file %1").arg(fileName);
    UserPrompt::warning(this, tr("Tonelith"),
                        tr("%1 contains more than one widget panel!\nThis is not "
                           "supported by the current version,\nAdditional widget panels "
                           "will be lost if the file is saved!")
                            .arg(file));
}

// Replaces the panel's widgets by those of text. It reads first and leaves on failure with the old
// widgets untouched; then it takes the old ones out, makes the new ones, retires the old,
// publishes the channel index, fits the panel and shows it. While m_loading is set, registerWidget
// leaves index, fit and edit frames to the end of the load.
void WidgetLayout::loadXmlWidgets(QString text)
{
    m_xmlFormat = true;
    const PanelXmlRead read = readPanelXml(text);
    if (!read.wellFormed) {
        // The old widgets stay; the unreadable text is what the document saves until the
        // panel is edited, so that a damaged panel is never replaced by the old one.
        UserPrompt::warning(this, tr("Tonelith"), tr("Widgets can't be read! No widgets created."));
        qCDebug(lcPanel) << "WidgetLayout::loadXmlWidgets Error parsing xml text! Aborting."
                         << read.errorLine << read.errorMessage;
        // getWidgetsText returns this text word for word while the flag is set; the first edit
        // drops it through forgetLoadedText.
        m_loadedText = text;
        m_keepLoadedText = true;
        return;
    }
    const int panelCount = read.panelCount;
    if (panelCount == 0) {
        qCDebug(lcPanel) << "WidgetLayout::loadXmlWidgets no bsbPanel element! Aborting.";
        return;
    }
    if (panelCount > 1)
        warnMoreThanOnePanel();

    // Widgets made while the panel is hidden appear with it in one pass at the end: shown one
    // by one into a visible panel, each would look for the widget under the mouse among all
    // the others and add its region to the next repaint's, both growing with the panel. A
    // panel that is a window of its own stays (hiding would unmap it): it only holds its
    // repaints until the end.
    const bool hideWhileLoading = !isWindow() && isVisible();
    // Saved, not taken to be true: a caller may have turned updates off already, and the end puts
    // back what was found here.
    const bool updates = updatesEnabled();
    if (hideWhileLoading)
        hide();
    setUpdatesEnabled(false);
    // The old widgets go once the new ones are made: their deletions, posted first, would
    // make every event a new widget posts search past them.
    bool readersPast = false;
    // readersPast tells whether the readers of the old index have left. It is needed further down,
    // when retireWidget chooses between deleting a widget and parking it.
    const QList<VornWidget *> replaced = takeAllWidgets(&readersPast);
    m_loading = true;
    m_loadedUuids.clear();
    m_keepLoadedText = false;
    // The highest result of all nodes. Widgets give their version, panel settings 0, and the
    // negative codes cannot lower it, so a panel without widgets ends at 0 and counts as an older
    // format.
    int newestVersion = 0;
    bool skipped = false;
    bool unknownKinds = false;
    // A document type may declare entities that the text of one widget element lacks: there
    // the widgets keep their elements as a document model reads them.
    QDomDocument declared;
    QList<QDomElement> declaredObjects;
    // Only a text with a document type is parsed a second time, since a document model of a large
    // panel is costly.
    if (read.hasDocumentType && declared.setContent(text)) {
        const QDomElement panel =
            declared.elementsByTagName(QStringLiteral("bsbPanel")).item(0).toElement();
        // Collects the direct children in document order. node.index is used for this list and for
        // read.objects alike, so both must count the objects in the same way.
        for (QDomElement object = panel.firstChildElement(QStringLiteral("bsbObject"));
             !object.isNull(); object = object.nextSiblingElement(QStringLiteral("bsbObject")))
            declaredObjects.append(object);
    }
    // Nodes are applied in document order, so of two equal panel settings the later one holds, and
    // the widgets enter the list in the order in which they were written. kept stays null for
    // ordinary texts, and the widget then keeps its piece of the source text.
    for (const PanelXmlNode &node : read.nodes) {
        const QDomElement *kept =
            node.kind == PanelXmlNode::Object && node.index < declaredObjects.size()
                ? &declaredObjects[node.index]
                : nullptr;
        const int result = parsePanelNode(read, node, kept);
        // The result is -1 for an element name nobody knows and -2 for a widget that could not be
        // made. The warning for -1 comes for each such node, while unknown kinds are gathered into
        // one message at the end.
        if (result == -1) {
            qCDebug(lcPanel) << "WidgetLayout::loadXmlWidgets Error in Xml node parsing";
            UserPrompt::warning(this, tr("Tonelith"),
                                tr("There is unrecognized widget information in the file\nIt "
                                   "may be saved with errors."));
            skipped = true;
        } else if (result == -2) {
            unknownKinds = true;
            skipped = true;
        } else if (node.name == QLatin1String("bsbGroup")) {
            // A bsbGroup gives 0 like a setting that was read, though nothing is made of it. It
            // needs this test of its own so that the loaded text is kept for saving.
            skipped = true;
        }
        newestVersion = qMax(newestVersion, result);
    }
    m_loading = false;
    m_loadedUuids.clear();
    m_loadedUuids.squeeze();
    for (VornWidget *widget : replaced)
        retireWidget(widget, readersPast);
    // takeAllWidgets has published an empty index, so the engine finds the new widgets by channel
    // only from here on.
    rebuildChannelIndex();
    // The old widgets still exist until the event loop deletes them, but retireWidget has hidden
    // them, and hidden children do not count in the rectangle the fit uses.
    fitToWidgets();
    // The new widgets take their values into their controls before they are first painted:
    // left to the next refresh tick, every control would ask for a repaint of its own.
    {
        QMutexLocker locker(&widgetsMutex);
        for (VornWidget *widget : std::as_const(m_widgets)) {
            if (widget->isValueChanged() || widget->isValue2Changed())
                widget->refreshWidget();
        }
    }
    // Updates come back before the panel is shown, so its first paint takes in all the new widgets
    // together.
    setUpdatesEnabled(updates);
    if (hideWhileLoading)
        show();

    if (newestVersion > 2) {
        qCDebug(lcPanel) << "WidgetLayout::loadXmlWidgets Newer Widget Format version";
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("The file was saved by a more recent version of Tonelith.\nSome "
                               "features may not be available and will not be saved!"));
    } else if (newestVersion < 2) {
        qCDebug(lcPanel) << "Older widget format.";
    }
    if (unknownKinds) {
        UserPrompt::warning(this, tr("Tonelith"),
                            tr("This panel holds widgets of kinds that cannot be shown here; "
                               "they were left out.\nThe panel is saved as it was read unless "
                               "you change it."));
    }
    // With several panels in the text the user has been warned that the others are lost on saving,
    // so the text is kept for a single panel only.
    if (skipped && panelCount == 1) {
        m_loadedText = text;
        m_keepLoadedText = true;
    }
    // Called although the mode is on already: the old frames went with the old widgets and
    // registerWidget makes none during a load, so the new widgets get theirs here.
    if (m_editMode)
        setEditMode(true);
    qCDebug(lcPanel) << "Finished loading xml widgets";
}

// Applies one child of the panel element. The result is a widget's version (0 when it is missing
// or no number), 0 for a panel setting, -1 for a name it does not know and -2 when no widget could
// be made.
int WidgetLayout::parsePanelNode(const PanelXmlRead &read, const PanelXmlNode &node,
                                 const QDomElement *kept)
{
    const QString &name = node.name;
    if (node.kind == PanelXmlNode::Object) {
        int version = 0; // its text is the widget's, read there
        createXmlWidget(read.objects.at(node.index), read.source, false, false, &version, kept);
        return version;
    }
    // A node that is no element (a comment, text) has no text and no attributes; its name
    // is what it is taken by.
    static const PanelXmlElement noElement;
    const PanelXmlElement &element =
        node.kind == PanelXmlNode::Element ? read.elements.at(node.index) : noElement;
    if (name == QLatin1String("bsbObject")) {
        qCDebug(lcPanel) << "WidgetLayout::newXmlWidget ERROR widget has not been created!";
        return -2; // a processing instruction of that name: no type
    }
    const QString &text = element.text;
    if (name == QLatin1String("label")) {
        setWindowTitle(text);
    } else if (name == QLatin1String("objectName")) {
        m_panelObjectName = text;
    } else if (name == QLatin1String("x") || name == QLatin1String("y")
               || name == QLatin1String("width") || name == QLatin1String("height")) {
        const int value = text.toInt(); // not an integer: 0, and taken
        // A number outside 0 to 4095 is passed over and the old setting stays: a width of 5000
        // changes nothing, a width of 4095 is taken.
        if (value >= 0 && value < MaxPanelCoordinate) {
            if (name == QLatin1String("x"))
                m_outerX = value;
            else if (name == QLatin1String("y"))
                m_outerY = value;
            else if (name == QLatin1String("width"))
                m_outerWidth = value;
            else
                m_outerHeight = value;
        }
    } else if (name == QLatin1String("visible")) {
        // Only the exact text true counts; True or 1 gives false.
        m_panelVisible = text == QLatin1String("true");
    } else if (name == QLatin1String("uuid")) {
        m_panelUuid = text;
    } else if (name == QLatin1String("bgcolor")) {
        m_themeBackground = false; // the document's own
        setBackground(element.attribute(QLatin1String("mode")) == QLatin1String("background"),
                      colourOf(element));
    } else if (name == QLatin1String("bsbGroup")) {
        qCDebug(lcPanel) << "bsbGroup not implemented";
    } else {
        qCDebug(lcPanel) << "WidgetLayout::parseXmlNode unknown node name: " << name;
        return -1;
    }
    return 0;
}

// Makes a bare widget and connects its values to the panel as the connection bits of its row say.
// It is not in the panel's list yet and has no settings. An unknown type gives null and leaves
// *kindFound as it was.
VornWidget *WidgetLayout::createWidgetOfKind(const QString &type,
                                             const WidgetFactory::WidgetKind **kindFound)
{
    using namespace WidgetFactory;
    const WidgetKind *kind = kindForType(type);
    if (!kind)
        return nullptr;
    VornWidget *widget = kind->create(type, this);
    // Set before the description is applied, so that the first applyInternalProperties already
    // works with the panel's font settings.
    if (kind->connections & PanelFonts) {
        if (auto *text = qobject_cast<VornText *>(widget)) {
            text->setFontOffset(m_fontOffset);
            text->setFontScaling(m_fontScaling);
        }
    }
    if (kind->connections & QueuesEvents) {
        if (auto *button = qobject_cast<VornButton *>(widget))
            connect(button, &VornButton::queueEventSignal, this, &WidgetLayout::queueEvent);
    }
    // The widget has two signals called newValue, which differ in the second type of the pair. A
    // row may carry both bits, as the one for buttons does, and then both connections are made.
    if (kind->connections & TextValues) {
        connect(widget, qOverload<std::pair<QString, QString>>(&VornWidget::newValue), this,
                qOverload<std::pair<QString, QString>>(&WidgetLayout::newValue));
    }
    if (kind->connections & NumericValues) {
        connect(widget, qOverload<std::pair<QString, double>>(&VornWidget::newValue), this,
                qOverload<std::pair<QString, double>>(&WidgetLayout::newValue));
    }
    if (kindFound)
        *kindFound = kind;
    return widget;
}

// Puts a registered widget into the panel's special lists and tells the engine's side of it, by
// the membership bits of its row. The cast in a branch must succeed as well: a kind added with a
// bit that does not fit its class simply stays out of that list.
void WidgetLayout::announceWidget(VornWidget *widget, const WidgetFactory::WidgetKind *kind)
{
    using namespace WidgetFactory;
    // Remembered for the deletion, when forgetWidgetKind needs the row again to know which lists
    // to clean.
    m_widgetKinds.insert(widget, kind);
    const unsigned lists = kind->lists;
    if (lists & Buttons) {
        if (auto *button = qobject_cast<VornButton *>(widget))
            emit registerButton(button);
    }
    if (lists & Graphs) {
        if (auto *graph = qobject_cast<VornGraph *>(widget)) {
            connect(graph, &VornGraph::requestUpdateCurve, this, &WidgetLayout::processUpdateCurve,
                    Qt::UniqueConnection);
            {
                // A graph made during a run shows the curves that are there already.
                QMutexLocker locker(&layoutMutex);
                for (Curve *curve : m_displays->curves())
                    graph->addCurve(curve);
            }
            m_graphs.append(graph);
            emit requestCsoundUserData(graph);
            emit registerGraph(graph);
        }
    }
    if (lists & Scopes) {
        if (auto *scope = qobject_cast<VornScope *>(widget)) {
            m_scopes.append(scope);
            emit registerScope(scope);
        }
    }
    if (lists & Consoles) {
        if (auto *console = qobject_cast<VornConsole *>(widget))
            m_consoles.append(console);
    }
    if (lists & RunRecord)
        emit requestCsoundUserData(widget);
}

// take() removes the entry as it reads it, so a second call for the same widget finds nothing to
// do. The casts need a living object; in deleteWidget it still is one, as retireWidget only puts
// the deletion off.
void WidgetLayout::forgetWidgetKind(VornWidget *widget)
{
    using namespace WidgetFactory;
    const WidgetKind *kind = m_widgetKinds.take(widget);
    if (!kind)
        return;
    if (kind->lists & Consoles)
        m_consoles.removeAll(qobject_cast<VornConsole *>(widget));
    if (kind->lists & Graphs)
        m_graphs.removeAll(qobject_cast<VornGraph *>(widget));
    if (kind->lists & Scopes)
        m_scopes.removeAll(qobject_cast<VornScope *>(widget));
}

// Turns the node back into text and reads that as a loaded panel's widgets are read, so both ways
// end in the same widget. Returns the widget's version, -1 for a null node and -2 for a type no
// kind reads.
int WidgetLayout::newXmlWidget(QDomNode node, bool offset, bool newUuid)
{
    if (node.isNull()) {
        qCDebug(lcPanel) << "WidgetLayout::newXmlWidget null element! Aborting.";
        return -1;
    }
    // Read as a loaded panel's widgets are: from its text.
    QString text;
    QTextStream stream(&text);
    // An indent of -1 adds no whitespace or line breaks of its own, so none get into the source
    // text the widget keeps.
    node.save(stream, -1);
    stream.flush();
    PanelXmlObject object;
    QString source;
    readPanelXmlObject(text, &object, &source);
    int version = 0;
    createXmlWidget(object, source, offset, newUuid, &version);
    return version;
}

// Makes one widget from its description. Almost every child element becomes a dynamic property,
// TNLT_ plus its name, with a type chosen by the name; applyInternalProperties then puts them to
// use together. offset moves the widget by 20 in both directions, and newUuid gives it a new
// identity. When no kind reads the type, the result is null and *version is -2.
VornWidget *WidgetLayout::createXmlWidget(const PanelXmlObject &object, const QString &source,
                                          bool offset, bool newUuid, int *version,
                                          const QDomElement *kept)
{
    const QString &type = object.type;
    *version = object.version.toInt();
    const WidgetFactory::WidgetKind *kind = nullptr;
    VornWidget *widget = createWidgetOfKind(type, &kind);
    if (!widget) {
        qCDebug(lcPanel) << type << " not implemented";
        qCDebug(lcPanel) << "WidgetLayout::newXmlWidget ERROR widget has not been created!";
        *version = -2;
        return nullptr;
    }

    std::optional<int> midiChannel;
    std::optional<int> midiCc;
    QList<VornWidget::ReadChild> readChildren;
    readChildren.reserve(object.children.size());
    for (qsizetype position = 0; position < object.children.size(); ++position) {
        const PanelXmlElement &child = object.children.at(position);
        const QString &name = child.name;
        // Every child is recorded, also the item list that sets no property below, so that
        // keepXmlSource gets the complete list in document order.
        readChildren.append({name, child.start, child.end, QString()});
        const QString &text = child.value;
        QVariant value;
        if (name == QLatin1String("color") || name == QLatin1String("bgcolor")) {
            value = colourOf(child);
            // The mode background turns the background on from either element, while nobackground
            // counts on bgcolor alone.
            const QString mode = child.attribute(QLatin1String("mode"));
            if (mode == QLatin1String("background"))
                widget->setProperty("TNLT_bgcolormode", true);
            else if (mode == QLatin1String("nobackground") && name == QLatin1String("bgcolor"))
                widget->setProperty("TNLT_bgcolormode", false); // a line edit has one by default
        } else if (name == QLatin1String("value") || name == QLatin1String("resolution")
                   || name == QLatin1String("minimum") || name == QLatin1String("maximum")
                   || name == QLatin1String("pressedValue")) {
            value = text.toDouble(); // C locale; 0 when not a number
        } else if (name == QLatin1String("x") || name == QLatin1String("y")) {
            // Added up as doubles, so that a coordinate near the largest int plus 20 does not
            // overflow before it is clamped.
            value = clampedCoordinate(double(text.toInt()) + (offset ? 20 : 0));
        } else if (name == QLatin1String("width") || name == QLatin1String("height")) {
            value = clampedCoordinate(text.toInt()); // a place plus a size stays an int
        } else if (name == QLatin1String("fontsize") || name == QLatin1String("precision")
                   || name == QLatin1String("borderwidth") || name == QLatin1String("borderradius")
                   || name == QLatin1String("selectedIndex")) {
            value = text.toInt();
        } else if (name == QLatin1String("midichan")) {
            value = text.toInt();
            // Noted besides the property, because the MIDI binding is made after the loop, when
            // both halves have been seen in whatever order they came.
            midiChannel = value.toInt();
        } else if (name == QLatin1String("midicc")) {
            value = text.toInt();
            midiCc = value.toInt();
        } else if (name == QLatin1String("randomizable") || name == QLatin1String("selected")
                   || name == QLatin1String("visible")) {
            value = text == QLatin1String("true");
            const QString group = child.attribute(QLatin1String("group"));
            // The group is an attribute of the element, not a child, so it gets a property of its
            // own. Without the attribute none is set.
            if (name == QLatin1String("randomizable") && !group.isEmpty())
                widget->setProperty("TNLT_randomizableGroup", group.toInt());
        } else if (name == QLatin1String("mouseControl")) {
            value = text;
            // A slider keeps how a press in its groove acts ("jump": the handle goes there).
            const QString act = child.attribute(QLatin1String("act"));
            if (!act.isEmpty() && qobject_cast<VornSlider *>(widget))
                widget->setProperty("TNLT_mouseControlAct", act);
        } else if (name == QLatin1String("bsbDropdownItemList")) {
            const QString mode = child.attribute(QLatin1String("mode"));
            if (mode == QLatin1String("value") || mode == QLatin1String("string"))
                qCDebug(lcPanel) << "bsbDropdownItem modes not implemented!";
            if (auto *comboBox = qobject_cast<VornComboBox *>(widget)) {
                for (const PanelXmlElement::Item &item : child.items)
                    comboBox->addItem(item.name, item.value.toDouble(), item.stringValue);
            }
            // The items went straight into the control, so the list gets no TNLT_ property.
            continue;
        } else if (name == QLatin1String("uuid")) {
            // An empty uuid, or one that is to be replaced, gets a fresh value. So does one that
            // another widget of the panel holds: the widget read first keeps it. During a load or
            // a block each uuid given out must go into m_loadedUuids, since uuidFree looks nowhere
            // else then.
            QString candidate = text;
            if (candidate.isEmpty() || newUuid)
                candidate = freshUuid();
            while (!uuidFree(candidate))
                candidate = freshUuid();
            if (m_loading || m_blockLoading)
                m_loadedUuids.insert(candidate);
            value = candidate;
        } else {
            value = text;
        }
        widget->setProperty(propertyName(name, position).constData(), value);
    }
    // The binding registerWidgetChannel and registerWidgetController would make between
    // them, appended at once: a new widget has none to look for among the others.
    if (midiCc || (midiChannel && *midiChannel >= 0)) {
        // A missing half gets a default. midicc 7 alone gives channel 0 and controller 7; midichan
        // 3 alone gives channel 3 and controller 1; a negative midichan alone makes no binding.
        // The tick compares with channels 1 to 16, so a binding on channel 0 matches no message.
        registeredControllers.append(
            {midiChannel && *midiChannel >= 0 ? *midiChannel : 0, midiCc ? *midiCc : 1, widget});
    }
    if (kept)
        widget->keepXmlElement(*kept); // a text with a document type: see loadXmlWidgets
    else
        widget->keepXmlSource(source, object.start, object.end, std::move(readChildren));
    // Applied before registerWidget, which reads the widget's channel names, writes its tooltip
    // and shows it: its settings must be in force by then.
    widget->applyInternalProperties();
    registerWidget(widget);
    announceWidget(widget, kind);
    return widget;
}

QColor WidgetLayout::getColorFromElement(QDomElement element)
{
    // A missing component gives a null element, whose text is empty and counts as 0.
    const auto component = [&element](const char *name) {
        return element.firstChildElement(QLatin1String(name)).text();
    };
    return colourOf(component("r"), component("g"), component("b"));
}

// Opens a block in which many widgets are added one after another. endWidgetBlock must follow, as
// it shows the panel again and publishes the index. The present widgets stay, so their uuids go
// into the set that uuidFree consults during the block.
void WidgetLayout::beginWidgetBlock()
{
    m_blockLoading = true;
    // As a load does: a widget shown on a visible panel would clip the others and add its
    // region to the next repaint's, both growing with the panel.
    m_blockHidden = !isWindow() && isVisible();
    m_blockUpdates = updatesEnabled();
    // Read before hide(), which takes the focus away from the panel.
    m_blockFocus = hasFocus();
    if (m_blockHidden)
        hide();
    setUpdatesEnabled(false);
    m_loadedUuids.clear();
    QMutexLocker locker(&widgetsMutex);
    for (VornWidget *widget : std::as_const(m_widgets))
        m_loadedUuids.insert(widget->getUuid());
}

void WidgetLayout::endWidgetBlock()
{
    m_blockLoading = false;
    m_loadedUuids.clear();
    m_loadedUuids.squeeze();
    rebuildChannelIndex();
    fitToWidgets();
    // Updates return to what beginWidgetBlock found, then the panel is shown, and the focus comes
    // last, since a hidden panel would not receive it at once.
    setUpdatesEnabled(m_blockUpdates);
    if (m_blockHidden)
        show();
    if (m_blockFocus)
        setFocus(); // the paste came from the keyboard: the panel keeps taking it
}

bool WidgetLayout::uuidFree(QString uuid)
{
    // A load starts from an empty panel: the uuids it has given out are all there is.
    if (m_loading || m_blockLoading)
        return !m_loadedUuids.contains(uuid);
    // Walks the whole list, which is fine for a single widget. In a load that would grow with the
    // square of the panel, which the set above avoids.
    QMutexLocker locker(&widgetsMutex);
    for (VornWidget *widget : std::as_const(m_widgets)) {
        if (widget->getUuid() == uuid)
            return false;
    }
    return true;
}

// Returns the kept text word for word when there is one. Otherwise it writes the panel's settings
// and then each widget's saved text, in list order. The two locks are taken one after the other,
// not one inside the other.
QString WidgetLayout::getWidgetsText()
{
    if (m_keepLoadedText)
        return m_loadedText;
    QStringList pieces;
    pieces << QStringLiteral("<bsbPanel>\n");
    {
        QMutexLocker locker(&layoutMutex);
        pieces << panelElement("label", windowTitle())
               << panelElement("objectName", m_panelObjectName)
               << panelElement("x", QString::number(m_outerX))
               << panelElement("y", QString::number(m_outerY))
               << panelElement("width", QString::number(m_outerWidth))
               << panelElement("height", QString::number(m_outerHeight))
               << panelElement("visible",
                               m_panelVisible ? QStringLiteral("true") : QStringLiteral("false"))
               << panelElement("uuid", m_panelUuid);
        // Taken from the properties that setBackground leaves and not from the palette, which for
        // a contained panel is set on its parent.
        const bool background = property("TNLT_bg").toBool();
        const QColor colour = property("TNLT_bgcolor").value<QColor>();
        pieces << QStringLiteral("<bgcolor mode=\"%1\">\n")
                      .arg(background ? QStringLiteral("background")
                                      : QStringLiteral("nobackground"))
               << QStringLiteral("<r>%1</r>\n").arg(colour.red())
               << QStringLiteral("<g>%1</g>\n").arg(colour.green())
               << QStringLiteral("<b>%1</b>\n").arg(colour.blue())
               << QStringLiteral("</bgcolor>\n");
    }
    {
        QMutexLocker locker(&widgetsMutex);
        for (VornWidget *widget : std::as_const(m_widgets))
            pieces << widget->getSavedXmlText() << QStringLiteral("\n");
    }
    pieces << QStringLiteral("</bsbPanel>");
    return pieces.join(QString());
}

// Writes the widgets alone, without the panel's own settings. With nothing selected the result is
// an empty bsbPanel element.
QString WidgetLayout::getSelectedWidgetsText()
{
    QString text = QStringLiteral("<bsbPanel>\n");
    for (VornWidget *widget : selectedWidgets())
        text += widget->getSavedXmlText() + QLatin1Char('\n');
    return text + QStringLiteral("</bsbPanel>");
}

void WidgetLayout::clearWidgetLayout()
{
    bool readersPast = false;
    for (VornWidget *widget : takeAllWidgets(&readersPast))
        retireWidget(widget, readersPast);
}

// Empties the panel and hands the old widgets to the caller, who must retire each of them. The
// swap under the lock means that another thread finds either the full list or an empty one.
// *readersPast is false when a reader of the old index has not left.
QList<VornWidget *> WidgetLayout::takeAllWidgets(bool *readersPast)
{
    QList<VornWidget *> widgets;
    {
        QMutexLocker locker(&widgetsMutex);
        widgets.swap(m_widgets);
        m_widgetCount = 0;
    }
    // Nobody reaches them through the list or the index any more once the readers of the
    // old index are gone.
    rebuildChannelIndex();
    *readersPast = m_channels.waitForReaders();
    // Frames and widgets share their indices, so the frames cannot stay once the list is empty.
    deleteEditFrames();
    // Nobody reaches them through the list any more: the engine cannot be inside one.
    m_consoles.clear();
    m_graphs.clear();
    m_scopes.clear();
    m_widgetKinds.clear();
    // The bindings hold bare pointers to the widgets. refreshWidgets may be walking a copy of them
    // at this moment; it asks isBound before each use, which answers no from here on.
    clearWidgetControllers();
    return widgets;
}

void WidgetLayout::retireWidget(VornWidget *widget, bool readersPast)
{
    keepFocusOnPanel(this, widget);
    // Later rather than now: the request may come from inside this widget (its menu or
    // dialog is still on the stack), and a late signal of it must not reach the panel.
    widget->disconnect(this);
    // Here the panel is the sender and the widget the receiver; the line above cut the other
    // direction.
    disconnect(widget);
    widget->hide();
    // deleteLater frees the widget once control is back in the event loop. Otherwise the channels
    // hold on to it, and freeRetired in updateData sees to it later.
    if (readersPast)
        widget->deleteLater();
    else
        m_channels.retireWidget(widget); // a stalled reader may be inside it
}

// ---------------------------------------------------------------------------------------
// Registry

void WidgetLayout::registerWidget(VornWidget *widget)
{
    if (!widget)
        return;
    {
        QMutexLocker locker(&widgetsMutex);
        connect(widget, &VornWidget::widgetChanged, this,
                qOverload<VornWidget *>(&WidgetLayout::widgetChanged));
        connect(widget, &VornWidget::deleteThisWidget, this, &WidgetLayout::deleteWidget);
        connect(widget, &VornWidget::propertiesAccepted, this, &WidgetLayout::markHistory);
        connect(widget, &VornWidget::showMidiLearn, this, &WidgetLayout::showMidiLearn);
        connect(widget, &VornWidget::addChn_kSignal, this, &WidgetLayout::addChn_kSignal);
        connect(widget, &VornWidget::channelsChanged, this,
                &WidgetLayout::scheduleChannelIndexRebuild);
        m_widgets.append(widget);
        // The index is handed over because it is known to be the last one. Searching for it would
        // make a load grow with the square of its widgets.
        writeWidgetToolTip(widget, m_widgets.size() - 1, m_tooltips);
        m_widgetCount = int(m_widgets.size());
    }
    if (!m_loading && !m_blockLoading) {
        // A load or a block builds it once at its end, and fits the panel then.
        rebuildChannelIndex();
        fitToWidgets();
    }
    // A widget saved invisible stays hidden: only the others are shown.
    const QVariant visible = widget->property("TNLT_visible");
    if (!visible.isValid() || visible.toBool())
        widget->show();
    // A widget added in edit mode comes selected; a load makes every frame afresh at its end.
    if (m_editMode && !m_loading) {
        // The frame must be appended like the widget, as both share one index; m_editFrames.last()
        // counts on that too.
        createEditFrame(widget);
        setWidgetToolTip(widget, m_tooltips);
        m_editFrames.last()->select();
    }
    // Adding a widget is an edit, so the text kept from an incomplete load no longer stands for
    // the panel.
    if (!m_loading)
        forgetLoadedText();
}

// Changes the controller of the widget's binding, or makes a binding on channel 0 when it has
// none. Channel 0 matches no MIDI message, so such a binding rests until registerWidgetChannel
// gives it a channel.
void WidgetLayout::registerWidgetController(VornWidget *widget, int cc)
{
    for (RegisteredController &entry : registeredControllers) {
        if (entry.widget == widget) {
            entry.cc = cc;
            return;
        }
    }
    registeredControllers.append({0, cc, widget});
}

// A negative channel is ignored: an existing binding stays as it is and no new one is made. A new
// binding starts with controller 1.
void WidgetLayout::registerWidgetChannel(VornWidget *widget, int channel)
{
    if (channel < 0)
        return;
    for (RegisteredController &entry : registeredControllers) {
        if (entry.widget == widget) {
            entry.channel = channel;
            return;
        }
    }
    registeredControllers.append({channel, 1, widget});
}

// Leaving after the first hit is enough, since the functions above change a widget's entry when
// there is one and do not add a second.
void WidgetLayout::unregisterWidgetController(VornWidget *widget)
{
    for (int i = 0; i < registeredControllers.size(); ++i) {
        if (registeredControllers[i].widget == widget) {
            registeredControllers.removeAt(i);
            return;
        }
    }
}

// Compares addresses and does not look into the widget, so it can also be asked about one that has
// gone.
bool WidgetLayout::isBound(const VornWidget *widget) const
{
    // A widget's MIDI value may change the panel (a button's dialog, a deletion).
    for (const RegisteredController &entry : registeredControllers) {
        if (entry.widget == widget)
            return true;
    }
    return false;
}

void WidgetLayout::clearWidgetControllers()
{
    registeredControllers.clear();
}

// Returns a copy, so the caller can walk it without the lock while widgets come and go. The lock
// covers the copying only: it does not keep the widgets themselves alive.
QList<VornWidget *> WidgetLayout::getWidgets()
{
    QMutexLocker locker(&widgetsMutex);
    return m_widgets;
}

int WidgetLayout::widgetCount()
{
    QMutexLocker locker(&widgetsMutex);
    return m_widgetCount;
}

// Removes one widget in stages: out of the list and its frame under the lock, then out of the
// index, then the wait for readers, and only then the widget itself. Deleted sooner, it could
// vanish under an engine thread that found it in the old index. A widget that is not in the list
// is ignored, so a second request does nothing.
void WidgetLayout::deleteWidget(VornWidget *widget)
{
    FrameWidget *frame = nullptr;
    {
        QMutexLocker locker(&widgetsMutex);
        const qsizetype index = m_widgets.indexOf(widget);
        if (index < 0)
            return;
        m_widgets.removeAt(index);
        // The frame has the same index as the widget and must leave with it, or each later frame
        // would belong to the wrong widget. Outside edit mode there are no frames and the test
        // fails.
        if (index < m_editFrames.size())
            frame = m_editFrames.takeAt(index);
        m_widgetCount = int(m_widgets.size());
    }
    rebuildChannelIndex();
    const bool readersPast = m_channels.waitForReaders(); // none can reach the widget after
    if (frame) {
        // The deletion may come from this frame's own menu: it goes once that has returned.
        frame->disconnect(this);
        frame->setFocusProxy(nullptr); // as in deleteEditFrames: the panel keeps its focus
        frame->hide();
        frame->deleteLater();
    }
    keepFocusOnPanel(this, widget);
    widget->close();
    retireWidget(widget, readersPast);
    forgetWidgetKind(widget);
    unregisterWidgetController(widget);
    // Also drops a kept loaded text, so that the next save writes the panel without this widget.
    setModified(true);
    fitToWidgets();
}

// Brings edit frame, tooltip, MIDI binding and modified flag into step with a widget that has
// changed. known guards against a late signal from a widget already taken out. A null widget only
// makes the panel fit its content, which is how createNewWidget calls it.
void WidgetLayout::widgetChanged(VornWidget *widget)
{
    if (widget) {
        bool known = false;
        {
            QMutexLocker locker(&widgetsMutex);
            const qsizetype index = m_widgets.indexOf(widget);
            known = index >= 0;
            if (index >= 0 && index < m_editFrames.size())
                m_editFrames[index]->setGeometry(widget->geometry());
            if (known)
                setWidgetToolTip(widget, m_tooltips);
        }
        // A widget that has left the panel gets no binding back.
        if (known) {
            registerWidgetController(widget, clampedInt(widget->property("TNLT_midicc")));
            registerWidgetChannel(widget, clampedInt(widget->property("TNLT_midichan")));
            setModified(true);
        }
    }
    widgetChanged();
}

void WidgetLayout::widgetChanged()
{
    fitToWidgets();
}

void WidgetLayout::adjustLayoutSize()
{
    fitToWidgets();
}

void WidgetLayout::fitToWidgets()
{
    if (!m_contained)
        return;
    // Measured from the panel's origin and not from the first widget. One widget at (10, 20) of 80
    // by 25 has its right edge at 89 and its bottom at 44, as QRect counts the last pixel, so the
    // panel becomes 90 by 45.
    const QRect bounds = childrenRect();
    const QSize wanted(bounds.right() + 1, bounds.bottom() + 1);
    if (size() != wanted)
        resize(wanted);
}

void WidgetLayout::setWidgetToolTip(VornWidget *widget, bool show)
{
    // A search only in edit mode (the frames share the widgets' indices).
    writeWidgetToolTip(widget, m_editFrames.isEmpty() ? -1 : m_widgets.indexOf(widget), show);
}

// Writes the same tip to the widget and to its edit frame, which lies over the same area, so the
// mouse finds it on either. An index of -1, or one beyond the frames, means there is no frame to
// serve.
void WidgetLayout::writeWidgetToolTip(VornWidget *widget, qsizetype index, bool show)
{
    FrameWidget *frame = index >= 0 && index < m_editFrames.size() ? m_editFrames[index] : nullptr;
    if (!show) {
        widget->setToolTip(QString());
        if (frame)
            frame->setToolTip(QString());
        return;
    }
    QStringList lines;
    const QString description = widget->getDescription();
    // The entry with a single space makes an empty-looking line between the description and the
    // rest.
    if (!description.isEmpty())
        lines << description << QStringLiteral(" ");
    const QString channel = widget->getChannelName();
    const QString channel2 = widget->getChannel2Name();
    if (!channel.isEmpty() && channel2.isEmpty())
        lines << tr("Channel: ") + channel;
    // With a second channel present the first is labelled as the horizontal one, even when it is
    // empty.
    if (!channel2.isEmpty())
        lines << tr("ChannelH: ") + channel + QStringLiteral(", ") + tr("ChannelV: ") + channel2;
    const int midiChannel = clampedInt(widget->property("TNLT_midichan"));
    // Channel 0 matches no message, so the tip then says nothing about MIDI.
    if (midiChannel > 0) {
        lines << tr("MIDI chan: %1 CC: %2")
                     .arg(midiChannel)
                     .arg(clampedInt(widget->property("TNLT_midicc")));
    }
    const QString tip = lines.join(QLatin1Char('\n'));
    widget->setToolTip(tip);
    if (frame)
        frame->setToolTip(tip);
}

// ---------------------------------------------------------------------------------------
// Refresh tick and MIDI ring

void WidgetLayout::updateData()
{
    // Each tick does its work in this order: widgets parked for a stalled reader, then values,
    // then displays. The first step comes before the test for a suspended refresh, so it goes on
    // during a flush too.
    m_channels.freeRetired();
    if (m_refreshSuspended.load() > 0)
        return; // a graph flush is under way; the loop goes on
    // Before layoutMutex is tried for, so values keep moving while another thread holds the
    // displays.
    refreshWidgets();
    // Nothing is locked yet: the timed attempt below does that, and the lock object lets go of the
    // mutex on each way out.
    std::unique_lock<QMutex> lock(layoutMutex, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(1)))
        return; // a flush holds the displays: they wait for the next tick
    for (VornScope *scope : std::as_const(m_scopes))
        scope->updateData();
    handOverDisplays();
}

// number means two things: with byIndex it is a place in the preset list, otherwise a preset's own
// number. In a list numbered 5 and 9, index 1 and number 9 recall the same preset.
void WidgetLayout::recallPreset(bool byIndex, int number)
{
    if (byIndex)
        loadPresetFromIndex(number);
    else
        loadPreset(number);
}

void WidgetLayout::refreshWidgets()
{
    // A recall asked for on another thread since the last tick.
    bool byIndex = false;
    int number = 0;
    // Done before widgetsMutex is taken further down, as the recall takes that mutex itself.
    if (m_channels.takePendingPreset(&byIndex, &number))
        recallPreset(byIndex, number);

    // MIDI: the messages waiting now (the MIDI thread may add more meanwhile).
    // Only those: a port that never pauses must not keep the GUI thread here.
    if (const std::size_t waiting = m_midiRing.readAvailable(); waiting > 0) {
        // A copy, because setMidiValue can change the panel and with it the bindings while the
        // loop runs. isBound then passes over a widget that has left meanwhile.
        const QList<RegisteredController> bindings = registeredControllers;
        std::array<int, 3> message{};
        for (std::size_t n = 0; n < waiting && m_midiRing.tryPop(message); ++n) {
            // Control changes only, status 0xB0 to 0xBF. The low four bits count channels from 0
            // and the bindings from 1, so 0xB2 is channel 3. The second byte is the controller and
            // the third its value.
            if ((message[0] & 0xF0) == 0xB0) {
                const int channel = (message[0] & 0x0F) + 1;
                for (const RegisteredController &binding : bindings) {
                    if (binding.cc == message[1] && binding.channel == channel
                        && isBound(binding.widget))
                        binding.widget->setMidiValue(message[2]);
                }
            }
        }
    }

    // Read without mouseLock, since the mouse handlers that write these members run on this same
    // thread. The order must be that of mouseChannelIndex.
    const int mouse[MouseChannelCount] = {
        m_mouseX,    m_mouseY,   relativeMouse(m_mouseRelX), relativeMouse(m_mouseRelY),
        m_mouseBut1, m_mouseBut2};
    QMutexLocker locker(&widgetsMutex);
    // Many controls showing new values in one tick are painted in one repaint of the panel.
    int changed = 0;
    for (const VornWidget *widget : std::as_const(m_widgets))
        changed += widget->isValueChanged() || widget->isValue2Changed();
    // Declared after the locker and so destroyed before it: the one repaint of the panel is asked
    // for while the list still cannot change.
    ValueRepaintMerger repaints(this, changed);
    for (VornWidget *widget : std::as_const(m_widgets)) {
        // Comes before the test below, so that a value brought by a message is shown in this same
        // tick. The count above was taken earlier and does not include such widgets.
        widget->applyPendingMessages(); // property messages sent from the performance thread
        if (widget->isValueChanged() || widget->isValue2Changed()) {
            // hold() must come before refreshWidget, or the controls have already asked for
            // repaints of their own.
            repaints.hold(widget);
            widget->refreshWidget();
        }
        double value = 0.0;
        if (mouseChannelValue(widget->getChannelName(), mouse, &value))
            widget->setValue(value);
        if (mouseChannelValue(widget->getChannel2Name(), mouse, &value))
            widget->setValue2(value);
    }
}

// Puts one message of one to three bytes into the ring without waiting for the GUI thread, which
// takes it out in refreshWidgets. False means that it was not queued: null bytes, a count outside
// 1 to 3, or a full ring.
bool WidgetLayout::queueMidiMessage(const unsigned char *bytes, int count)
{
    if (!bytes || count < 1 || count > 3)
        return false;
    // One slot stays free: the ring has always held at most 127.
    std::array<int, 3> *slot = m_midiRing.writeSpace() > 1 ? m_midiRing.slotToWrite() : nullptr;
    if (!slot)
        return false; // full: the panel misses this one, the engine still gets it
    for (int i = 0; i < count; ++i)
        (*slot)[i] = bytes[i];
    // Comes last: the reader does not see the slot before this, so it cannot take a message that
    // is half written.
    m_midiRing.publish();
    return true;
}

// ---------------------------------------------------------------------------------------
// Channel values

void WidgetLayout::processNewValues() {}

void WidgetLayout::getMouseValues(QList<double> *values)
{
    // The engine's dispatcher thread.
    if (!values || values->size() < MouseChannelCount || !m_enabled.load())
        return;
    // One lock for all six, so that x and y come from the same mouse event. A list that is too
    // short, or a disabled panel, leaves the caller's values as they were.
    QReadLocker locker(&mouseLock);
    (*values)[0] = m_mouseX;
    (*values)[1] = m_mouseY;
    (*values)[2] = relativeMouse(m_mouseRelX);
    (*values)[3] = relativeMouse(m_mouseRelY);
    (*values)[4] = m_mouseBut1;
    (*values)[5] = m_mouseBut2;
}

// Stored with the sign turned: after setMouseOffset(0, 40) the offset is (0, -40), and storeMouse
// reports a mouse at local y 100 as 60.
void WidgetLayout::setMouseOffset(int x, int y)
{
    QWriteLocker locker(&mouseLock);
    m_mouseOffsetX = -x;
    m_mouseOffsetY = -y;
}

QPoint WidgetLayout::mouseOffset()
{
    QReadLocker locker(&mouseLock);
    return QPoint(m_mouseOffsetX, m_mouseOffsetY);
}

void WidgetLayout::mousePressEventParent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void WidgetLayout::mouseReleaseEventParent(QMouseEvent *event)
{
    mouseReleaseEvent(event);
}

void WidgetLayout::mouseMoveEventParent(QMouseEvent *event)
{
    mouseMoveEvent(event);
}

// Keeps the screen position as it is and the position within the panel with the offset added. The
// second pair may turn out negative or very large; relativeMouse cuts it where it is read, not
// here.
void WidgetLayout::storeMouse(QMouseEvent *event)
{
    const QPointF global = event->globalPosition();
    const QPointF local = event->position();
    QWriteLocker locker(&mouseLock);
    m_mouseX = clampedInt(std::round(global.x()));
    m_mouseY = clampedInt(std::round(global.y()));
    m_mouseRelX = clampedInt(std::round(local.x())) + m_mouseOffsetX;
    m_mouseRelY = clampedInt(std::round(local.y())) + m_mouseOffsetY;
}

void WidgetLayout::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        // The rubber band may have the panel's parent as its own parent, where positions differ by
        // this offset. It is added for the band and taken off again for selectionChanged, which
        // gets the rectangle in the panel's coordinates.
        const QPoint offset = mouseOffset();
        const QPointF position = event->position();
        const int x = int(std::lround(position.x())) + offset.x();
        const int y = int(std::lround(position.y())) + offset.y();
        // Takes the smaller of both corners as the origin, so a drag up or to the left works too:
        // from (100, 100) to (60, 130) the band starts at (60, 100) and is 40 wide and 30 high.
        const int left = std::min(x, m_selectionStart.x());
        const int top = std::min(y, m_selectionStart.y());
        const QRect band(left, top, std::abs(x - m_selectionStart.x()),
                         std::abs(y - m_selectionStart.y()));
        m_rubberBand->setGeometry(band);
        selectionChanged(band.translated(-offset));
    }
    storeMouse(event);
    QWidget::mouseMoveEvent(event);
}

void WidgetLayout::mousePressEvent(QMouseEvent *event)
{
    if (m_editMode && event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        const QPointF position = event->position();
        // Stored with the offset added, as mouseMoveEvent adds it to the other corner.
        m_selectionStart =
            QPoint(int(std::lround(position.x())), int(std::lround(position.y()))) + mouseOffset();
        m_rubberBand->setGeometry(QRect(m_selectionStart, QSize()));
        m_rubberBand->show();
        m_selecting = true;
        deselectAll();
    }
    {
        // The button state is kept outside edit mode as well, since the engine reads it through
        // getMouseValues on another thread. Hence the write lock.
        QWriteLocker locker(&mouseLock);
        if (event->button() == Qt::LeftButton)
            m_mouseBut1 = 1;
        else if (event->button() == Qt::RightButton)
            m_mouseBut2 = 1;
    }
    QWidget::mousePressEvent(event);
}

void WidgetLayout::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_rubberBand->hide();
        m_selecting = false;
    } else if (event->button() == Qt::RightButton) {
        deselectAll();
    }
    {
        QWriteLocker locker(&mouseLock);
        if (event->button() == Qt::LeftButton)
            m_mouseBut1 = 0;
        else if (event->button() == Qt::RightButton)
            m_mouseBut2 = 0;
    }
    markHistory();
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------
// Presets (GUI thread: the orchestra's recall requests wait in the channels for the tick)

void WidgetLayout::loadXmlPresets(QString text)
{
    // Adds the presets of text to the list and does not empty it first; that is what clearPresets
    // is for.
    const PresetXmlRead read = readPresetXml(text);
    if (!read.wellFormed) {
        qCDebug(lcPanel) << "WidgetLayout::loadXmlPresets Error parsing preset text.";
        // Nothing parsed: the stored presets are written back as they came.
        m_presetsText = text;
        m_keepPresetsText = true;
        return;
    }
    QList<int> numbersRead;
    for (const PresetXml &element : read.presets) {
        const int number = element.number.toInt();
        // Compared with the numbers of this text only. The first preset of a number stays and
        // later ones are passed over.
        if (numbersRead.contains(number)) {
            qCDebug(lcPanel).noquote()
                << QStringLiteral("WidgetLayout::loadXmlPresets duplicate number. "
                                  "Ignored. ")
                       + QString::number(number);
            continue;
        }
        numbersRead.append(number);
        WidgetPreset preset;
        preset.setName(element.name);
        preset.setNumber(number);
        for (const PresetXmlValue &value : element.values) {
            // The mode is a sum of bits: 1 for the first value, 2 for the second, 4 for a text.
            // Mode 5 with the text 0.5 stores 0.5 both as the first value and as a string; mode 0
            // stores nothing.
            const int mode = value.mode.toInt();
            if (mode & 1)
                preset.addValue(value.id, value.text.toDouble());
            if (mode & 2)
                preset.addValue2(value.id, value.text.toDouble());
            if (mode & 4)
                preset.addStringValue(value.id, value.text);
        }
        presets.append(preset);
    }
}

void WidgetLayout::clearPresets()
{
    presets.clear();
    currentPreset = -1;
    m_presetsText.clear();
    m_keepPresetsText = false;
}

QString WidgetLayout::getPresetsText()
{
    // A text that did not parse goes back into the document word for word, until a preset is
    // stored or renamed or the presets are cleared.
    if (m_keepPresetsText)
        return m_presetsText;
    QString text = QStringLiteral("<bsbPresets>\n");
    for (const WidgetPreset &preset : std::as_const(presets))
        text += preset.getXmlText();
    return text + QStringLiteral("</bsbPresets>");
}

// Turns a preset's number into its place in the list, or -1. The two differ: in a list numbered 5
// and 9, number 9 is at index 1. The first match counts.
int WidgetLayout::getPresetIndex(int num) const
{
    for (int i = 0; i < presets.size(); ++i) {
        if (presets[i].getNumber() == num)
            return i;
    }
    return -1;
}

bool WidgetLayout::presetExists(int num) const
{
    return getPresetIndex(num) >= 0;
}

void WidgetLayout::setPresetName(int num, QString name)
{
    const int index = getPresetIndex(num);
    if (index < 0) {
        qCDebug(lcPanel) << "WidgetLayout::setPresetName invalid number.";
        return;
    }
    presets[index].setName(name);
    // From now on the list is what gets saved, in place of a text that did not parse.
    m_keepPresetsText = false;
    markPresetsChanged();
}

QList<int> WidgetLayout::getPresetNums() const
{
    QList<int> numbers;
    for (const WidgetPreset &preset : presets)
        numbers.append(preset.getNumber());
    return numbers;
}

QString WidgetLayout::getPresetName(int num) const
{
    const int index = getPresetIndex(num);
    return index < 0 ? QString() : presets[index].getName();
}

// Builds a new preset from what the widgets hold now and puts it in the place of the old one, so
// entries of widgets deleted since the last save disappear. For a new number an empty preset is
// appended first, which gives it an index to be filled at.
void WidgetLayout::savePreset(int num, QString name)
{
    int index = getPresetIndex(num);
    WidgetPreset preset;
    preset.setName(name);
    preset.setNumber(num);
    if (index < 0) {
        qCDebug(lcPanel) << "WidgetLayout::savePreset new preset";
        presets.append(preset);
        index = int(presets.size()) - 1;
    }
    {
        QMutexLocker locker(&widgetsMutex);
        for (VornWidget *widget : std::as_const(m_widgets)) {
            const QString id = widget->getUuid();
            const QString type = widget->getWidgetType();
            // What is stored depends on the type: nothing for labels and consoles, the text alone
            // for a line edit, a button's value only when it latches, two values for a controller,
            // and the first value for types not named here. A recall can bring back no more than
            // this.
            if (type == QLatin1String("BSBLabel") || type == QLatin1String("BSBConsole"))
                continue;
            if (type == QLatin1String("BSBLineEdit")) {
                preset.addStringValue(id, widget->getStringValue());
            } else if (type == QLatin1String("BSBButton")) {
                if (widget->property("TNLT_latch").toBool())
                    preset.addValue(id, widget->getValue());
                preset.addStringValue(id, widget->getStringValue());
            } else if (type == QLatin1String("BSBDisplay")) {
                preset.addValue(id, widget->getValue());
                preset.addStringValue(id, widget->getStringValue());
            } else if (type == QLatin1String("BSBController")) {
                preset.addValue(id, widget->getValue());
                preset.addValue2(id, widget->getValue2());
            } else {
                preset.addValue(id, widget->getValue());
            }
        }
    }
    presets[index] = preset;
    currentPreset = index;
    m_keepPresetsText = false;
    markPresetsChanged();
}

void WidgetLayout::markPresetsChanged()
{
    // The presets are saved with the document, as the widgets are; a panel text kept because
    // it did not parse stays kept (setModified would let it go).
    m_modified = true;
    emit changed();
}

void WidgetLayout::loadPreset(int num)
{
    loadPresetFromIndex(getPresetIndex(num));
}

void WidgetLayout::loadPresetFromAction()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        loadPreset(action->data().toInt());
}

void WidgetLayout::loadPresetFromItem(QTreeWidgetItem *item, int column)
{
    if (item)
        loadPreset(item->data(column, Qt::UserRole).toInt());
}

bool WidgetLayout::isSharedChannel(const QString &channel)
{
    // A "channel/property" name is a property message, and the preset channels recall.
    return !channel.isEmpty() && !channel.contains(QLatin1Char('/'))
           && channel != QLatin1String("_SetPreset") && channel != QLatin1String("_SetPresetIndex");
}

// Passes on a value set on one widget to the others of its channel. The caller reads the two
// values before the change and hands them in; equal ones are not passed on. Buttons, and widgets
// that only show their channel, are left out.
void WidgetLayout::showChangedValues(VornWidget *widget, double valueBefore, double value2Before)
{
    if (!widget || widget->onlyShowsItsChannel()
        || widget->getWidgetType() == QLatin1String("BSBButton"))
        return;
    // Two NaNs compare as unequal in C++, so without the extra test an unchanged NaN would count
    // as a change each time.
    const auto changed = [](double now, double before) {
        return !(now == before || (std::isnan(now) && std::isnan(before)));
    };
    const QString channel = widget->getChannelName();
    const double value = widget->getValue();
    if (isSharedChannel(channel) && changed(value, valueBefore))
        m_channels.showValue(channel, value);
    const QString channel2 = widget->getChannel2Name();
    const double value2 = widget->getValue2();
    if (isSharedChannel(channel2) && changed(value2, value2Before))
        m_channels.showValue(channel2, value2);
}

// Puts the stored values into the widgets and on to their channels. An index outside the list
// changes nothing; that includes the -1 which loadPreset gets for an unknown number.
void WidgetLayout::loadPresetFromIndex(int index)
{
    if (index < 0 || index >= presets.size()) {
        qCDebug(lcPanel) << "WidgetLayout::loadPreset num invalid.";
        return;
    }
    currentPreset = index;
    // A copy, so the loops below do not depend on the preset list staying as it is.
    const WidgetPreset preset = presets[index];
    {
        QMutexLocker locker(&widgetsMutex);
        // The widgets of each uuid, in widget order, found once: a preset of a large panel
        // names thousands.
        QHash<QString, QList<VornWidget *>> widgetsOfUuid;
        widgetsOfUuid.reserve(m_widgets.size());
        for (VornWidget *widget : std::as_const(m_widgets))
            widgetsOfUuid[widget->getUuid()].append(widget);
        for (const PresetEntry &entry : preset.entries()) {
            // An entry whose widget is no longer on the panel gives an empty list and is passed
            // over.
            for (VornWidget *widget : widgetsOfUuid.value(entry.id)) {
                // A display shows what it stored, which is not for the engine: sent, it would
                // make the channel before the orchestra does, perhaps of another type than the
                // orchestra writes there (Csound then refuses the note that writes it).
                const bool sends = !widget->onlyShowsItsChannel();
                // A value sent goes to the channel, as a value the user sets on the widget: every
                // widget of the channel shows it, those the preset does not name too (a copy
                // made after the preset was stored), so the panel shows what Csound reads.
                if (entry.mode & 1) {
                    // The widget is set directly besides the channel: one without a channel, or
                    // one that only shows it, would get nothing otherwise.
                    widget->setValue(double(entry.value));
                    const QString channel = widget->getChannelName();
                    if (sends && isSharedChannel(channel)) {
                        m_channels.newValue(channel, double(entry.value));
                    } else if (sends && !channel.isEmpty()) {
                        // Names that isSharedChannel turns away, those with a slash and the two
                        // preset channels, wait in newValues instead. Its mutex is taken inside
                        // widgetsMutex here, so no code may take the two in the opposite order.
                        QMutexLocker values(&valuesMutex);
                        newValues.insert(channel, double(entry.value));
                    }
                }
                if (entry.mode & 2) {
                    widget->setValue2(double(entry.value2));
                    const QString channel = widget->getChannel2Name();
                    if (sends && isSharedChannel(channel)) {
                        m_channels.newValue(channel, double(entry.value2));
                    } else if (sends && !channel.isEmpty()) {
                        QMutexLocker values(&valuesMutex);
                        newValues.insert(channel, double(entry.value2));
                    }
                }
                // An entry may carry several bits. With mode 5 the number is set first and the
                // text after it, so the text has the last word on the widget.
                if (entry.mode & 4) {
                    widget->setValue(entry.stringValue);
                    const QString channel = widget->getChannelName();
                    if (sends && isSharedChannel(channel)) {
                        m_channels.newValue(channel, entry.stringValue);
                    } else if (sends && !channel.isEmpty()) {
                        QMutexLocker values(&stringValuesMutex);
                        newStringValues.insert(channel, entry.stringValue);
                    }
                }
            }
        }
    }
    // Sent once widgetsMutex is released: the name and number of the recalled preset go out as new
    // values on two channels of their own.
    newValue(std::pair<QString, QString>(QStringLiteral("_GetPresetName"), preset.getName()));
    newValue(
        std::pair<QString, double>(QStringLiteral("_GetPresetNumber"), double(preset.getNumber())));
}

// Returns the keyboard to the panel once a preset dialog has ended. A hidden panel is left alone.
void WidgetLayout::takeKeyboardBack()
{
    if (!isVisible())
        return;
    // Under another dialog still open (a preset dialog's New Preset), the window takes the
    // keyboard once that one has gone.
    if (!QApplication::activeModalWidget() && QApplication::activeWindow() != window())
        window()->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void WidgetLayout::newPreset()
{
    // Runs on each way out, Cancel included. As it is declared before the dialog, it is destroyed
    // after it, so the keyboard is taken back when the dialog has gone.
    const auto keyboardBack = qScopeGuard([this] { takeKeyboardBack(); });
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("newPresetDialog"));
    dialog.setWindowTitle(tr("Tonelith"));
    auto *layout = new QGridLayout(&dialog);
    layout->addWidget(new QLabel(tr("New Preset Name:"), &dialog), 0, 0, Qt::AlignRight);
    auto *nameEdit = new QLineEdit(&dialog);
    nameEdit->setObjectName(QStringLiteral("presetName"));
    layout->addWidget(nameEdit, 0, 1, Qt::AlignLeft);
    layout->addWidget(new QLabel(tr("Number:"), &dialog), 1, 0, Qt::AlignRight);
    auto *numberBox = new QSpinBox(&dialog); // its default range, 0 to 99
    numberBox->setObjectName(QStringLiteral("presetNumber"));
    layout->addWidget(numberBox, 1, 1, Qt::AlignLeft);
    auto *cancel = new QPushButton(tr("Cancel"), &dialog);
    auto *ok = new QPushButton(tr("Ok"), &dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true); // Return makes the preset; Escape cancels
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons, 2, 0, 1, 2, Qt::AlignCenter);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int number = numberBox->value();
    // The question comes only for a number in use. No is its default button, so a hasty Return
    // keeps the stored preset.
    if (presetExists(number)) {
        const QMessageBox::StandardButton answer = UserPrompt::question(
            this, tr("Tonelith"),
            tr("Preset number %1 already exists. Are you sure you want to overwrite it?")
                .arg(number),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    savePreset(number, nameEdit->text());
}

void WidgetLayout::savePreset()
{
    const auto keyboardBack = qScopeGuard([this] { takeKeyboardBack(); });
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("storePresetDialog"));
    dialog.setWindowTitle(tr("Tonelith"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(tr("Select Preset to save"), &dialog));
    auto *list = new QComboBox(&dialog);
    list->setObjectName(QStringLiteral("presetList"));
    for (const WidgetPreset &preset : std::as_const(presets)) {
        // Items stand in list order, so an item's index is also the preset's index; currentPreset
        // above the list and the lookup after the dialog both count on this.
        list->addItem(QString::number(preset.getNumber()) + QStringLiteral("  ") + preset.getName(),
                      preset.getNumber());
    }
    list->setCurrentIndex(currentPreset); // -1: no current item
    layout->addWidget(list);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(tr("Cancel"), &dialog);
    auto *makeNew = new QPushButton(tr("New Preset"), &dialog);
    makeNew->setObjectName(QStringLiteral("newPresetButton"));
    auto *ok = new QPushButton(tr("Ok"), &dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true); // Return stores the preset; Escape cancels
    buttons->addWidget(cancel);
    buttons->addWidget(makeNew);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // newPreset opens its dialog over this one and stores by itself. Rejecting afterwards makes
    // exec() return without Accepted, so nothing is stored a second time.
    connect(makeNew, &QPushButton::clicked, &dialog, [this, &dialog] {
        newPreset();
        dialog.reject();
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int index = list->currentIndex();
    // No item chosen, as when there are no presets yet: a new one is asked for instead.
    if (index < 0 || index >= presets.size()) {
        newPreset();
        return;
    }
    savePreset(presets[index].getNumber(), presets[index].getName());
}

void WidgetLayout::loadPreset()
{
    const auto keyboardBack = qScopeGuard([this] { takeKeyboardBack(); });
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("recallPresetDialog"));
    dialog.setWindowTitle(tr("Tonelith"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *tree = new QTreeWidget(&dialog);
    tree->setObjectName(QStringLiteral("presetTree"));
    tree->setColumnCount(1);
    tree->setHeaderLabel(tr("Double-click Preset to Load"));
    // By number; equal numbers keep their list order.
    QList<int> order;
    // Indices are sorted and not the presets themselves, whose order is what gets saved and what
    // currentPreset points into. Numbers 9, 2, 5 give the order 1, 2, 0.
    for (int i = 0; i < presets.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return presets[a].getNumber() < presets[b].getNumber();
    });
    for (int i : std::as_const(order)) {
        auto *item = new QTreeWidgetItem(tree);
        item->setText(0, QString::number(presets[i].getNumber()) + QStringLiteral("  ")
                             + presets[i].getName());
        // The item carries the preset's number, which loadPresetFromItem reads back from the same
        // role.
        item->setData(0, Qt::UserRole, presets[i].getNumber());
    }
    layout->addWidget(tree);
    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(tr("Close"), &dialog);
    auto *makeNew = new QPushButton(tr("New Preset"), &dialog);
    makeNew->setObjectName(QStringLiteral("newPresetButton"));
    buttons->addWidget(close);
    buttons->addWidget(makeNew);
    layout->addLayout(buttons);
    // A double click recalls the preset and leaves the dialog open, so several can be tried in
    // turn.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &WidgetLayout::loadPresetFromItem);
    connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(makeNew, &QPushButton::clicked, &dialog, [this, &dialog] {
        newPreset();
        dialog.reject();
    });
    dialog.exec();
}

// ---------------------------------------------------------------------------------------
// Relays and display

void WidgetLayout::appendMessage(QString message)
{
    appendMessages(QStringList{message});
}

void WidgetLayout::appendMessages(const QStringList &messages)
{
    // On another thread the call posts itself to the panel's thread with a copy of the messages
    // and returns at once. So m_consoles is walked on one thread only, and the caller does not
    // wait for the GUI.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, messages] { appendMessages(messages); }, Qt::QueuedConnection);
        return;
    }
    for (VornConsole *console : std::as_const(m_consoles))
        console->appendMessages(messages); // each scrolls to its last line
}

void WidgetLayout::queueEvent(QString eventLine)
{
    emit queueEventSignal(eventLine);
}

// For a contained panel the colour goes to the parent widget, so the area beside the panel is
// filled too. Turning it off puts back an empty palette. The two properties are set in any case,
// as getWidgetsText and setContained read the background from them.
void WidgetLayout::setBackground(bool on, QColor colour)
{
    {
        QMutexLocker locker(&layoutMutex);
        QWidget *target = m_contained ? parentWidget() : this;
        if (target) {
            target->setPalette(on ? QPalette(colour) : QPalette());
            target->setBackgroundRole(QPalette::Window);
            target->setAutoFillBackground(on);
        }
    }
    setProperty("TNLT_bg", on);
    setProperty("TNLT_bgcolor", colour);
}

void WidgetLayout::setContained(bool contained)
{
    if (contained == m_contained)
        return;
    m_contained = contained;
    // Applied again from the stored properties, because the widget that carries the colour is
    // another one now.
    setBackground(property("TNLT_bg").toBool(), property("TNLT_bgcolor").value<QColor>());
    if (contained) {
        // The parent paints the colour from here on, and the panel must not fill over it.
        setAutoFillBackground(false);
        // The parent of the band decides in which coordinates it is placed; the mouse handlers
        // make up for the difference with the mouse offset. A change of parent also hides the
        // band.
        if (parentWidget())
            m_rubberBand->setParent(parentWidget());
    } else {
        m_rubberBand->setParent(this);
    }
}

template <typename Change> void WidgetLayout::changeTextWidgetFonts(Change change)
{
    QMutexLocker locker(&widgetsMutex);
    for (VornWidget *widget : std::as_const(m_widgets)) {
        // The row decides who follows: labels and scroll numbers do, while a display keeps the
        // font settings it got when it was made.
        const WidgetFactory::WidgetKind *kind = WidgetFactory::kindForType(widget->getWidgetType());
        if (!kind || !(kind->lists & WidgetFactory::FollowsFontChanges))
            continue;
        if (auto *text = qobject_cast<VornText *>(widget)) {
            // Only hands the widget its new number; applyInternalProperties must follow for the
            // font to be worked out again.
            change(text);
            text->applyInternalProperties();
        }
    }
}

void WidgetLayout::setFontOffset(double offset)
{
    // Kept for widgets made later, which get it in createWidgetOfKind.
    m_fontOffset = offset;
    changeTextWidgetFonts([offset](VornText *text) { text->setFontOffset(offset); });
}

void WidgetLayout::setFontScaling(double scaling)
{
    m_fontScaling = scaling;
    changeTextWidgetFonts([scaling](VornText *text) { text->setFontScaling(scaling); });
}

void WidgetLayout::showWidgetTooltips(bool show)
{
    m_tooltips = show;
    QMutexLocker locker(&widgetsMutex);
    for (VornWidget *widget : std::as_const(m_widgets))
        setWidgetToolTip(widget, m_tooltips);
}

void WidgetLayout::setKeyRepeatMode(bool repeat)
{
    m_keyRepeat = repeat;
}

bool WidgetLayout::isModified()
{
    return m_modified;
}

// Setting false only lowers the flag. Setting true emits changed each time, also when the panel
// was modified already.
void WidgetLayout::setModified(bool modified)
{
    m_modified = modified;
    if (modified) {
        forgetLoadedText(); // an edited panel is saved as it now stands
        emit changed();
    }
}

QRect WidgetLayout::getOuterGeometry()
{
    return QRect(m_outerX, m_outerY, m_outerWidth, m_outerHeight);
}

void WidgetLayout::setOuterGeometry(QRect r)
{
    // A rectangle without width or height asks for the panel's present geometry to be recorded
    // instead.
    if (r.width() < 1 || r.height() < 1) {
        const QRect current = geometry();
        m_outerX = current.x();
        m_outerY = current.y();
        m_outerWidth = current.width();
        m_outerHeight = current.height();
        return;
    }
    if (r.x() <= 0 || r.y() <= 0)
        return;
    // The four numbers are judged one by one: (50, 60, 5000, 300) sets x, y and height and leaves
    // the width as it was.
    if (r.x() < MaxPanelCoordinate)
        m_outerX = r.x();
    if (r.y() < MaxPanelCoordinate)
        m_outerY = r.y();
    if (r.width() < MaxPanelCoordinate)
        m_outerWidth = r.width();
    if (r.height() < MaxPanelCoordinate)
        m_outerHeight = r.height();
}

void WidgetLayout::adjustWidgetSize()
{
    if (m_contained)
        return;
    resize(m_outerWidth, m_outerHeight);
    move(m_outerX, m_outerY);
}

// The reach of the widgets from the panel's origin, at least 30 by 30. One widget at (100, 50) of
// 80 by 25 gives 180 by 75. Hidden widgets count here, unlike in fitToWidgets.
QSize WidgetLayout::getUsedSize()
{
    int width = 30;
    int height = 30;
    for (VornWidget *widget : std::as_const(m_widgets)) {
        width = std::max(width, widget->x() + widget->width());
        height = std::max(height, widget->y() + widget->height());
    }
    return QSize(width, height);
}

void WidgetLayout::setCurrentPosition(QPoint position)
{
    m_currentPosition = position;
}

void WidgetLayout::closeEvent(QCloseEvent *event)
{
    emit windowStatus(false);
    event->accept();
}

void WidgetLayout::showEvent(QShowEvent *event)
{
    // The widgets shown with the panel are painted with it, in one repaint.
    m_showUpdates->start();
    QWidget::showEvent(event);
}

void WidgetLayout::hideEvent(QHideEvent *event)
{
    // A panel hidden before its own request came would otherwise leave the merger filtering the
    // events of the whole application.
    m_showUpdates->stop();
    QWidget::hideEvent(event);
}

void WidgetLayout::changeEvent(QEvent *event)
{
    // An atomic copy of the state for getMouseValues, which runs on another thread and cannot ask
    // the widget itself.
    if (event->type() == QEvent::EnabledChange)
        m_enabled.store(isEnabled());
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------------------
// Widgets from scripts

QList<VornWidget *> WidgetLayout::widgetsAnswering(const QString &id)
{
    // id may be a uuid or a first channel name. Several widgets can share a channel, so there may
    // be several answers, in list order.
    QList<VornWidget *> found;
    for (VornWidget *widget : getWidgets()) {
        if (widget->getUuid() == id || widget->getChannelName() == id)
            found.append(widget);
    }
    return found;
}

VornWidget *WidgetLayout::findWidget(const QString &id)
{
    const QList<VornWidget *> found = widgetsAnswering(id);
    return found.isEmpty() ? nullptr : found.first();
}

void WidgetLayout::setWidgetProperty(QString id, QString property, QVariant value)
{
    // Every widget that answers to id takes the property.
    const QByteArray name = property.toLocal8Bit();
    // A value set so is shown by the other widgets of the widget's channel too (it may be
    // named by its uuid alone); as the properties dialog, it is not sent.
    static const QSet<QByteArray> valueSettings{"TNLT_value", "TNLT_xValue", "TNLT_yValue",
                                                "TNLT_selected", "TNLT_selectedIndex"};
    const bool setsValue = valueSettings.contains(name);
    const QList<VornWidget *> targets = widgetsAnswering(id);
    for (VornWidget *widget : targets) {
        // Read before the property is set, because showChangedValues passes on only what differs
        // from these.
        const double valueBefore = widget->getValue();
        const double value2Before = widget->getValue2();
        {
            // The engine may be reading this widget's names right now.
            QMutexLocker locker(&widgetsMutex);
            widget->setProperty(name.constData(), value);
        }
        widget->applyInternalProperties();
        if (setsValue)
            showChangedValues(widget, valueBefore, value2Before);
    }
    // An id that nobody answers to leaves the kept text and the layout alone.
    if (!targets.isEmpty()) {
        forgetLoadedText();
        widgetChanged();
    }
}

// Asks the first widget that answers to id. The property's name is used as it stands, TNLT_
// included; an unknown id or name gives an invalid QVariant.
QVariant WidgetLayout::getWidgetProperty(QString id, QString property)
{
    VornWidget *widget = findWidget(id);
    return widget ? widget->property(property.toLocal8Bit().constData()) : QVariant();
}

QStringList WidgetLayout::getUuids()
{
    QMutexLocker locker(&widgetsMutex);
    QStringList uuids;
    for (VornWidget *widget : std::as_const(m_widgets))
        uuids << widget->getUuid();
    return uuids;
}

QStringList WidgetLayout::listProperties(QString id)
{
    VornWidget *widget = findWidget(id);
    QStringList names;
    if (!widget)
        return names;
    QMutexLocker locker(&widgetsMutex);
    // Dynamic properties only, which the TNLT_ settings are. Properties that Qt declares for every
    // widget, such as geometry, are not listed.
    for (const QByteArray &name : widget->dynamicPropertyNames())
        names << QString::fromUtf8(name);
    return names;
}

bool WidgetLayout::destroyWidget(QString id)
{
    // Deletes the first match alone, while setWidgetProperty reaches every widget that answers to
    // id.
    VornWidget *target = findWidget(id);
    if (!target)
        return false;
    deleteWidget(target);
    markHistory();
    return true;
}

// This method and those after it, up to createNewTableDisplay, differ only in the word that picks
// the row of the kinds table. They return the new widget's uuid, or an empty string when none was
// made.
QString WidgetLayout::createNewLabel(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("label"), x, y, channel);
}

QString WidgetLayout::createNewDisplay(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("display"), x, y, channel);
}

QString WidgetLayout::createNewScrollNumber(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("scroll"), x, y, channel);
}

QString WidgetLayout::createNewLineEdit(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("line"), x, y, channel);
}

QString WidgetLayout::createNewSpinBox(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("spinbox"), x, y, channel);
}

QString WidgetLayout::createNewSlider(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("slider"), x, y, channel);
}

QString WidgetLayout::createNewButton(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("button"), x, y, channel);
}

QString WidgetLayout::createNewKnob(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("knob"), x, y, channel);
}

QString WidgetLayout::createNewCheckBox(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("checkbox"), x, y, channel);
}

QString WidgetLayout::createNewMenu(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("menu"), x, y, channel);
}

QString WidgetLayout::createNewMeter(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("meter"), x, y, channel);
}

QString WidgetLayout::createNewConsole(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("console"), x, y, channel);
}

QString WidgetLayout::createNewGraph(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("graph"), x, y, channel);
}

QString WidgetLayout::createNewScope(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("scope"), x, y, channel);
}

QString WidgetLayout::createNewTableDisplay(int x, int y, QString channel)
{
    return createNewWidget(QStringLiteral("table"), x, y, channel);
}

// Writes the kind's default description as XML and reads it back, so a new widget goes through the
// same steps as a loaded one. A negative x or y stands for the current position. An empty channel
// becomes the word and the number of widgets so far: a knob added to three widgets is called
// knob3.
QString WidgetLayout::createNewWidget(const QString &word, int x, int y, QString channel)
{
    const WidgetFactory::WidgetKind *kind = WidgetFactory::kindForWord(word);
    if (word == QLatin1String("button"))
        qCDebug(lcPanel) << "WidgetLayout::createNewButton";
    if (x < 0)
        x = m_currentPosition.x();
    if (y < 0)
        y = m_currentPosition.y();
    deselectAll(); // the new widget comes selected alone
    // Counted before the widget is made, as the default channel names are built from this number.
    const int widgetsBefore = widgetCount();
    // Noted before the name is filled in: the description and the properties dialog further down
    // both treat a name the caller chose differently.
    const bool unnamed = channel.isEmpty();
    if (unnamed)
        channel = word + QString::number(widgetsBefore);
    if (word == QLatin1String("line"))
        qCDebug(lcPanel) << "createNewLineEdit";
    // Turns away an unknown word and also the dummy row, which has no description.
    if (!kind || !kind->describe)
        return QString();

    // The kind's default description, read as the panel XML is.
    WidgetFactory::DescriptionWriter writer(x, y, channel, widgetsBefore, !unnamed);
    kind->describe(writer);
    PanelXmlObject description;
    QString source;
    readPanelXmlObject(writer.finish(), &description, &source);
    int version = 0;
    VornWidget *widget = createXmlWidget(description, source, false, false, &version);
    if (!widget)
        return QString();
    // Read before the dialog opens: that is modal, and the widget may be deleted while it is up.
    const QString uuid = widget->getUuid();
    widgetChanged(nullptr);
    if (unnamed && m_openProperties)
        widget->openProperties(); // modal; a caller that names the channel gets no dialog
    markHistory();
    return uuid;
}

// ---------------------------------------------------------------------------------------
// Engine displays

void WidgetLayout::appendCurve(windat_ *windat)
{
    // This call and the two below only hand the record to m_displays. The graphs learn of it on
    // the GUI thread, when the tick calls handOverDisplays.
    m_displays->make(windat);
}

void WidgetLayout::updateCurve(windat_ *windat)
{
    m_displays->draw(windat);
}

void WidgetLayout::killCurve(windat_ *windat)
{
    m_displays->kill(windat);
}

int WidgetLayout::killCurves(CSOUND_ *csound)
{
    Q_UNUSED(csound);
    return 0;
}

void WidgetLayout::newCurve(Curve *curve)
{
    for (VornGraph *graph : std::as_const(m_graphs))
        graph->addCurve(curve);
}

QList<Curve *> WidgetLayout::getCurves()
{
    QMutexLocker locker(&layoutMutex);
    return m_displays->curves();
}

// Notes that a graph wants a curve drawn again; the next handOverDisplays does it. The pointer is
// looked up among the linked curves before anything is read through it.
void WidgetLayout::processUpdateCurve(Curve *curve)
{
    if (!curve)
        return;
    QMutexLocker locker(&layoutMutex);
    if (!m_displays->isLinked(curve))
        return; // cut from its record, or not one of this panel's curves
    qCDebug(lcPanel) << "processUpdateCurve" << curve->get_size() << curve->get_caption();
    // The queue has an upper limit, and a request that finds it full is dropped.
    if (m_redrawRequests.size() < DisplayHandOver::MaxWaitingUpdates)
        m_redrawRequests.append(curve);
}

// Runs in the tick with layoutMutex held. New curves go to the graphs first, since an update may
// already be for one of them; then come the engine's updates together with the graphs' own redraw
// requests, and last the commands the graphs have queued.
void WidgetLayout::handOverDisplays()
{
    for (Curve *curve : m_displays->takeNewCurves())
        newCurve(curve);
    QList<Curve *> updated = m_displays->applyUpdates();
    updated += m_redrawRequests;
    m_redrawRequests.clear();
    for (Curve *curve : std::as_const(updated)) {
        for (VornGraph *graph : std::as_const(m_graphs))
            graph->setCurveData(curve);
    }
    for (VornGraph *graph : std::as_const(m_graphs))
        graph->runQueuedCommands();
}

void WidgetLayout::flushGraphBuffer()
{
    // The tick skips its graph work while this runs, on whichever thread.
    m_refreshSuspended.fetch_add(1);
    // Waits 200 ms at most, so a thread that keeps the mutex cannot hang the caller. In that case
    // nothing is flushed and the displays stay as they are.
    std::unique_lock<QMutex> lock(layoutMutex, std::defer_lock);
    if (lock.try_lock_for(std::chrono::milliseconds(200))) {
        m_displays->flush(false);
        m_redrawRequests.clear();
    } else {
        qCDebug(lcPanel) << "flushGraphBuffer"
                         << ":"
                         << "Could not acquire lock, not flushing...";
    }
    // A counter and not a flag: flushes on two threads may overlap, and the tick goes on only when
    // the last one is through.
    m_refreshSuspended.fetch_sub(1);
}

void WidgetLayout::releaseDisplays()
{
    // The GUI never waits for an engine lock while it holds layoutMutex: waiting here, with
    // the engine's locks held, cannot close a circle.
    m_refreshSuspended.fetch_add(1);
    {
        // Waits as long as it takes, unlike flushGraphBuffer: on return the displays have been
        // flushed in every case.
        QMutexLocker locker(&layoutMutex);
        m_displays->flush(true);
        m_redrawRequests.clear();
    }
    m_refreshSuspended.fetch_sub(1);
}

void WidgetLayout::clearGraphs()
{
    flushGraphBuffer();
    m_refreshSuspended.fetch_add(1);
    {
        QMutexLocker locker(&layoutMutex);
        // The graphs let go of their curves before m_displays is cleared, as they must not be left
        // with pointers to curves that are gone.
        for (VornGraph *graph : std::as_const(m_graphs))
            graph->clearCurves();
        m_redrawRequests.clear();
        m_displays->clear();
    }
    m_refreshSuspended.fetch_sub(1);
}

void WidgetLayout::engineStopped()
{
    flushGraphBuffer();
}

// Edit mode, clipboard and history: panel/editmode.cpp

// ---------------------------------------------------------------------------------------
// Exports (written by panelexports)

QString WidgetLayout::getCsladspaLines()
{
    return PanelExports::csladspaLines(PanelExports::collectTexts(
        *this, &VornWidget::getCsladspaLine, PanelExports::Lines::Ports));
}

QString WidgetLayout::getCabbageWidgets()
{
    const PanelExports::WidgetTexts lines = PanelExports::collectTexts(
        *this, &VornWidget::getCabbageLine, PanelExports::Lines::OneLine);
    const QString text = PanelExports::cabbageText(windowTitle(), size(), lines);
    const QString warning = PanelExports::cabbageWarning(lines);
    // The warning comes once the text is complete, and the text is returned all the same.
    if (!warning.isEmpty())
        UserPrompt::warning(this, tr("Tonelith"), warning);
    return text;
}

QString WidgetLayout::getQml()
{
    return PanelExports::qmlDocument(size(), palette().color(backgroundRole()),
                                     PanelExports::collectTexts(*this, &VornWidget::getQml));
}

QString WidgetLayout::getMidiControllerInstrument()
{
    return PanelExports::midiControllerInstrument(registeredControllers);
}
