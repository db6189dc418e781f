#include "app/quicktoolwindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPalette>
#include <QQmlContext>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>

QPoint placeBeside(const QRect &mainFrame, const QSize &frame, const QRect &screen)
{
    int x = mainFrame.right() + 1;
    int y = mainFrame.top();
    if (x + frame.width() > screen.right() + 1) {
        x = mainFrame.left() - frame.width();
        if (x < screen.left()) {
            // No room on either side (a maximised window): as low as the screen allows, at
            // the main window's right edge, below it or over the corner farthest from its
            // menus, its tool bars and the start of the text.
            x = mainFrame.right() + 1 - frame.width();
            y = screen.bottom() + 1 - frame.height();
        }
    }
    // Inside the screen; a frame larger than the screen keeps its top-left corner on it.
    x = std::max(screen.left(), std::min(x, screen.right() + 1 - frame.width()));
    y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - frame.height()));
    return QPoint(x, y);
}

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
    if (const QWidget *main = parentWidget() ? parentWidget()->window() : nullptr) {
        // The window manager's frame is not known before the first show: the main
        // window's stands in for it.
        const QSize decoration = main->frameGeometry().size() - main->size();
        const QScreen *screen = main->screen();
        if (screen)
            move(placeBeside(main->frameGeometry(), size() + decoration,
                             screen->availableGeometry()));
    }
    show();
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
