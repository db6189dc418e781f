/*
 * Shows the engine's messages in a text view that is chosen when the console is built: one from
 * the registered maker, or else a plain read-only QTextEdit. The constructor looks once for an
 * appendMessages method on that view, and each append then takes either that method or a plain
 * insert at the end of the text. Both append methods meet in one thread check. The font and
 * colours are only held as properties for the saved form.
 */
#include "vornconsole.h"

#include "base/clampedint.h"
#include "widgets/controltexts.h"

#include <QColor>
#include <QDebug>
#include <QMetaObject>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QXmlStreamWriter>

#include <utility>

namespace {

VornConsole::ViewMaker viewMaker = nullptr; // set once at start, GUI thread

QTextEdit *makeView(QWidget *parent)
{
    if (viewMaker)
        return viewMaker(parent);
    auto *view = new QTextEdit(parent);
    view->setReadOnly(true);
    return view;
}

// A colour element with its r, g and b children, as the panel's reader takes it.
void writeColour(QXmlStreamWriter &writer, const QString &name, const QColor &colour,
                 const QString &mode = QString())
{
    writer.writeStartElement(name);
    // Attributes have to follow the start tag directly, before the children are written. An empty
    // mode, as for the text colour, writes no attribute.
    if (!mode.isEmpty())
        writer.writeAttribute(QStringLiteral("mode"), mode);
    for (const auto &[component, level] :
         {std::pair{"r", colour.red()}, std::pair{"g", colour.green()},
          std::pair{"b", colour.blue()}})
        writer.writeTextElement(QLatin1String(component), QString::number(level));
    writer.writeEndElement();
}

} // namespace

void VornConsole::setViewMaker(ViewMaker maker)
{
    // Affects only consoles built afterwards; the view is made in the constructor and kept.
    viewMaker = maker;
}

VornConsole::VornConsole(QWidget *parent)
    : VornWidget(parent)
    , m_view(makeView(this))
{
    // Found by name at run time, through the meta-object of the view's real class. The signature
    // is in Qt's normalized form, QStringList without const and reference; indexOfMethod gives -1
    // when there is none.
    const QMetaObject *view = m_view->metaObject();
    const int appendMessages = view->indexOfMethod("appendMessages(QStringList)");
    if (appendMessages >= 0)
        m_appendMessages = view->method(appendMessages);
    m_widget = m_view;
    m_view->setAutoFillBackground(true);
    m_view->setMouseTracking(true);
    canFocus(false);
    setProperty("TNLT_font", QStringLiteral("Courier"));
    setProperty("TNLT_fontsize", 8.0);
    setProperty("TNLT_bgcolor", QColor(Qt::white));
    setProperty("TNLT_bgcolormode", false);
    setProperty("TNLT_color", QColor(Qt::black));
}

VornConsole::~VornConsole() = default;

void VornConsole::setWidgetGeometry(int x, int y, int width, int height)
{
    // The base also fills the widget with the view: (0, 0) and the widget's size.
    VornWidget::setWidgetGeometry(x, y, width, height);
}

QString VornConsole::getWidgetLine()
{
    const QRect place = geometry();
    return QStringLiteral("ioListing {%1, %2} {%3, %4}")
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height());
}

QString VornConsole::getCabbageLine()
{
    const QRect place = geometry();
    return QStringLiteral("csoundoutput bounds(%1,%2,%3,%4), text(\"Csound output\")")
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height());
}

QString VornConsole::getWidgetXmlText()
{
    m_xmlText.clear();
    QXmlStreamWriter writer(&m_xmlText);
    createXmlWriter(writer);
    writer.writeTextElement(QStringLiteral("font"), property("TNLT_font").toString());
    writer.writeTextElement(QStringLiteral("fontsize"),
                            QString::number(clampedInt(property("TNLT_fontsize"))));
    writeColour(writer, QStringLiteral("color"), controltexts::colorOf(property("TNLT_color")));
    writeColour(writer, QStringLiteral("bgcolor"), controltexts::colorOf(property("TNLT_bgcolor")),
                property("TNLT_bgcolormode").toBool() ? QStringLiteral("background")
                                                      : QStringLiteral("nobackground"));
    writer.writeEndElement();
    return m_xmlText;
}

QString VornConsole::getWidgetType()
{
    return QStringLiteral("BSBConsole");
}

void VornConsole::appendMessage(QString text)
{
    appendMessages(QStringList{text});
}

void VornConsole::appendMessages(const QStringList &messages)
{
    if (QThread::currentThread() != thread()) {
        // Logged before the assertion, so that the message is out when a debug build stops there;
        // a release build goes on to the return.
        qCritical() << "VornConsole::appendMessages called off the GUI thread; text dropped";
        Q_ASSERT(false);
        return;
    }
    // The engine host's view colours Csound's lines, makes them as a terminal shows them and
    // scrolls itself, at the same cost per message as the console docks; a plain view just
    // appends them.
    if (m_appendMessages.isValid()) {
        // A direct call, so the list stays alive throughout and the view has handled it on return.
        m_appendMessages.invoke(m_view, Qt::DirectConnection, Q_ARG(QStringList, messages));
        return;
    }
    // The user may have placed the cursor or a selection elsewhere, and insertPlainText writes
    // there. It also adds no line break, so "ab" followed by "c" reads "abc".
    m_view->moveCursor(QTextCursor::End);
    m_view->insertPlainText(messages.join(QString()));
    scrollToEnd();
}

void VornConsole::scrollToEnd()
{
    // ensureCursorVisible scrolls to the cursor, so the cursor has to be moved first.
    m_view->moveCursor(QTextCursor::End);
    m_view->ensureCursorVisible();
}
