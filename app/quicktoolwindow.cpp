#include "app/quicktoolwindow.h"

#include "base/windowplacement.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPalette>
#include <QQmlContext>
#include <QQuickItem>

QuickToolWindow::QuickToolWindow(QWidget *parent, const QString &title, const QUrl &source,
                                 ResizeMode mode)
    : QQuickWidget(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    // A tool window of the main window: the window manager keeps it above that window.
    setWindowFlags(windowFlags() | Qt::Tool);
    setResizeMode(mode);
    rootContext()->setContextProperty(QStringLiteral("windowColor"),
                                      QGuiApplication::palette().color(QPalette::Window));
    setSource(source);
    if (status() == QQuickWidget::Error)
        qWarning() << "QuickToolWindow: cannot load" << source << errors();
    setFocusPolicy(Qt::StrongFocus);
}

void QuickToolWindow::showBesideParent()
{
    showBeside(this, parentWidget());
}

void QuickToolWindow::closeEvent(QCloseEvent *event)
{
    QQuickItem *root = rootObject();
    if (root && root->metaObject()->indexOfMethod("releaseAll()") >= 0)
        QMetaObject::invokeMethod(root, "releaseAll");
    QQuickWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void QuickToolWindow::focusOutEvent(QFocusEvent *event)
{
    // A key the computer's keyboard holds down is let go by its release, which now goes to
    // the window that took the keyboard: the note would never end.
    QQuickItem *root = rootObject();
    if (root && root->metaObject()->indexOfMethod("releaseTypedKeys()") >= 0)
        QMetaObject::invokeMethod(root, "releaseTypedKeys");
    QQuickWidget::focusOutEvent(event);
}
