#pragma once

// Locks of a panel, in the order in which they nest (outer first):
//   widgetsMutex, then valuesMutex or stringValuesMutex (never both at once).
// layoutMutex is never held together with widgetsMutex. mouseLock stands alone.
// Csound's performance thread reaches widgets through the channel index, never through
// widgetsMutex; its per-cycle read only try-locks valuesMutex and stringValuesMutex. The
// index, its readers and the value stores belong to the panel's channels (PanelChannels,
// panel/panelchannels.h, which says how they are read and freed); valuesMutex and
// stringValuesMutex are theirs, named here as before.
// widgetsMutex  the widget list and count.
// layoutMutex   the refresh tick's graph and scope work and the panel properties the writers
//               read; the tick tries it for at most 1 ms.
// valuesMutex, stringValuesMutex  newValues and newStringValues.
// mouseLock     the mouse values (written on the GUI thread, read by the engine's dispatcher).

#include <QColor>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPoint>
#include <QReadWriteLock>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "base/spscring.h"
#include "panel/panelchannels.h"
#include "panel/widgetpreset.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

class Curve;
class DisplayHandOver;
class FrameWidget;
class QAction;
class QCheckBox;
class QContextMenuEvent;
class QTreeWidgetItem;
class QDomElement;
class QDomNode;
class QKeyEvent;
class QMenu;
class QPushButton;
class QRubberBand;
struct PanelXmlNode;
struct PanelXmlObject;
struct PanelXmlRead;
class ShowUpdateMerger;
class VornButton;
class VornConsole;
class VornGraph;
class VornScope;
class VornWidget;
struct CSOUND_;
struct windat_;
namespace WidgetFactory {
struct WidgetKind;
}

/// One MIDI controller binding: `widget` answers controller `cc` on MIDI channel `channel`.
/// Only channels 1 to 16 and controllers 0 to 127 can match a message.
struct RegisteredController
{
    int channel = 0;
    int cc = 0;
    VornWidget *widget = nullptr;
};

/// The widget panel of one document: its widgets, their values on named channels, the
/// MIDI ring the document fills and the engine's displays. GUI thread unless said
/// otherwise; the engine calls the value and curve operations on the performance thread.
class WidgetLayout : public QWidget
{
    Q_OBJECT
    // Set by the document from the user's settings; false until then, so that a panel
    // driven without a document never stops on a dialog.
    Q_PROPERTY(bool openProperties READ opensProperties WRITE setOpenProperties)
    // First: the forwards below (newValues, valuesMutex, ...) refer into it. On the heap: a
    // panel whose channels a stalled reader may still use leaves them unfreed as it goes.
    std::unique_ptr<PanelChannels> m_ownedChannels;
    PanelChannels &m_channels = *m_ownedChannels;

public:
    explicit WidgetLayout(QWidget *parent = nullptr);
    /// Stops the refresh tick and deletes the widgets; never runs the event loop.
    ~WidgetLayout() override;

    // Text of the document.
    /// Replaces every widget by those of a bsbPanel element. The old widgets go only once
    /// the new text has parsed; a text that does not parse leaves the panel as it was.
    void loadXmlWidgets(QString text);
    /// Tells the user that the file `fileName` (none: "the csd file") holds more than one
    /// panel, of which only the first is kept. GUI thread.
    void warnMoreThanOnePanel(const QString &fileName = QString());
    /// Appends the presets of a bsbPresets element (a number met twice in it: the first
    /// wins). A text that does not parse adds nothing and is what getPresetsText returns
    /// until a preset is stored or renamed.
    void loadXmlPresets(QString text);
    /// The whole panel as a bsbPanel element. After a load that skipped elements (unknown
    /// kinds, unreadable nodes) and until the panel is edited: the loaded text unchanged.
    QString getWidgetsText();
    /// Forgets every preset (a document loading new text); currentPreset becomes -1.
    void clearPresets();
    /// The bsbPresets element of every preset, in list order, with no line end at the end.
    QString getPresetsText();
    /// The panel in the legacy line format: a MacGUI block of the ioView line and one line
    /// per widget (an empty one for kinds without a line).
    QString getMacWidgetsText();
    /// The legacy lines of the selected widgets, one entry each (none outside edit mode).
    QStringList getSelectedMacWidgetsText();
    /// Replaces every widget by those of a block of legacy lines; lines that make no
    /// widget are reported on the debug log.
    void loadMacWidgets(QString text);
    /// Whether a block of legacy lines names a widget, told without making one: a line that
    /// loadMacWidgets() takes for a widget of a kind it knows, or for a placeholder of one it
    /// does not (it may still refuse one too short for its kind). Any thread.
    [[nodiscard]] static bool holdsLegacyWidgets(const QString &text);
    /// Reads one legacy line (offset adds 20 to x and y): the new widget's uuid, or empty
    /// when none was made (also for the ioView line, which sets the background).
    QString newMacWidget(QString line, bool offset = false);

    // Legacy line factories: a widget at x, y of width by height, configured from line
    // and registered; its uuid, or empty when the line is too short for the kind.
    QString createSlider(int x, int y, int width, int height, QString line);
    QString createText(int x, int y, int width, int height, QString line);
    QString createLineEdit(int x, int y, int width, int height, QString line);
    QString createScrollNumber(int x, int y, int width, int height, QString line);
    QString createSpinBox(int x, int y, int width, int height, QString line);
    QString createButton(int x, int y, int width, int height, QString line);
    QString createKnob(int x, int y, int width, int height, QString line);
    QString createCheckBox(int x, int y, int width, int height, QString line);
    QString createMenu(int x, int y, int width, int height, QString line);
    QString createConsole(int x, int y, int width, int height, QString line);
    QString createMeter(int x, int y, int width, int height, QString line);
    QString createGraph(int x, int y, int width, int height, QString line);
    QString createScope(int x, int y, int width, int height, QString line);
    /// A placeholder keeping the place of a widget the panel cannot show (line unread).
    QString createDummy(int x, int y, int width, int height, QString line);
    /// A table plot of table 0 (line unread).
    QString createTableDisplay(int x, int y, int width, int height, QString line);
    /// The selected widgets inside a bsbPanel element without panel properties.
    QString getSelectedWidgetsText();
    /// The csLADSPA port lines of the widgets that have them, each ending in a line end.
    QString getCsladspaLines();
    /// The Cabbage form line and widget lines; warns the user (modal box) about the widgets
    /// left out, and returns the text in either case.
    QString getCabbageWidgets();
    /// A whole Qt Quick document rebuilding the panel.
    QString getQml();
    /// The instrument turning the widgets' MIDI controllers into channel values and score
    /// events; empty when no binding qualifies.
    QString getMidiControllerInstrument();

    /// Creates one widget from a bsbObject element: its version (0 when absent), -1 for a
    /// null node, -2 for a kind this panel cannot create. offset adds 20 to x and y;
    /// newUuid forces a fresh uuid. Call with neither widgetsMutex nor layoutMutex held.
    int newXmlWidget(QDomNode node, bool offset = false, bool newUuid = false);
    /// The colour of an element with r, g, b children; invalid when one lies outside 0..255.
    static QColor getColorFromElement(QDomElement element);
    /// True when no widget of the panel has this uuid.
    bool uuidFree(QString uuid);
    /// True while the text kept from the last load is what getWidgetsText returns.
    bool keepsLoadedText() const { return m_keepLoadedText; }

    // Registry.
    /// Adds a widget that a factory has created and configured, and shows it.
    void registerWidget(VornWidget *widget);
    /// Records or updates the widget's MIDI controller (a new entry gets channel 0).
    void registerWidgetController(VornWidget *widget, int cc);
    /// Records or updates the widget's MIDI channel (a new entry gets controller 1);
    /// a negative channel changes nothing.
    void registerWidgetChannel(VornWidget *widget, int channel);
    void unregisterWidgetController(VornWidget *widget);
    void clearWidgetControllers();
    QList<RegisteredController> getRegisteredControllers() const { return registeredControllers; }
    /// The widgets in panel order (a copy taken under widgetsMutex).
    QList<VornWidget *> getWidgets();
    int widgetCount();

    // Values and channels: forwards to channels().
    /// Performance thread: an output control channel changed. A uuid in place of the
    /// channel addresses that one widget.
    void setValue(QString channel, double value) { m_channels.setValue(channel, value); }
    /// Performance thread: an output string channel changed.
    void setValue(QString channel, QString value) { m_channels.setValue(channel, value); }
    /// Performance thread: value of the first widget on channel, second channel or uuid,
    /// else defaultValue. found is left untouched.
    double getValueForChannel(QString channel, bool *found = nullptr, double defaultValue = 0.0)
    {
        Q_UNUSED(found);
        return m_channels.getValueForChannel(channel, defaultValue);
    }
    /// Performance thread: text of the first widget on channel (or uuid), else empty.
    QString getStringForChannel(QString channel, bool *found = nullptr)
    {
        Q_UNUSED(found);
        return m_channels.getStringForChannel(channel);
    }

    /// The panel's half of the channel exchange: what the engine calls, the index of the
    /// channel names and the values waiting for the engine. Any thread, for the panel's life.
    PanelChannels &channels() { return m_channels; }
    /// GUI thread: builds the channel index from the widgets and publishes it at once. The
    /// panel calls it itself after every change of its widgets or of their channel names.
    void rebuildChannelIndex();
    /// Dispatcher thread: mouse x, y, relative x, relative y, button 1, button 2 into
    /// entries 0 to 5 of values (nothing while the panel is disabled).
    void getMouseValues(QList<double> *values);
    /// Drops the numeric values the engine has not taken yet (text values stay).
    void flush() { m_channels.flush(); }

    // Presets: GUI thread only (a recall asked for by the orchestra waits for the tick).
    /// List index of the first preset numbered num, or -1.
    int getPresetIndex(int num) const;
    bool presetExists(int num) const;
    /// Renames the first preset numbered num (logs when there is none).
    void setPresetName(int num, QString name);
    /// The numbers of all presets, in list order.
    QList<int> getPresetNums() const;
    /// The name of the first preset numbered num; empty when none.
    QString getPresetName(int num) const;
    const QList<WidgetPreset> &getPresets() const { return presets; }
    /// List index of the preset last stored or recalled; -1 before any.
    int getCurrentPreset() const { return currentPreset; }

    /// MIDI input thread: copies a message of one to three bytes into the ring. False
    /// when the ring is full (127 waiting) or the length is not 1 to 3.
    bool queueMidiMessage(const unsigned char *bytes, int count);

    // Widgets from scripts.
    void setWidgetProperty(QString id, QString property, QVariant value);
    QVariant getWidgetProperty(QString id, QString property);
    QStringList getUuids();
    QStringList listProperties(QString id);
    bool destroyWidget(QString id);
    /// Whether a widget created without a channel name opens its properties dialog at once.
    bool opensProperties() const { return m_openProperties; }
    void setOpenProperties(bool open) { m_openProperties = open; }

    // Engine displays. The four callbacks run on the thread that drives Csound (the GUI at
    // compile, the performance thread after); they never wait and never touch layoutMutex.
    /// Makes the curve of a new display, or reuses the listed curve of the same caption.
    virtual void appendCurve(windat_ *windat);
    /// Copies a display's new points and queues the update for the next tick.
    virtual void updateCurve(windat_ *windat);
    /// Cuts the link of the display's curve to its record; the curve stays shown.
    virtual void killCurve(windat_ *windat);
    /// Does nothing: 0.
    virtual int killCurves(CSOUND_ *csound);
    /// GUI or dispatcher thread: deletes the curves that wait for the graphs and drops the
    /// waiting updates; gives up (with a debug line) when layoutMutex stays busy for 200 ms.
    void flushGraphBuffer();
    /// The engine's clean-up, on its thread, before Csound's memory goes: flushes as above
    /// but waits for layoutMutex, and cuts every curve's link to its record.
    void releaseDisplays();
    /// Empties every graph and deletes every curve (before a run, and when the panel goes).
    void clearGraphs();
    void engineStopped();
    /// Lists a curve made by the engine and gives it to every graph (the tick, under
    /// layoutMutex).
    void newCurve(Curve *curve);
    /// The curves given to the graphs, in their order of arrival (a copy; GUI thread).
    QList<Curve *> getCurves();

    // Edit mode (GUI thread).
    /// Whether the panel shows edit frames.
    bool isEditMode() const { return m_editMode; }
    bool isEditEnabled() const { return m_editingEnabled; }
    /// The edit frames, index for index with the widgets; empty outside edit mode.
    QList<FrameWidget *> editFrames() const { return m_editFrames; }
    /// The widgets whose edit frames are selected, in panel order.
    QList<VornWidget *> selectedWidgets() const;
    /// Adds the fifteen "new widget" actions to a menu.
    void addCreateWidgetActionsToMenu(QMenu &menu);
    /// Largest right and bottom edge of the widgets, each at least 30.
    QSize getUsedSize();
    /// The history of panel texts, oldest first, and the entry showing the current state.
    QStringList history() const { return m_history; }
    int historyIndex() const { return m_historyIndex; }
    /// Empties the history to one empty entry at index 0.
    void clearHistory();

    // Display and settings.
    void setKeyRepeatMode(bool repeat);
    /// Shows or hides the tooltips (description, channels, MIDI binding) of every widget.
    void showWidgetTooltips(bool show);
    /// Writes (show) or clears the tooltip of one widget.
    void setWidgetToolTip(VornWidget *widget, bool show);
    /// Stored, then given to every label and scroll number.
    void setFontOffset(double offset);
    void setFontScaling(double scaling);
    /// Background of the panel (or of its parent while contained); stored in TNLT_bg and
    /// TNLT_bgcolor.
    void setBackground(bool on, QColor colour);
    /// A new colour theme: until a panel text (its bgcolor) or the user sets the background,
    /// the panel takes the theme's, light or dark with the application palette; a background
    /// set so stays. Not an edit: the panel is not modified.
    void applyThemeBackground();
    void setContained(bool contained);
    /// Whether the panel sits in the widget dock.
    bool isContained() const { return m_contained; }
    /// Fits a contained panel to its visible children; a free panel is left alone.
    void adjustLayoutSize();
    /// The mouse offset stored by setMouseOffset (the negated scroll position).
    QPoint mouseOffset();
    /// The panel's right-click menu (new widget, edit, presets, properties), run modally at
    /// the event's global position; new widgets go where the user clicked.
    void createContextMenu(QContextMenuEvent *event);
    /// A dialog of the panel (a widget's properties, the panel's, a preset dialog) has closed:
    /// the panel takes the keyboard back and its window becomes the active one, where the
    /// window manager would hand the keys to another (the main window, while the panel floats
    /// in its dock or stands alone). Nothing while the panel is not shown.
    void takeKeyboardBack();
    /// Whether a value on `channel` is one value that every widget of the channel shows (and
    /// Csound reads): a plain name, neither empty, nor a "channel/property" message, nor one of
    /// the channels that recall a preset. Any thread.
    static bool isSharedChannel(const QString &channel);
    /// A change of `widget`'s settings (its properties dialog, a script) moved its value from
    /// valueBefore (its second value from value2Before): the other widgets of its channel (of
    /// its second channel) show the new one, so that one channel never shows two values.
    /// Nothing is sent to Csound. Nothing for a button (its value is what it sends when
    /// pressed) or a display (it shows what the orchestra writes). GUI thread.
    void showChangedValues(VornWidget *widget, double valueBefore, double value2Before);
    /// The widget dock's own mouse events, handled as the panel's.
    void mousePressEventParent(QMouseEvent *event);
    void mouseReleaseEventParent(QMouseEvent *event);
    void mouseMoveEventParent(QMouseEvent *event);
    bool isModified();
    void setModified(bool modified = true);
    QRect getOuterGeometry();
    /// An invalid rect stores the panel's geometry; a rect at x or y 0 or less changes
    /// nothing; otherwise each member below 4096 is stored.
    void setOuterGeometry(QRect r);
    /// A free panel takes its stored outer geometry; a contained one is left alone.
    void adjustWidgetSize();
    /// Where new widgets are placed (the last menu position).
    void setCurrentPosition(QPoint position);
    QPoint getCurrentPosition() const { return m_currentPosition; }
    /// The edit actions for a widget's menu, a null entry standing for a separator.
    QList<QAction *> getParentActionList();
    /// "Store Preset", "New Preset", "Recall Preset".
    QList<QAction *> getPresetActions();
    /// Ticks per second of the refresh loop (30 by default).
    int refreshRate() const { return m_refreshRate; }
    /// Sets the ticks per second of the refresh loop, kept within minRefreshRate to
    /// maxRefreshRate; a running tick takes the new period at once. GUI thread.
    void setRefreshRate(int rate);
    /// The refresh tick's period in milliseconds: 1000 / refreshRate(), rounded down.
    int refreshInterval() const { return m_refreshTimer.interval(); }
    /// The range of the refresh rate, that of the preferences' "Update Rate".
    static constexpr int minRefreshRate = 8;
    static constexpr int maxRefreshRate = 60;

    /// MIDI ring of 128 slots (status, data 1, data 2): queueMidiMessage writes on the MIDI
    /// input thread, the refresh tick reads on the GUI thread. It holds at most 127 (one slot
    /// stays free). A message shorter than three bytes leaves the slot's other ints as they were.
    using MidiRing = SpscRing<std::array<int, 3>, 128>;
    MidiRing &midiRing() { return m_midiRing; }

    // Values waiting for the engine: the channels' own (PanelChannels), under the names
    // the panel's callers use.
    PendingNumbers &newValues = m_channels.newValues;
    QHash<QString, QString> &newStringValues = m_channels.newStringValues;
    QMutex &valuesMutex = m_channels.valuesMutex;
    QMutex &stringValuesMutex = m_channels.stringValuesMutex;
    QMutex widgetsMutex; // the widget list and every widget call made for the engine
    QMutex layoutMutex;  // curve buffers and the refresh tick's graph and scope work
    QReadWriteLock mouseLock;

public slots:
    // New widgets of one kind each, from the kind's default description: at (x, y), or at the
    // current position for a negative coordinate, on channel (a default name made of the
    // kind's word and the number of widgets when empty). They return the new widget's uuid.
    // GUI thread.
    QString createNewLabel(int x = -1, int y = -1, QString channel = QString());
    QString createNewDisplay(int x = -1, int y = -1, QString channel = QString());
    QString createNewScrollNumber(int x = -1, int y = -1, QString channel = QString());
    QString createNewLineEdit(int x = -1, int y = -1, QString channel = QString());
    QString createNewSpinBox(int x = -1, int y = -1, QString channel = QString());
    QString createNewSlider(int x = -1, int y = -1, QString channel = QString());
    QString createNewButton(int x = -1, int y = -1, QString channel = QString());
    QString createNewKnob(int x = -1, int y = -1, QString channel = QString());
    QString createNewCheckBox(int x = -1, int y = -1, QString channel = QString());
    QString createNewMenu(int x = -1, int y = -1, QString channel = QString());
    QString createNewMeter(int x = -1, int y = -1, QString channel = QString());
    QString createNewConsole(int x = -1, int y = -1, QString channel = QString());
    QString createNewGraph(int x = -1, int y = -1, QString channel = QString());
    QString createNewScope(int x = -1, int y = -1, QString channel = QString());
    QString createNewTableDisplay(int x = -1, int y = -1, QString channel = QString());
    /// A new widget of the kind called word (a row of WidgetFactory's kind table), as the
    /// createNew slots make them; empty for an unknown word.
    QString createNewWidget(const QString &word, int x = -1, int y = -1,
                            QString channel = QString());

    /// Any thread (widgets, Csound's outvalue, scripts): sets a channel from outside and
    /// keeps the value for the engine's next cycle. "channel/property" sets a property.
    /// "_SetPreset" and "_SetPresetIndex" recall a preset: at once on the GUI thread, at
    /// the next refresh tick from any other.
    void newValue(std::pair<QString, double> channelValue)
    {
        m_channels.newValue(channelValue.first, channelValue.second);
    }
    void newValue(std::pair<QString, QString> channelValue)
    {
        m_channels.newValue(channelValue.first, channelValue.second);
    }
    /// newValue for an outvalue that the engine's Csound has written into its channel itself
    /// (any thread): the value does not wait for the engine's next cycle
    /// (PanelChannels::newEngineValue's waits).
    void newValueHeldByEngine(const QString &channel, double value)
    {
        m_channels.newValue(channel, value, false);
    }
    /// Not built yet: does nothing (the engine takes the values itself).
    void processNewValues();
    /// A graph asks for its curve to be drawn again from the curve's own copy (at the next
    /// tick); ignored for a curve cut from its record or not listed.
    void processUpdateCurve(Curve *curve);
    /// Passes engine console text to the panel's console widgets (GUI thread; from another
    /// thread it is queued there).
    void appendMessage(QString message);
    /// The same for messages that go in one edit of each console's text.
    void appendMessages(const QStringList &messages);
    /// The recall dialog: presets by number; a double click recalls, the dialog stays open.
    void loadPreset();
    /// Recalls the preset whose number is the data of the action that sent the signal.
    void loadPresetFromAction();
    /// Recalls the preset whose number is the item's user-role data in that column.
    void loadPresetFromItem(QTreeWidgetItem *item, int column);
    /// Recalls the first preset numbered num (none: logs, changes nothing).
    void loadPreset(int num);
    /// Recalls the preset at list index: sets its widgets' values, queues them for the engine
    /// and announces "_GetPresetName" and "_GetPresetNumber". A bad index only logs.
    void loadPresetFromIndex(int index);
    /// The new-preset dialog (name and number; asks before overwriting).
    void newPreset();
    /// The store dialog: stores again the chosen preset, or makes a new one.
    void savePreset();
    /// Stores the widgets' values as preset num named name: in place when the number
    /// exists, else appended.
    void savePreset(int num, QString name);
    /// Emits queueEventSignal with the score line.
    void queueEvent(QString eventLine);
    /// The widget dock's scroll position; relative mouse values are offset by its negation.
    void setMouseOffset(int x, int y);
    /// Deletes every widget and frame, empties the lists and the MIDI bindings.
    void clearWidgetLayout();
    /// "Clear all widgets": clearWidgetLayout as an edit (a history step, the panel modified).
    void clearWidgets();
    /// Removes one widget of the panel (hidden, deleted later, its MIDI binding dropped).
    void deleteWidget(VornWidget *widget);
    /// A widget's settings changed: re-register its MIDI binding, mark the panel modified.
    void widgetChanged(VornWidget *widget);
    /// Fits a contained panel to its widgets.
    void widgetChanged();
    // Edit mode: frames over the widgets for selecting, moving and resizing them.
    /// Enters (frames for every widget, none selected) or leaves edit mode; ignored while
    /// editing is disabled.
    void setEditMode(bool active);
    /// Disabling also leaves edit mode; enabling does not enter it.
    void setEditEnabled(bool enabled);
    /// Lays an edit frame over widget (the last widget registered).
    void createEditFrame(VornWidget *widget);
    void deselectAll();
    void selectAll();
    /// Moves or resizes every selected widget by a delta (a frame being dragged).
    void widgetMoved(std::pair<int, int> delta);
    void widgetResized(std::pair<int, int> delta);
    /// Selects exactly the widgets that share a pixel with area (panel coordinates).
    void selectionChanged(QRect area);
    /// Moves the selection by a step and snaps the coordinate it moves along to a grid (the
    /// arrow keys); a step of 0 leaves its coordinate as it is.
    void moveSelected(int horiz, int vert, int grid = 1);
    void alignLeft();
    void alignRight();
    void alignTop();
    void alignBottom();
    void alignCenterHorizontal();
    void alignCenterVertical();
    void distributeHorizontal();
    void distributeVertical();
    /// The selected widgets go under (first in the panel) or over the others; one history step,
    /// the clipboard untouched.
    void sendToBack();
    void sendToFront();
    /// The panel's properties dialog (background).
    void propertiesDialog();
    void applyProperties();
    void selectBgColor();

    // Selection commands, clipboard and history.
    void deleteSelected();
    /// The selected widgets' bsbObject elements, each followed by a line feed, as the
    /// clipboard's text (edit mode only).
    void copy();
    void cut();
    /// Widgets from the clipboard's bsbObject elements, where the text puts them, selected.
    void paste();
    /// Copies of the selected widgets 20 pixels right and down, with fresh uuids, selected.
    void duplicate();
    /// Many widgets added at once (a paste, a legacy block): the channel index is rebuilt and
    /// the panel fitted once, at endWidgetBlock, and each new uuid is checked against a set.
    void beginWidgetBlock();
    void endWidgetBlock();
    /// Records the panel's text as the next history entry unless it is unchanged; at most
    /// 256 entries, the oldest dropped first.
    void markHistory();
    void undo();
    void redo();
    /// Loads the history entry at the current index again (after "Clear all widgets").
    void reloadWidgets();
    /// GUI thread: makes a preset recall noted off the GUI thread, drains the MIDI ring into
    /// bound widgets and brings flagged widgets and the mouse channels up to date.
    void refreshWidgets();

signals:
    /// Emitted first thing in the destructor: whoever reads the panel from another thread
    /// lets it go before it returns (connect directly).
    void detaching(WidgetLayout *layout);
    void keyPressed(int key);
    /// A key let go; also each key still down when the panel loses the keyboard.
    void keyReleased(int key);
    void registerScope(VornScope *scope);
    void registerGraph(VornGraph *graph);
    void requestCsoundUserData(VornWidget *widget);
    void queueEventSignal(QString line);
    void registerButton(VornButton *button);
    void changed();
    void widgetSelectedSignal(VornWidget *widget);
    void widgetUnselectedSignal(VornWidget *widget);
    void selection(QRect area);
    void showMidiLearn(VornWidget *widget);
    void addChn_kSignal(QString channel);
    void windowStatus(bool open);

protected:
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private slots:
    /// The refresh tick, every 1000 / refresh rate ms on the GUI thread.
    void updateData();

private:
    void createActions();
    // clearWidgetLayout but for the widgets themselves, which it returns still to be retired;
    // readersPast: whether no channel reader can still be inside one (PanelChannels).
    QList<VornWidget *> takeAllWidgets(bool *readersPast);
    // setWidgetToolTip for the widget at index in m_widgets (its frame's index too).
    void writeWidgetToolTip(VornWidget *widget, qsizetype index, bool show);
    // Applies a font change to every label and scroll number, then lets each redraw its text.
    template <typename Change> void changeTextWidgetFonts(Change change);
    // Creates the widget of an XML type with its kind's connections, or null; kind is set to
    // the kind's row.
    VornWidget *createWidgetOfKind(const QString &type, const WidgetFactory::WidgetKind **kind);
    // One child of the panel element read: 0 for panel elements and groups, the widget
    // element's version (or -2) for bsbObject, -1 for any other node.
    // kept: as for createXmlWidget, for a bsbObject.
    int parsePanelNode(const PanelXmlRead &read, const PanelXmlNode &node,
                       const QDomElement *kept = nullptr);
    // newXmlWidget's work on a widget element read from source: the registered widget, or
    // null (version -2).
    // kept: the element as a document model read it, which the widget keeps in place of
    // its text in source.
    VornWidget *createXmlWidget(const PanelXmlObject &object, const QString &source, bool offset,
                                bool newUuid, int *version, const QDomElement *kept = nullptr);
    // Gives a new widget its kind's lists and engine registrations once it is registered.
    void announceWidget(VornWidget *widget, const WidgetFactory::WidgetKind *kind);
    // A legacy factory's widget of an XML type with its kind's connections and geometry.
    VornWidget *startLegacyWidget(const QString &type, int x, int y, int width, int height,
                                  const WidgetFactory::WidgetKind **kind);
    // Applies, registers and announces a legacy factory's widget; its uuid.
    QString finishLegacyWidget(VornWidget *widget, const WidgetFactory::WidgetKind *kind);
    // The four text factories' common reading (type: the XML type made).
    QString createTextKind(const char *type, int x, int y, int width, int height,
                           const QString &line);
    // Takes a deleted widget out of its kind's lists.
    void forgetWidgetKind(VornWidget *widget);
    // The first widget whose uuid or channel is id (a copy of the list is searched), or null.
    VornWidget *findWidget(const QString &id);
    // Every widget whose uuid or channel is id, in panel order.
    QList<VornWidget *> widgetsAnswering(const QString &id);
    // Out of sight, cut from the panel's slots, deleted by the event loop: at once when
    // readersPast, else once no channel reader can still be inside it.
    void retireWidget(VornWidget *widget, bool readersPast);
    bool isBound(const VornWidget *widget) const;
    void recallPreset(bool byIndex, int number);
    void fitToWidgets();
    void storeMouse(QMouseEvent *event);
    void forgetLoadedText() { m_keepLoadedText = false; }
    // A preset was stored or renamed: the document has changes to save.
    void markPresetsChanged();
    // A widget's channel names changed: the index is rebuilt when the event loop next runs.
    void scheduleChannelIndexRebuild();

    bool m_indexRebuildQueued = false; // GUI thread
    // The widgets of each channel name at the last index: what keepJoinersInStep compares.
    QSet<QString> m_channelMembers; // GUI thread
    // A widget that has come onto a channel since the last index (made, pasted, loaded, given
    // the name) shows the value the channel has: that of its widgets which were on it before,
    // else that of its first widget. Numbers only; nothing is sent (Csound has that value).
    void keepJoinersInStep(const QList<ChannelIndex::WidgetNames> &names);
    // Hides, disconnects and deletes (later) every edit frame.
    void deleteEditFrames();
    // Moves widget i and its frame to (x, y), keeping TNLT_x and TNLT_y in step.
    void placeWidget(int index, int x, int y);
    // The selected frames' indices, in panel order.
    QList<int> selectedIndices() const;
    // Aligns the selected frames' left (0), right (1), top (2) or bottom (3) edges.
    void alignEdges(int edge);
    void alignCentres(bool horizontally);
    void distribute(bool horizontally);
    // The panel's widgets in a new order (same objects), stacked in that order.
    void reorderWidgets(const QList<int> &order);
    // Loads the history entry at the index; the panel is modified.
    void loadHistoryEntry();
    // The end of an arrangement command: a history step, the panel modified.
    void arranged();
    // The background of a panel whose document sets none, in a light or a dark theme (the
    // application palette's), and the one of the palette now.
    static constexpr QColor lightThemeBackground = QColor(240, 240, 240);
    static constexpr QColor darkThemeBackground = QColor(53, 53, 53);
    static QColor themeBackground();
    // A key's code for Csound: the first character as a signed byte, or the key code.
    static int keyCode(const QKeyEvent *event);

    // Written on the GUI thread under widgetsMutex; the GUI thread reads them without it.
    QList<VornWidget *> m_widgets;     // widgetsMutex
    QList<FrameWidget *> m_editFrames; // widgetsMutex, index for index
    int m_widgetCount = 0;             // widgetsMutex
    QList<VornConsole *> m_consoles;   // GUI thread
    QList<VornGraph *> m_graphs;       // GUI thread
    QList<VornScope *> m_scopes;       // GUI thread
    QHash<VornWidget *, const WidgetFactory::WidgetKind *> m_widgetKinds; // GUI thread
    MidiRing m_midiRing;
    QList<RegisteredController> registeredControllers; // GUI thread

    QTimer m_refreshTimer;
    int m_refreshRate = 30;
    // Raised while graph buffers are flushed (possibly from the dispatcher); the tick skips.
    std::atomic<int> m_refreshSuspended{0};

    // Mouse values: written under mouseLock's write side on the GUI thread.
    int m_mouseX = 0;
    int m_mouseY = 0;
    int m_mouseRelX = 0;
    int m_mouseRelY = 0;
    int m_mouseBut1 = 0;
    int m_mouseBut2 = 0;
    int m_mouseOffsetX = 0;
    int m_mouseOffsetY = 0;
    std::atomic<bool> m_enabled{true}; // mirror of isEnabled() for the dispatcher thread

    double m_fontOffset = 0.0;
    double m_fontScaling = 1.0;
    bool m_contained = false;
    bool m_tooltips = false;
    bool m_keyRepeat = false;
    QList<int> m_keysDown; // the codes of the keys pressed in the panel and not yet let go
    // The application's keyboard went to `now`: the keys still down here are let go.
    void onFocusChanged(QWidget *now);
    QMetaObject::Connection m_focusWatch; // QApplication::focusChanged to onFocusChanged
    bool m_modified = false;
    bool m_editMode = false;
    bool m_editingEnabled = true;
    bool m_xmlFormat = true;
    int m_outerX = 0;
    int m_outerY = 0;
    int m_outerWidth = 0;
    int m_outerHeight = 0;
    QPoint m_currentPosition;
    // The background is the colour theme's: no panel text (bgcolor, ioView) and no user set it.
    bool m_themeBackground = true;
    QString m_panelObjectName;
    QString m_panelUuid;
    bool m_panelVisible = true;

    // Loaded text kept for saving while the panel shows less than it holds.
    QString m_loadedText;
    bool m_keepLoadedText = false;
    bool m_loading = false;
    bool m_blockLoading = false; // widgets added as a block: one index rebuild at its end
    bool m_blockHidden = false;  // the block hid the panel: shown again at its end
    bool m_blockUpdates = true;  // whether the panel painted before the block
    bool m_blockFocus = false;   // whether the panel had the focus before the block
    QSet<QString> m_loadedUuids; // the uuids a load or a block has given out so far

    QList<WidgetPreset> presets; // GUI thread
    int currentPreset = -1;      // GUI thread
    // The text of a preset section that did not parse, written back until presets change.
    QString m_presetsText;
    bool m_keepPresetsText = false;
    bool m_openProperties = false;
    QRubberBand *m_rubberBand = nullptr;
    QPoint m_selectionStart;  // rubber-band coordinates
    bool m_selecting = false; // a left press on the panel in edit mode, until its release

    QStringList m_history; // panel texts, oldest first (at most MaxHistory)
    int m_historyIndex = 0;
    static constexpr int MaxHistory = 256;

    // The properties dialog's fields while it is open.
    QCheckBox *m_bgCheckBox = nullptr;
    QPushButton *m_bgColorButton = nullptr;

    // The engine's displays on their way to the graphs (layoutMutex on the GUI side), and
    // the curves graphs asked to redraw.
    std::unique_ptr<DisplayHandOver> m_displays;
    ShowUpdateMerger *m_showUpdates = nullptr; // child of the panel
    QList<Curve *> m_redrawRequests;
    // The display hand-over of the tick; layoutMutex held.
    void handOverDisplays();

    QList<QAction *> m_editActions;   // the widget menu's edit part (null: separator)
    QList<QAction *> m_presetActions; // store, new, recall
    QList<QAction *> m_createActions; // one "new widget" action per kind with a menu entry
    QHash<QString, QAction *> m_actionsByName;
};
