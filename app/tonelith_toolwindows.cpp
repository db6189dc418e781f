// The main window's Qt Quick tool windows: the virtual MIDI keyboard and the table editor.

#include "app/tonelith.h"

#include "app/applogging.h"
#include "app/quicktoolwindow.h"
#include "document/documentpage.h"
#include "document/documentview.h"
#include "document/texteditlinenumbers.h"

#include <QAction>
#include <QDebug>
#include <QQuickItem>
#include <QTextCursor>
#include <QVariant>

#include <vector>

namespace {

/// Unchecked: closes (and so deletes) the open window. Checked with a window open: raises it.
/// True when a new window is to be made.
bool showOrCloseExisting(QWidget *window, bool show)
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
    if (!showOrCloseExisting(virtualKeyboard, show))
        return;
    auto *window = new QuickToolWindow(this, tr("Tonelith Virtual Keyboard"),
                                       QUrl(QStringLiteral("qrc:/QML/VirtualKeyboard.qml")),
                                       QQuickWidget::SizeViewToRootObject);
    virtualKeyboard = window;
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
    window->showBesideParent();
    // The action follows the window: it is unchecked as the window closes, by its frame's
    // close button too, not only once the window has been deleted.
    connect(window, &QuickToolWindow::closed, this,
            [this, window] { virtualKeyboardActOff(window); });
    connect(window, &QObject::destroyed, this, &Tonelith::virtualKeyboardActOff);
}

void Tonelith::showTableEditor(bool show)
{
    if (!showOrCloseExisting(tableEditor, show))
        return;
    auto *window = new QuickToolWindow(this, tr("Tonelith table editor"),
                                       QUrl(QStringLiteral("qrc:/QML/TableEditor.qml")),
                                       QQuickWidget::SizeRootObjectToView);
    tableEditor = window;
    if (QQuickItem *root = window->rootObject())
        window->resize(qRound(root->width()), qRound(root->height()));
    window->setFocus();
    QQuickItem *root = window->rootObject();
    if (root && !connect(root, SIGNAL(newSyntax(QString)), this, SLOT(handleTableSyntax(QString))))
        qWarning() << "Tonelith::showTableEditor: no newSyntax in the table editor";

    DocumentPage *page = currentPage();
    const QString selection = page ? page->getSelectedText(0) : QString();
    const QStringList parts = selection.split(QLatin1Char(','));
    QObject *gen7 = root ? root->findChild<QObject *>(QStringLiteral("gen7Editor")) : nullptr;
    if (gen7 && selection.contains(QStringLiteral("ftgen")) && parts.size() >= 4
        && parts[3].simplified() == QStringLiteral("7")) {
        qCDebug(lcApp) << "This is a ftgen 7 definition: " << selection;
        // The editor reads the selection as it is (its line breaks too) and says why when it
        // cannot hold the statement.
        QVariant refused;
        QMetaObject::invokeMethod(gen7, "syntax2graph", Q_RETURN_ARG(QVariant, refused),
                                  Q_ARG(QVariant, selection), Q_ARG(QVariant, 0));
        if (refused.toString().isEmpty()) {
            if (QObject *field = root->findChild<QObject *>(QStringLiteral("syntaxField")))
                field->setProperty("text", selection.simplified());
        } else {
            // What the editor writes must not replace a statement it could not read: the
            // cursor goes to the start of that statement's line, where an insert adds a line.
            qCDebug(lcApp) << "Tonelith::showTableEditor: left alone:" << refused.toString();
            if (auto *editor = page->getView()->getMainEditor()) {
                QTextCursor cursor = editor->textCursor();
                cursor.setPosition(cursor.selectionStart());
                cursor.movePosition(QTextCursor::StartOfBlock);
                editor->setTextCursor(cursor);
            }
        }
    }
    window->showBesideParent();
    connect(window, &QuickToolWindow::closed, this, [this, window] { tableEditorActOff(window); });
    connect(window, &QObject::destroyed, this, &Tonelith::tableEditorActOff);
}
