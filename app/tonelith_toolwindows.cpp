// The main window's Qt Quick tool windows: the virtual MIDI keyboard and the table editor.

#include "app/tonelith.h"

#include "app/quicktoolwindow.h"
#include "document/documentpage.h"

#include <QAction>
#include <QDebug>
#include <QQuickItem>
#include <QVariant>

#include <vector>

namespace {

/// Unchecked: closes (and so deletes) the open window. Checked with a window open: raises it.
/// True when a new window is to be made.
bool showOrCloseExisting(QQuickWidget *window, bool show)
{
    if (!show) {
        if (window) {
            window->hide();
            window->close();
        }
        return false;
    }
    if (window)
        window->raise();
    return !window;
}

} // namespace

void Tonelith::showVirtualKeyboard(bool show)
{
    if (!showOrCloseExisting(m_virtualKeyboardPointer, show))
        return;
    auto *window = new QuickToolWindow(this, tr("Tonelith Virtual Keyboard"),
                                       QUrl(QStringLiteral("qrc:/QML/VirtualKeyboard.qml")),
                                       QQuickWidget::SizeViewToRootObject);
    m_virtualKeyboard = window;
    m_virtualKeyboardPointer = window;
    window->setFocus();
    if (QQuickItem *root = window->rootObject()) {
        // The document declares these signals: their signatures are data, checked here.
        if (!connect(root, SIGNAL(genNote(QVariant, QVariant, QVariant, QVariant)), this,
                     SLOT(virtualMidiIn(QVariant, QVariant, QVariant, QVariant))))
            qWarning() << "Tonelith::showVirtualKeyboard: no genNote in the keyboard";
        if (!connect(root, SIGNAL(newCCvalue(int, int, int)), this,
                     SLOT(virtualCCIn(int, int, int))))
            qWarning() << "Tonelith::showVirtualKeyboard: no newCCvalue in the keyboard";
    }
    window->show();
    connect(window, &QObject::destroyed, this, &Tonelith::virtualKeyboardActOff);
}

void Tonelith::showTableEditor(bool show)
{
    if (!showOrCloseExisting(m_tableEditorPointer, show))
        return;
    auto *window = new QuickToolWindow(this, tr("Tonelith table editor"),
                                       QUrl(QStringLiteral("qrc:/QML/TableEditor.qml")),
                                       QQuickWidget::SizeRootObjectToView);
    m_tableEditor = window;
    m_tableEditorPointer = window;
    if (QQuickItem *root = window->rootObject())
        window->resize(qRound(root->width()), qRound(root->height()));
    window->setFocus();
    QQuickItem *root = window->rootObject();
    if (root && !connect(root, SIGNAL(newSyntax(QString)), this, SLOT(handleTableSyntax(QString))))
        qWarning() << "Tonelith::showTableEditor: no newSyntax in the table editor";

    DocumentPage *page = currentPage();
    const QString selection = page ? page->getSelectedText(0) : QString();
    const QStringList parts = selection.split(QLatin1Char(','));
    if (root && selection.contains(QStringLiteral("ftgen")) && parts.size() >= 4
        && parts[3].simplified() == QStringLiteral("7")) {
        qDebug() << "This is a ftgen 7 definition: " << selection;
        const QString simplified = selection.simplified();
        if (QObject *field = root->findChild<QObject *>(QStringLiteral("syntaxField")))
            field->setProperty("text", simplified);
        if (QObject *gen7 = root->findChild<QObject *>(QStringLiteral("gen7Editor")))
            QMetaObject::invokeMethod(gen7, "syntax2graph", Q_ARG(QVariant, simplified),
                                      Q_ARG(QVariant, 0));
    }
    window->show();
    connect(window, &QObject::destroyed, this, &Tonelith::tableEditorActOff);
}

// ---------------------------------------------------------------------------------------------
// Stand-in block: the least version of the slots the tool windows call, until the views work
// brings its own (keep that one at merge time).
// ---------------------------------------------------------------------------------------------

void Tonelith::virtualMidiIn(QVariant on, QVariant note, QVariant channel, QVariant velocity)
{
    DocumentPage *page = currentPage();
    if (!page)
        return;
    const int status = (on.toInt() != 0 ? 0x90 : 0x80) + channel.toInt() - 1;
    std::vector<unsigned char> message{static_cast<unsigned char>(status & 0xFF),
                                       static_cast<unsigned char>(note.toInt() & 0xFF),
                                       static_cast<unsigned char>(velocity.toInt() & 0xFF)};
    page->queueVirtualMidiIn(message);
}

void Tonelith::virtualCCIn(int channel, int cc, int value)
{
    DocumentPage *page = currentPage();
    if (!page)
        return;
    std::vector<unsigned char> message{static_cast<unsigned char>((0xB0 + channel - 1) & 0xFF),
                                       static_cast<unsigned char>(cc & 0xFF),
                                       static_cast<unsigned char>(value & 0xFF)};
    page->queueVirtualMidiIn(message);
}

void Tonelith::virtualKeyboardActOff(QObject *)
{
    if (virtualKeyboardAct->isChecked())
        virtualKeyboardAct->setChecked(false);
}

void Tonelith::tableEditorActOff(QObject *)
{
    if (tableEditorAct->isChecked())
        tableEditorAct->setChecked(false);
}

void Tonelith::handleTableSyntax(QString syntax)
{
    qDebug() << syntax;
    insertText(syntax + QLatin1Char('\n'), -1, -1);
}
