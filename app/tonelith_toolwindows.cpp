// The main window's Qt Quick tool windows: the virtual MIDI keyboard and the table editor.

#include "app/tonelith.h"

#include "app/applogging.h"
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
    if (root && selection.contains(QStringLiteral("ftgen")) && parts.size() >= 4
        && parts[3].simplified() == QStringLiteral("7")) {
        qCDebug(lcApp) << "This is a ftgen 7 definition: " << selection;
        const QString simplified = selection.simplified();
        if (QObject *field = root->findChild<QObject *>(QStringLiteral("syntaxField")))
            field->setProperty("text", simplified);
        if (QObject *gen7 = root->findChild<QObject *>(QStringLiteral("gen7Editor")))
            QMetaObject::invokeMethod(gen7, "syntax2graph", Q_ARG(QVariant, simplified),
                                      Q_ARG(QVariant, 0));
    }
    window->showBesideParent();
    connect(window, &QObject::destroyed, this, &Tonelith::tableEditorActOff);
}
