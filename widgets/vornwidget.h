#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

struct CsoundUserData;
class QAction;
class QCheckBox;
class QContextMenuEvent;
class QDialog;
class QDomElement;
class QEvent;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QSpinBox;
class QXmlStreamWriter;
class WidgetLayout;

/// Base of every panel widget. Its settings are dynamic properties named TNLT_<element> (the
/// stored truth); applyInternalProperties() copies them into the working members and the inner
/// control. Values travel on named channels.
///
/// Threads: setValue, setValue2, setValue(QString) and widgetMessage may run on Csound's
/// performance thread (under the panel's widgetsMutex): they only store a value and raise a
/// flag. getChannelName, getChannel2Name, getUuid, getValue, getValue2 and getStringValue are
/// safe on that thread too. Everything else runs on the GUI thread.
class VornWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VornWidget(QWidget *parent = nullptr);
    ~VornWidget() override;

    /// Places the widget and sizes the inner control to the whole widget. GUI thread.
    virtual void setWidgetGeometry(int x, int y, int width, int height);
    /// Stores the value and raises the value-changed flag. Any thread.
    virtual void setValue(double value);
    /// Stores the second value and raises the second value-changed flag. Any thread.
    virtual void setValue2(double value);
    /// Stores the text value and raises the value-changed flag. Any thread.
    virtual void setValue(QString value);
    /// A MIDI controller value 0..127 for the widget's binding. GUI thread.
    virtual void setMidiValue(int value);
    virtual void setMidiValue2(int value);
    /// Whether the widget takes MIDI controllers (MIDI rows of the dialog, MIDI learn).
    virtual bool acceptsMidi();
    /// True for a display ("BSBDisplay"): it shows what the orchestra writes to its channel
    /// and sends nothing there, so the orchestra alone gives that channel its type. GUI thread.
    bool onlyShowsItsChannel() { return getWidgetType() == QLatin1String("BSBDisplay"); }
    /// A locked widget shows no right-click menu. GUI thread.
    virtual void setLocked(bool locked);
    /// Sets the existing property named path to text. Any thread: off the GUI thread the
    /// write is posted to the GUI thread.
    virtual void widgetMessage(QString path, QString text);
    /// Sets the existing property named path to value (a double). Any thread, as above.
    virtual void widgetMessage(QString path, double value);
    /// The legacy MacGUI line, without a line end.
    virtual QString getWidgetLine() = 0;
    /// The Cabbage line; empty when the kind has none.
    virtual QString getCabbageLine();
    /// The csLADSPA port lines; empty when the kind has none.
    virtual QString getCsladspaLine();
    /// The Qt Quick item; empty when the kind has none.
    virtual QString getQml();
    /// The widget's bsbObject element. GUI thread.
    virtual QString getWidgetXmlText() = 0;
    /// A copy of the channel name. Any thread.
    virtual QString getChannelName();
    /// A copy of the second channel name. Any thread.
    virtual QString getChannel2Name();
    virtual double getValue();
    virtual double getValue2();
    /// True when the kind's numbers are its stored ones: setValue is storeClamped (or
    /// storeValue with an unbounded range), setValue2 storeValue2, and getValue and getValue2
    /// return them. The engine's channel callbacks then use engineValue and
    /// setEngineValue instead of the virtual calls. False (the default) for a kind that
    /// overrides any of the four.
    virtual bool hasPlainValues() const;
    /// Performance thread (or any thread), for a widget with plain values: getValue or
    /// getValue2, and setValue or setValue2, without a virtual call.
    Q_ALWAYS_INLINE double engineValue(bool second) const
    {
        return (second ? m_value2 : m_value).load(std::memory_order_relaxed);
    }
    /// Where those numbers lie (for a cache prefetch).
    const void *engineValuesAddress() const { return &m_value; }
    Q_ALWAYS_INLINE void setEngineValue(double value, bool second)
    {
        if (second)
            storeValue2(value);
        else
            storeClamped(value);
    }
    /// A copy of the text value. Any thread.
    virtual QString getStringValue();
    virtual QString getDescription();
    /// The XML type name ("BSBButton" ...).
    virtual QString getWidgetType() = 0;
    /// Brings the inner control up to date from the stored values and lowers both flags.
    /// GUI thread (the panel's refresh tick, under widgetsMutex).
    virtual void refreshWidget();
    /// Pushes the TNLT_ properties into the members and the inner control. GUI thread.
    virtual void applyInternalProperties();
    /// Stores the engine's run record. GUI thread.
    virtual void setCsoundUserData(CsoundUserData *ud);
    /// Builds a fresh properties dialog (owned by the widget); kinds add their rows.
    virtual void createPropertiesDialog();
    /// Writes the dialog's fields back into the properties and applies them.
    virtual void applyProperties();
    /// Given by the panel's XML reader the whole bsbObject element after it has read the
    /// children into properties. Kinds that are not built yet keep their own elements to write
    /// them back unchanged; the others ignore it. GUI thread.
    virtual void keepXmlElement(const QDomElement &object);
    /// A child element of the bsbObject the widget was read from: its tag name, and where
    /// its text stands in the text read [start, end) or (kept from an element) its text.
    struct ReadChild
    {
        QString name;
        qsizetype start = 0;
        qsizetype end = 0;
        QString text;
    };
    /// What keepXmlElement keeps, given by the panel's reader without a document model: the
    /// text the widget was read from (shared, not copied) and its child elements in order.
    /// Those the kind does not write itself are written back as they stand in that text. GUI
    /// thread.
    virtual void keepXmlSource(const QString &source, qsizetype start, qsizetype end,
                               QList<ReadChild> children);
    /// getWidgetXmlText() with the child elements read from the file that the kind does not
    /// write itself (elements of a newer or another program) put back before the end tag.
    QString getSavedXmlText();

    /// Opens the bsbObject element on writer and writes the common head; the caller writes its
    /// own elements and closes the element.
    void createXmlWriter(QXmlStreamWriter &writer);
    /// TNLT_uuid as text, empty when absent. Any thread (a cached copy).
    QString getUuid();
    /// Strong focus (true) or no focus (false) for the widget and its inner control.
    void canFocus(bool can);
    /// Emits widgetChanged(this).
    void markChanged();
    /// Shows a learned controller in the open dialog (MIDI-learn dialog).
    void updateDialogWindow(int cc, int channel);
    /// The panel's edit actions for the right-click menu; a null entry is a separator.
    QList<QAction *> getParentActionList();
    /// The widget's settings. A name TNLT_<element> is kept in a table of the widget's own
    /// (QObject's dynamic properties look every name up among the declared properties of
    /// every class first, the dearest part of reading a panel); any other name is QObject's.
    /// The results are those of dynamic properties: an invalid value removes the setting, an
    /// equal value of the same type changes nothing, setProperty returns false, and the names
    /// come in the order first set. A TNLT_ name set through QObject (a pointer of that type)
    /// moves into the table. GUI thread.
    bool setProperty(const char *name, const QVariant &value);
    QVariant property(const char *name) const;
    /// QObject's dynamic property names, then the settings'.
    QList<QByteArray> dynamicPropertyNames() const;
    /// Applies the property messages that arrived from other threads. GUI thread: the panel's
    /// refresh tick calls it for every widget; it returns at once when none wait.
    void applyPendingMessages();
    /// Whether the value-changed or the second value-changed flag is raised. Any thread.
    bool isValueChanged() const { return m_valueChanged.load(); }
    bool isValue2Changed() const { return m_value2Changed.load(); }
    CsoundUserData *csoundUserData() const { return m_csoundUserData; }

public slots:
    /// Runs the right-click menu at globalPosition (nothing for a locked widget).
    void popUpMenu(QPoint globalPosition);
    /// Runs a fresh properties dialog modally.
    void openProperties();

signals:
    void newValue(std::pair<QString, double> channelValue);
    void newValue(std::pair<QString, QString> channelValue);
    void widgetChanged(VornWidget *widget);
    void deleteThisWidget(VornWidget *widget);
    void propertiesAccepted();
    void showMidiLearn(VornWidget *widget);
    void addChn_kSignal(QString channel);
    /// The channel name, the second channel name or the uuid changed (GUI thread).
    void channelsChanged();

protected slots:
    void apply();
    void deleteWidget();
    void openMidiDialog();

private slots:
    void addChn_k();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;
    /// The panel this widget lives on, or null.
    WidgetLayout *panel() const;
    /// Gives the keyboard focus back to the panel.
    void focusPanel();
    /// Builds the right-click menu (null for a locked widget); the caller runs and deletes it.
    QMenu *createContextMenu();
    /// A setting was set to a new value or removed (setProperty). GUI thread.
    virtual void settingChanged(const QByteArray &name);
    /// Clamps the number setting `name` into the range between a and b (in either order): the
    /// properties dialog calls it after a change of range, so that the value lies in the new
    /// one. A value read from a file is kept as it stands. GUI thread.
    void clampSetting(const char *name, double a, double b);
    void setChannelNames(const QString &channel, const QString &channel2);
    void setStringValueQuietly(const QString &value);
    /// GUI thread: gives the inner control this style sheet unless it has it already (a new
    /// sheet re-polishes the control, the dearest part of making a widget). A control not
    /// polished yet is polished first: a sheet set before its polish is parsed and matched
    /// twice, for the style change and again for the polish.
    static void setStyleSheetIfChanged(QWidget *control, const QString &sheet);
    /// Any thread (the engine's performance thread among them, many times a cycle): the
    /// value or second value and its changed flag, with no read-modify-write; the refresh
    /// tick that sees the flag sees the value.
    Q_ALWAYS_INLINE void storeValue(double value)
    {
        m_value.store(value, std::memory_order_relaxed);
        m_valueChanged.store(true, std::memory_order_release);
    }
    Q_ALWAYS_INLINE void storeValue2(double value)
    {
        m_value2.store(value, std::memory_order_relaxed);
        m_value2Changed.store(true, std::memory_order_release);
    }
    /// storeValue of value clamped into m_storeMinimum .. m_storeMaximum: maximum first, so
    /// that with a reversed range a value above the maximum becomes the maximum and every
    /// other value below the minimum the minimum. NaN passes both tests unchanged.
    Q_ALWAYS_INLINE void storeClamped(double value)
    {
        const double min = m_storeMinimum.load(std::memory_order_relaxed);
        const double max = m_storeMaximum.load(std::memory_order_relaxed);
        if (value > max)
            value = max;
        else if (value < min)
            value = min;
        storeValue(value);
    }

    // Controls of the open properties dialog (valid while m_dialog exists).
    QSpinBox *xSpinBox = nullptr;
    QSpinBox *ySpinBox = nullptr;
    QSpinBox *wSpinBox = nullptr;
    QSpinBox *hSpinBox = nullptr;
    QLabel *channelLabel = nullptr;
    QLineEdit *nameLineEdit = nullptr;
    QLineEdit *descriptionLineEdit = nullptr;
    QSpinBox *midiccSpinBox = nullptr;
    QSpinBox *midichanSpinBox = nullptr;
    QPushButton *midiLearnButton = nullptr;

    QWidget *m_widget = nullptr; // the inner control, set by the kind
    QDialog *dialog = nullptr;
    QGridLayout *layout = nullptr;

    // The numbers and their flags share one cache line: the engine reads and writes them for
    // every invalue and outvalue, and a widget's other members are far away.
    alignas(64) std::atomic<double> m_value{0.0};
    std::atomic<double> m_value2{0.0};
    // The range storeClamped keeps the value in (a slider's; unbounded for other kinds).
    std::atomic<double> m_storeMinimum{-std::numeric_limits<double>::infinity()};
    std::atomic<double> m_storeMaximum{std::numeric_limits<double>::infinity()};
    std::atomic<bool> m_valueChanged{false};
    std::atomic<bool> m_value2Changed{false};
    std::mutex m_stringMutex; // guards the texts the performance thread reads (held for a copy)
    QString m_stringValue;
    QString m_channel;
    QString m_channel2;
    QString m_uuid;
    int m_midicc = -3;
    int m_midichan = 0;
    bool m_locked = false;
    CsoundUserData *m_csoundUserData = nullptr;
    QString m_description;
    QString m_xmlText; // the buffer getWidgetXmlText fills
    /// The bsbObject's child elements as read, and the text they stand in (null when each
    /// holds its own text).
    QList<ReadChild> m_readChildren;
    QString m_readSource;

    QPushButton *applyButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *acceptButton = nullptr;

private:
    struct Setting
    {
        int id; // the name's number in the table of names
        QVariant value;
    };
    const Setting *findSetting(const char *name) const;
    std::vector<Setting> m_settings; // in the order first set

    struct PendingMessage
    {
        QByteArray name;
        QVariant value;
    };
    void postMessage(const QString &path, const QVariant &value);
    void setExistingProperty(const QByteArray &name, const QVariant &value);

    std::mutex m_messageMutex; // guards m_pendingMessages
    QList<PendingMessage> m_pendingMessages;
    std::atomic<bool> m_messagesPending{false};
};
