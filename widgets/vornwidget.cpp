/*
 * Common base of the panel's widgets: it keeps a widget's settings, value and channel names and
 * serves its saved XML, context menu and properties dialog. The settings live in the widget's own
 * table, m_settings, which setProperty and property use in place of Qt's dynamic properties.
 * applyInternalProperties copies them into the geometry and the members, so a new place, channel
 * or MIDI number takes effect only when it runs. Texts are shared between threads under
 * m_stringMutex, and property messages from another thread wait under m_messageMutex until
 * applyPendingMessages. An edit in the dialog goes through apply and applyProperties to
 * applyInternalProperties, and then to the signals.
 */
#include "vornwidget.h"

#include "base/clampedint.h"
#include "panel/widgetlayout.h"
#include "widgets/settingnames.h"
#include "widgets/widgetslogging.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDebug>
#include <QDialog>
#include <QDomElement>
#include <QDynamicPropertyChangeEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextStream>
#include <QThread>
#include <QUuid>
#include <QVariant>
#include <QXmlStreamWriter>

#include <algorithm>
#include <memory>

// The threshold is info, so the debug lines of widgetMessage, which may run on the performance
// thread, are off by default and their arguments are then not even streamed.
Q_LOGGING_CATEGORY(lcWidgetRealtime, "tonelith.widgets.realtime", QtInfoMsg)

VornWidget::VornWidget(QWidget *parent)
    : QWidget(parent)
{
    // These defaults also decide what a message can change: setExistingProperty accepts only a
    // name that already has a valid value. An empty QString, as for the description, still makes a
    // valid QVariant. Setting the uuid fills m_uuid too, through settingChanged.
    setProperty("TNLT_x", 0);
    setProperty("TNLT_y", 0);
    setProperty("TNLT_width", 20);
    setProperty("TNLT_height", 20);
    setProperty("TNLT_uuid", QUuid::createUuid().toString());
    setProperty("TNLT_visible", true);
    setProperty("TNLT_midichan", 0);
    setProperty("TNLT_midicc", -3);
    setProperty("TNLT_description", QString());

    // The menu's own actions are made with the menu: a large panel has thousands of widgets.
}

VornWidget::~VornWidget() = default;

// Catches settings written through a plain QObject pointer, which bypass this class's setProperty
// and land among Qt's dynamic properties, where property() would not look for them.
bool VornWidget::event(QEvent *event)
{
    // A setting set through QObject (a pointer of that type) moves into the widget's table.
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName();
        if (SettingNames::isSettingName(name.constData())) {
            // The qualified call reads Qt's own store; the unqualified property() would search
            // m_settings and miss the new value.
            const QVariant value = QObject::property(name.constData());
            if (value.isValid()) {
                // Removing Qt's copy sends this same event again from inside this call. The nested
                // call reads an invalid value and stops there, which ends the recursion and leaves
                // one copy, in the table.
                QObject::setProperty(name.constData(), QVariant()); // its event finds nothing
                setProperty(name.constData(), value);
            }
        }
    }
    return QWidget::event(event);
}

// Adds, replaces or, given an invalid value, removes a setting. For settings the result is false
// whatever happened, as QObject returns it for dynamic properties, so it tells a caller nothing
// about success. Names that are not settings go to QObject unchanged.
bool VornWidget::setProperty(const char *name, const QVariant &value)
{
    if (!SettingNames::isSettingName(name))
        return QObject::setProperty(name, value);
    const int id = value.isValid() ? SettingNames::idOf(name) : SettingNames::find(name);
    const auto setting = std::find_if(m_settings.begin(), m_settings.end(),
                                      [id](const Setting &kept) { return kept.id == id; });
    // Removing a setting that is not in the table ends here, before settingChanged, so nothing is
    // announced for it.
    if (!value.isValid()) {
        if (setting == m_settings.end())
            return false;
        m_settings.erase(setting);
    } else if (setting == m_settings.end()) {
        m_settings.push_back({id, value});
    } else {
        // The type is compared as well because QVariant's equality converts between numbers: int 3
        // equals double 3.0, and without the type test the stored setting would stay an int after
        // a double was set.
        if (setting->value.userType() == value.userType() && setting->value == value)
            return false;
        setting->value = value;
    }
    // Reached only when the table really changed; an equal value of the same type has returned
    // above.
    settingChanged(SettingNames::nameOf(id));
    return false;
}

// A linear search through this widget's settings, null when the name is unknown or not set here.
// The result points into m_settings, so use it before the next setProperty, which may move or
// erase entries.
const VornWidget::Setting *VornWidget::findSetting(const char *name) const
{
    const int id = SettingNames::find(name);
    if (id < 0)
        return nullptr;
    for (const Setting &setting : m_settings) {
        if (setting.id == id)
            return &setting;
    }
    return nullptr;
}

// A setting that is not in the table gives an invalid QVariant, which converts to 0, false or an
// empty string; callers that must tell "unset" from such a value test isValid().
QVariant VornWidget::property(const char *name) const
{
    if (!SettingNames::isSettingName(name))
        return QObject::property(name);
    const Setting *setting = findSetting(name);
    return setting ? setting->value : QVariant();
}

// Joins Qt's dynamic names with those in the table, so code that lists a widget's properties finds
// the settings although Qt does not hold them.
QList<QByteArray> VornWidget::dynamicPropertyNames() const
{
    QList<QByteArray> names = QObject::dynamicPropertyNames();
    names.reserve(names.size() + qsizetype(m_settings.size()));
    for (const Setting &setting : m_settings)
        names.append(SettingNames::nameOf(setting.id));
    return names;
}

void VornWidget::settingChanged(const QByteArray &name)
{
    // The uuid is read on the performance thread: keep a guarded copy of the setting.
    if (name != "TNLT_uuid")
        return;
    const QVariant uuid = property("TNLT_uuid");
    // A removed uuid gives an empty text here, so the guarted copy is emptied along with the
    // setting.
    QString replaced = uuid.isValid() ? uuid.toString() : QString();
    std::unique_lock<std::mutex> locker(m_stringMutex);
    const bool changed = m_uuid != replaced;
    m_uuid.swap(replaced);
    // Unlocked before the signal: a directly connected slot may call getUuid or getChannelName,
    // which lock this same non-recursive mutex and would deadlock.
    locker.unlock();
    if (changed)
        emit channelsChanged();
}

namespace {

// Positions and sizes come from files and from the engine: keep them where Qt's rectangle
// arithmetic (x + width) cannot overflow. Sizes stop at Qt's largest widget size.
constexpr int kMaxPosition = 1 << 24;

} // namespace

// Places the widget and stretches its inner control over all of it. With both bounds reached, x +
// width is 16777216 + 16777215 = 33554431, far below the int limit; a negative size becomes 0.
void VornWidget::setWidgetGeometry(int x, int y, int width, int height)
{
    x = qBound(-kMaxPosition, x, kMaxPosition);
    y = qBound(-kMaxPosition, y, kMaxPosition);
    width = qBound(0, width, QWIDGETSIZE_MAX);
    height = qBound(0, height, QWIDGETSIZE_MAX);
    setGeometry(x, y, width, height);
    if (m_widget) {
        // The inner control emits nothing while it is resized, so a change of place cannot look
        // like a change made by the user. The earlier blocking state is put back, not simply
        // false, in case a caller had already blocked it.
        const bool blocked = m_widget->blockSignals(true);
        m_widget->setGeometry(0, 0, width, height);
        m_widget->blockSignals(blocked);
    }
}

void VornWidget::setValue(double value)
{
    storeValue(value);
}

void VornWidget::setValue2(double value)
{
    storeValue2(value);
}

void VornWidget::setValue(QString value)
{
    setStringValueQuietly(value);
    // Raised after the text is stored, so a refresh that sees the flag finds the new text. Callers
    // that must not cause a refresh use setStringValueQuietly alone.
    m_valueChanged = true;
}

// The guarded texts are replaced by swapping: the old text is released after the lock, and
// in inline code, so its reference count is seen by the thread checker as well.
void VornWidget::setStringValueQuietly(const QString &value)
{
    // The copy is made before the lock, which leaves only a swap inside it and keeps the wait of
    // the other thread short.
    QString replaced = value;
    std::unique_lock<std::mutex> locker(m_stringMutex);
    m_stringValue.swap(replaced);
    locker.unlock();
}

// The answer of a kind without MIDI, matching acceptsMidi below: the value is logged and dropped.
void VornWidget::setMidiValue(int value)
{
    qCDebug(lcWidgets) << "Not available for this widget." << value;
}

void VornWidget::setMidiValue2(int value)
{
    qCDebug(lcWidgets) << "Not available for this widget." << value;
}

// One answer steers several places: the MIDI rows of the dialog, their reading in applyProperties,
// the learn entry of the menu and updateDialogWindow. It must not change while a dialog is open,
// since the rows are made once.
bool VornWidget::acceptsMidi()
{
    return false;
}

// A locked widget gets no context menu, and so no way to its properties from there; see
// createContextMenu.
void VornWidget::setLocked(bool locked)
{
    m_locked = locked;
}

// Qt's dynamic properties are not guarded: a message from another thread (the performance
// thread, through the panel) waits in a guarded list until the panel's refresh tick applies it
// on the GUI thread. No Qt event is posted from the performance thread.
void VornWidget::widgetMessage(QString path, QString text)
{
    qCDebug(lcWidgetRealtime) << "VornWidget::widgetMessage" << path << text;
    // The comparison is with the thread this object lives in, so a call on the GUI thread takes
    // effect at once and any other is queued.
    if (QThread::currentThread() != thread()) {
        postMessage(path, text);
        return;
    }
    setExistingProperty(path.toLocal8Bit(), text);
}

void VornWidget::widgetMessage(QString path, double value)
{
    qCDebug(lcWidgetRealtime) << "VornWidget::widgetMessage" << path << value;
    if (QThread::currentThread() != thread()) {
        postMessage(path, value);
        return;
    }
    setExistingProperty(path.toLocal8Bit(), value);
}

void VornWidget::postMessage(const QString &path, const QVariant &value)
{
    std::lock_guard<std::mutex> locker(m_messageMutex);
    m_pendingMessages.append({path.toLocal8Bit(), value});
    // Set while the lock is held, as it is cleared in applyPendingMessages; otherwise a message
    // added between the swap and the clearing could stay in the list with the flag down.
    m_messagesPending = true;
}

void VornWidget::applyPendingMessages()
{
    // A quick way out without the lock for the usual tick with nothing waiting. A message posted
    // just after this test is picked up by the next call.
    if (!m_messagesPending)
        return;
    // The list is taken out under the lock and applied after it, in the order of arrival. Setting
    // properties can emit signals, and the sending thread should not wait for that.
    QList<PendingMessage> messages;
    {
        std::lock_guard<std::mutex> locker(m_messageMutex);
        messages.swap(m_pendingMessages);
        m_messagesPending = false;
    }
    for (const PendingMessage &message : std::as_const(messages))
        setExistingProperty(message.name, message.value);
}

// A path that is not the name of an existing property changes nothing.
void VornWidget::setExistingProperty(const QByteArray &name, const QVariant &value)
{
    // Names that are not settings are looked up in QObject, so a declared Qt property of the
    // widget counts as existing too. Only the property changes here; geometry and the other
    // members follow with applyInternalProperties.
    if (property(name.constData()).isValid())
        setProperty(name.constData(), value);
}

QString VornWidget::getCabbageLine()
{
    return QString();
}

QString VornWidget::getCsladspaLine()
{
    return QString();
}

QString VornWidget::getQml()
{
    return QString();
}

// The returned copy is made before the lock is released, so another thread replacing the name
// cannot disturb it. The other text getters work the same way.
QString VornWidget::getChannelName()
{
    std::unique_lock<std::mutex> locker(m_stringMutex);
    return m_channel;
}

QString VornWidget::getChannel2Name()
{
    std::unique_lock<std::mutex> locker(m_stringMutex);
    return m_channel2;
}

double VornWidget::getValue()
{
    return m_value;
}

double VornWidget::getValue2()
{
    return m_value2;
}

bool VornWidget::hasPlainValues() const
{
    return false;
}

QString VornWidget::getStringValue()
{
    std::unique_lock<std::mutex> locker(m_stringMutex);
    return m_stringValue;
}

QString VornWidget::getDescription()
{
    return m_description;
}

// Lowers both change flags. A kind that overrides this to show its value has to lower them as
// well, or it will look changed at every refresh.
void VornWidget::refreshWidget()
{
    m_valueChanged = false;
    m_value2Changed = false;
}

// Both names are replaced under one lock and announced with one signal, sent after unlocking so
// that a slot can read them. The comparison must come before the swaps, which leave the old names
// in the local variables.
void VornWidget::setChannelNames(const QString &channel, const QString &channel2)
{
    QString replaced = channel;
    QString replaced2 = channel2;
    std::unique_lock<std::mutex> locker(m_stringMutex);
    const bool changed = m_channel != replaced || m_channel2 != replaced2;
    m_channel.swap(replaced);
    m_channel2.swap(replaced2);
    locker.unlock();
    if (changed)
        emit channelsChanged();
}

// Brings the widget in line with its settings; run it after changing them. A missing TNLT_visible
// reads as false and hides the widget. The raised flag makes the next refresh show the value again
// under the new settings.
void VornWidget::applyInternalProperties()
{
    setWidgetGeometry(clampedCoordinate(property("TNLT_x")), clampedCoordinate(property("TNLT_y")),
                      clampedCoordinate(property("TNLT_width")),
                      clampedCoordinate(property("TNLT_height")));
    setChannelNames(property("TNLT_objectName").toString(),
                    property("TNLT_objectName2").toString());
    m_midicc = clampedInt(property("TNLT_midicc"));
    m_midichan = clampedInt(property("TNLT_midichan"));
    setVisible(property("TNLT_visible").toBool());
    m_valueChanged = true;
    m_description = property("TNLT_description").toString();
}

void VornWidget::setCsoundUserData(CsoundUserData *ud)
{
    m_csoundUserData = ud;
}

// Does nothing for a null control or for the sheet it already has, because Qt works out a
// control's style anew each time a sheet is set, even an equal one.
void VornWidget::setStyleSheetIfChanged(QWidget *control, const QString &sheet)
{
    if (!control || control->styleSheet() == sheet)
        return;
    if (!sheet.isEmpty())
        control->ensurePolished();
    control->setStyleSheet(sheet);
}

void VornWidget::keepXmlElement(const QDomElement &object)
{
    // A built kind has read what it knows into its properties; the elements are kept so that
    // those it does not write itself go back into the file.
    m_readChildren.clear();
    // clear() leaves a null string, and getSavedXmlText tests for exactly that to know that each
    // child carries its own text and that its two offsets, written as 0 below, mean nothing.
    m_readSource.clear();
    QString text;
    QTextStream stream(&text); // one stream for all: a large panel has many thousands
    for (QDomElement child = object.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        // An indent of -1 makes the DOM add no white space, so the child is kept on its own terms
        // and does not gain blanks with every load and save.
        child.save(stream, -1);
        // The stream buffers what it writes; without the flush, text could still be empty or cut
        // short when it is copied into the list.
        stream.flush();
        m_readChildren.append({child.tagName(), 0, 0, text});
        text.clear();
        stream.seek(0);
    }
}

// The cheaper counterpart of keepXmlElement: the children hold only offsets, counted from the
// start of source, and the shared text is kept once. A child from 120 to 155 stands for 35
// characters. Each of the two methods replaces what the other kept.
void VornWidget::keepXmlSource(const QString &source, qsizetype start, qsizetype end,
                               QList<ReadChild> children)
{
    Q_UNUSED(start);
    Q_UNUSED(end);
    m_readChildren = std::move(children);
    // Without child elements there is nothing to keep, and no reason to hold the text.
    m_readSource = m_readChildren.isEmpty() ? QString() : source;
}

// Joins the XML the kind writes with the child elements that were read but that it does not write,
// so they survive a load and save. If the closing tag cannot be found, the kind's text is returned
// as it is.
QString VornWidget::getSavedXmlText()
{
    QString xml = getWidgetXmlText();
    if (m_readChildren.isEmpty())
        return xml;
    const QLatin1String endTag("</bsbObject>");
    const qsizetype end = xml.lastIndexOf(endTag);
    if (end < 0)
        return xml;
    // Tells whether the kind wrote a tag of this name anywhere before the closing tag, nested ones
    // included.
    auto written = [&xml, end](const QString &tag) {
        const QString open = QLatin1Char('<') + tag;
        for (qsizetype at = xml.indexOf(open); at >= 0 && at < end;
             at = xml.indexOf(open, at + 1)) {
            // The character after the name must end it, otherwise a search for "x" would be
            // satisfied by "<xMin>" and the child would be lost.
            const QChar next = at + open.size() < xml.size() ? xml.at(at + open.size()) : QChar();
            if (next == QLatin1Char('>') || next == QLatin1Char(' ') || next == QLatin1Char('/'))
                return true;
        }
        return false;
    };
    QString kept;
    for (const ReadChild &child : std::as_const(m_readChildren)) {
        if (written(child.name))
            continue;
        if (m_readSource.isNull()) {
            kept += QStringLiteral("    ") + child.text + QLatin1Char('\n');
            continue;
        }
        // As it stands in the text read, with its line ends as a reader gives them.
        QString text = m_readSource.mid(child.start, child.end - child.start);
        // The pair goes first. In the other order "a\r\nb" would become "a\n\nb", and each Windows
        // line end would turn into an empty line.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        kept += QStringLiteral("    ") + text + QLatin1Char('\n');
    }
    if (!kept.isEmpty()) {
        // Steps back over the indent of the closing tag, so the kept lines go in above it and the
        // tag keeps its blanks. With "\n  </bsbObject>" the insertion point is just after the line
        // feed.
        qsizetype lineStart = end;
        while (lineStart > 0 && xml.at(lineStart - 1) == QLatin1Char(' '))
            --lineStart;
        // The closing tag shares its line with other text here, so a line feed is needed to start
        // the first kept child on a line of its own.
        if (lineStart > 0 && xml.at(lineStart - 1) != QLatin1Char('\n'))
            kept.prepend(QLatin1Char('\n'));
        xml.insert(lineStart, kept);
    }
    return xml;
}

// Writes the part common to the kinds and leaves bsbObject open: the caller adds its own elements
// and must close it. Place, channel and description are those last applied to the widget, while
// uuid, visibility and MIDI numbers are read from the settings, so call applyInternalProperties
// before saving changed settings.
void VornWidget::createXmlWriter(QXmlStreamWriter &writer)
{
    // Formatting starts after the opening tag: the element text begins with "<bsbObject", not
    // with the line break the writer puts before an indented element.
    writer.setAutoFormatting(false);
    writer.writeStartElement(QStringLiteral("bsbObject"));
    writer.setAutoFormatting(true);
    writer.writeAttribute(QStringLiteral("type"), getWidgetType());
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("2"));
    const QRect place = geometry();
    writer.writeTextElement(QStringLiteral("objectName"), getChannelName());
    writer.writeTextElement(QStringLiteral("x"), QString::number(place.x()));
    writer.writeTextElement(QStringLiteral("y"), QString::number(place.y()));
    writer.writeTextElement(QStringLiteral("width"), QString::number(place.width()));
    writer.writeTextElement(QStringLiteral("height"), QString::number(place.height()));
    writer.writeTextElement(QStringLiteral("uuid"), property("TNLT_uuid").toString());
    writer.writeTextElement(QStringLiteral("visible"), property("TNLT_visible").toBool()
                                                           ? QStringLiteral("true")
                                                           : QStringLiteral("false"));
    writer.writeTextElement(QStringLiteral("midichan"),
                            QString::number(clampedInt(property("TNLT_midichan"))));
    writer.writeTextElement(QStringLiteral("midicc"),
                            QString::number(clampedInt(property("TNLT_midicc"))));
    writer.writeTextElement(QStringLiteral("description"), getDescription());
}

QString VornWidget::getUuid()
{
    std::unique_lock<std::mutex> locker(m_stringMutex);
    return m_uuid;
}

void VornWidget::canFocus(bool can)
{
    const Qt::FocusPolicy policy = can ? Qt::StrongFocus : Qt::NoFocus;
    setFocusPolicy(policy);
    if (m_widget)
        m_widget->setFocusPolicy(policy);
}

void VornWidget::markChanged()
{
    emit widgetChanged(this);
}

// Shows a learned controller in the open dialog. Only the two boxes change; the settings follow
// when the user applies the dialog.
void VornWidget::updateDialogWindow(int cc, int channel)
{
    if (!dialog) {
        qCDebug(lcWidgets) << "Dialog window not careated";
        return;
    }
    // A closed dialog is not deleted until the next opening or the end of the widget, so a
    // non-null pointer does not mean that it is on screen.
    if (!dialog->isVisible())
        return;
    if (acceptsMidi() && midiccSpinBox && midichanSpinBox) {
        midiccSpinBox->setValue(cc);
        midichanSpinBox->setValue(channel);
    }
}

// Null when the direct parent is not a WidgetLayout, so the callers test the result before using
// it.
WidgetLayout *VornWidget::panel() const
{
    return qobject_cast<WidgetLayout *>(parentWidget());
}

void VornWidget::focusPanel()
{
    if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

QList<QAction *> VornWidget::getParentActionList()
{
    WidgetLayout *layout = panel();
    return layout ? layout->getParentActionList() : QList<QAction *>();
}

void VornWidget::contextMenuEvent(QContextMenuEvent *event)
{
    popUpMenu(event->globalPos());
}

// Builds a fresh menu for each use, which the caller must delete; null for a locked widget. The
// widget is its parent, so the menu also dies with the widget if that goes first.
QMenu *VornWidget::createContextMenu()
{
    if (m_locked)
        return nullptr;
    auto *menu = new QMenu(this);
    QAction *properties = menu->addAction(tr("&Properties"));
    properties->setStatusTip(tr("Open widget properties"));
    connect(properties, &QAction::triggered, this, &VornWidget::openProperties);
    menu->addSeparator();
    if (!getChannelName().isEmpty() || !getChannel2Name().isEmpty()) {
        QAction *addChannel = menu->addAction(tr("Add chn_k to csd"));
        addChannel->setStatusTip(tr("Add chn_k definitionto ;;channels section in editor"));
        connect(addChannel, &QAction::triggered, this, &VornWidget::addChn_k);
        menu->addSeparator();
    }
    if (acceptsMidi()) {
        QAction *learn = menu->addAction(tr("MIDI learn"));
        connect(learn, &QAction::triggered, this, &VornWidget::openMidiDialog);
        menu->addSeparator();
    }
    const QList<QAction *> editActions = getParentActionList();
    for (QAction *action : editActions) {
        // In the list of edit actions a null entry stands for a separator; in the preset actions
        // further down a null entry is just skipped.
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
    WidgetLayout *layout = panel();
    menu->addSeparator();
    if (layout) {
        const QList<QAction *> presetActions = layout->getPresetActions();
        for (QAction *action : presetActions) {
            if (action)
                menu->addAction(action);
        }
    }
    menu->addSeparator();
    // One entry per preset, in list order; choosing one recalls it.
    QMenu *presetMenu = menu->addMenu(tr("Presets"));
    if (layout) {
        const QList<int> numbers = layout->getPresetNums();
        for (int number : numbers) {
            QAction *recall = presetMenu->addAction(layout->getPresetName(number));
            // The preset's number travels as the action's data, since names need not be unique and
            // the triggered signal does not carry it.
            recall->setData(number);
            connect(recall, &QAction::triggered, layout, &WidgetLayout::loadPresetFromAction);
        }
    }
    return menu;
}

void VornWidget::popUpMenu(QPoint globalPosition)
{
    std::unique_ptr<QMenu> menu(createContextMenu());
    if (!menu)
        return;
    // Stored before the menu opens, in the panel's coordinates, so that an action chosen from it
    // already finds the position.
    if (WidgetLayout *layout = panel())
        layout->setCurrentPosition(layout->mapFromGlobal(globalPosition));
    // exec runs an event loop of its own, in which an action may delete this widget and, with it,
    // the menu. Letting go of the pointer then avoids deleting the menu twice; otherwise
    // unique_ptr deletes it on return.
    QPointer<VornWidget> guard(this);
    menu->exec(globalPosition);
    if (!guard)
        (void)menu.release(); // deleted with the widget by an action of the menu
}

// Lays out the fields common to the kinds. Rows 2 and 4 to 17 stay free, which leaves an override
// room for its own fields after calling this. Deleting the old dialog deletes its controls, so
// pointers kept from an earlier opening must not be used.
void VornWidget::createPropertiesDialog()
{
    delete dialog; // each opening shows fresh contents
    dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("propertiesDialog"));
    dialog->setWindowTitle(tr("Tonelith")); // each kind that has a name of its own gives it
    dialog->resize(360, 300);
    layout = new QGridLayout(dialog);
    const Qt::Alignment labelAlign = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment fieldAlign = Qt::AlignLeft | Qt::AlignVCenter;

    auto numberBox = [this](const char *name, int minimum, int maximum, int value) {
        auto *box = new QSpinBox(dialog);
        box->setObjectName(QLatin1String(name));
        box->setRange(minimum, maximum);
        box->setValue(value); // a value out of range shows as the nearest bound
        return box;
    };

    layout->addWidget(new QLabel(QStringLiteral("X ="), dialog), 0, 0, labelAlign);
    xSpinBox = numberBox("xSpinBox", 0, 9999, geometry().x());
    layout->addWidget(xSpinBox, 0, 1, fieldAlign);
    layout->addWidget(new QLabel(QStringLiteral("Y ="), dialog), 0, 2, labelAlign);
    ySpinBox = numberBox("ySpinBox", 0, 9999, geometry().y());
    layout->addWidget(ySpinBox, 0, 3, fieldAlign);

    layout->addWidget(new QLabel(tr("Width ="), dialog), 1, 0, labelAlign);
    wSpinBox = numberBox("wSpinBox", 0, 9999, width());
    layout->addWidget(wSpinBox, 1, 1, fieldAlign);
    layout->addWidget(new QLabel(tr("Height ="), dialog), 1, 2, labelAlign);
    hSpinBox = numberBox("hSpinBox", 0, 9999, height());
    layout->addWidget(hSpinBox, 1, 3, fieldAlign);

    channelLabel = new QLabel(tr("Channel ="), dialog);
    layout->addWidget(channelLabel, 3, 0, labelAlign);
    nameLineEdit = new QLineEdit(getChannelName(), dialog);
    nameLineEdit->setObjectName(QStringLiteral("nameLineEdit"));
    nameLineEdit->setFocus(Qt::OtherFocusReason);
    nameLineEdit->selectAll();
    layout->addWidget(nameLineEdit, 3, 1, 1, 3, fieldAlign);

    layout->addWidget(new QLabel(tr("Description ="), dialog), 18, 0, labelAlign);
    descriptionLineEdit = new QLineEdit(getDescription(), dialog);
    descriptionLineEdit->setObjectName(QStringLiteral("descriptionLineEdit"));
    descriptionLineEdit->setMinimumWidth(300);
    layout->addWidget(descriptionLineEdit, 18, 1, 1, 4, fieldAlign);

    // The old boxes went with the old dialog. For a kind without MIDI these stay null, which is
    // what updateDialogWindow, openProperties and applyProperties test.
    midiccSpinBox = nullptr;
    midichanSpinBox = nullptr;
    midiLearnButton = nullptr;
    if (acceptsMidi()) {
        layout->addWidget(new QLabel(QStringLiteral("MIDI CC ="), dialog), 19, 0, labelAlign);
        midiccSpinBox = numberBox("midiccSpinBox", 0, 119, m_midicc);
        layout->addWidget(midiccSpinBox, 19, 1, fieldAlign);
        layout->addWidget(new QLabel(QStringLiteral("MIDI Channel ="), dialog), 19, 2, labelAlign);
        midichanSpinBox = numberBox("midichanSpinBox", 0, 127, m_midichan);
        layout->addWidget(midichanSpinBox, 19, 3, fieldAlign);
        midiLearnButton = new QPushButton(tr("MIDI learn"), dialog);
        midiLearnButton->setObjectName(QStringLiteral("midiLearnButton"));
        layout->addWidget(midiLearnButton, 19, 4, fieldAlign);
    }

    applyButton = new QPushButton(tr("Apply"), dialog);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    layout->addWidget(applyButton, 20, 1, Qt::AlignCenter);
    cancelButton = new QPushButton(tr("Cancel"), dialog);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(cancelButton, 20, 2, Qt::AlignCenter);
    acceptButton = new QPushButton(tr("Ok"), dialog);
    acceptButton->setObjectName(QStringLiteral("acceptButton"));
    acceptButton->setDefault(true);
    layout->addWidget(acceptButton, 20, 3, Qt::AlignCenter);
}

// Runs the dialog until it closes. Ok accepts it, and the accepted signal leads to apply; Apply
// does the same and leaves it open; Cancel only closes it and does not undo an earlier Apply. The
// connections are made on new controls at each opening, so they do not pile up.
void VornWidget::openProperties()
{
    createPropertiesDialog();
    connect(acceptButton, &QPushButton::released, dialog, &QDialog::accept);
    connect(dialog, &QDialog::accepted, this, &VornWidget::apply);
    connect(applyButton, &QPushButton::released, this, &VornWidget::apply);
    connect(cancelButton, &QPushButton::released, dialog, &QDialog::close);
    if (acceptsMidi() && midiLearnButton)
        connect(midiLearnButton, &QPushButton::released, this, &VornWidget::openMidiDialog);
    // The widget may be deleted while the dialog's event loop runs; after that no member may be
    // touched.
    QPointer<VornWidget> guard(this);
    const int result = dialog->exec();
    if (!guard)
        return;
    if (result != QDialog::Accepted)
        qCDebug(lcWidgets) << "VornWidget::openProperties() dialog not accepted";
    if (WidgetLayout *layout = panel())
        layout->takeKeyboardBack(); // and the window the panel is in, wherever that is
    else
        focusPanel();
}

// Needs the controls made by createPropertiesDialog. The settings are written first and applied
// once afterwards, so the widget does not pass through half-changed states.
void VornWidget::applyProperties()
{
    // Read before anything is applied, because applying new settings may change the values; the
    // panel gets the old ones to compare with.
    const double valueBefore = getValue();
    const double value2Before = getValue2();
    setProperty("TNLT_objectName", nameLineEdit->text());
    setProperty("TNLT_x", xSpinBox->value());
    setProperty("TNLT_y", ySpinBox->value());
    setProperty("TNLT_width", wSpinBox->value());
    setProperty("TNLT_height", hSpinBox->value());
    if (acceptsMidi() && midiccSpinBox && midichanSpinBox) {
        setProperty("TNLT_midicc", midiccSpinBox->value());
        setProperty("TNLT_midichan", midichanSpinBox->value());
    }
    setProperty("TNLT_description", descriptionLineEdit->text());
    applyInternalProperties();
    // The channel's other widgets show what the dialog gave this one (Csound gets it with the
    // next change made on a widget, as the dialog sends nothing).
    if (WidgetLayout *layout = panel())
        layout->showChangedValues(this, valueBefore, value2Before);
    emit widgetChanged(this);
    emit propertiesAccepted();
    focusPanel();
    // Raised again after the signals, so that a refresh run by one of their slots does not leave
    // the flag lowered.
    m_valueChanged = true;
}

// Keeps a numeric setting between a and b, given in either order: with 10 and 0, 12 becomes 10 and
// -1 becomes 0. A value in range is not rewritten and keeps its type. A missing setting reads as
// 0, so with 5 and 10 it is created as 5.
void VornWidget::clampSetting(const char *name, double a, double b)
{
    const double value = property(name).toDouble(); // NaN passes both tests unchanged
    if (value < std::min(a, b))
        setProperty(name, std::min(a, b));
    else if (value > std::max(a, b))
        setProperty(name, std::max(a, b));
}

void VornWidget::apply()
{
    applyProperties();
}

// Only asks for the deletion by signal; the widget is still alive when the emit starts, and the
// receiver decides how it goes.
void VornWidget::deleteWidget()
{
    emit deleteThisWidget(this);
}

void VornWidget::openMidiDialog()
{
    emit showMidiLearn(this);
}

// Sends one signal for each channel name that is set, so a widget with two channels asks for two
// definitions.
void VornWidget::addChn_k()
{
    const QString channel = getChannelName();
    if (!channel.isEmpty())
        emit addChn_kSignal(channel);
    const QString channel2 = getChannel2Name();
    if (!channel2.isEmpty())
        emit addChn_kSignal(channel2);
}
