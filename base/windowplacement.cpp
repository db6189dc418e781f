#include "windowplacement.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

/// Watches one window until its first showing is exposed, then keeps its frame on the screen
/// of the main window and goes.
class OnScreenKeeper : public QObject
{
public:
    OnScreenKeeper(QWidget *window, QWidget *mainWindow)
        : QObject(window)
        , m_window(window)
        , m_mainWindow(mainWindow)
    {
        window->installEventFilter(this);
        if (QWindow *handle = window->windowHandle())
            handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            // The native window of a widget shown for the first time exists from here on.
            if (event->type() == QEvent::Show) {
                if (QWindow *handle = m_window->windowHandle())
                    handle->installEventFilter(this);
            }
            return false;
        }
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            keep();
            deleteLater();
        }
        return false;
    }

private:
    void keep()
    {
        const QWidget *main = m_mainWindow ? m_mainWindow->window() : nullptr;
        const QScreen *screen = main ? main->screen() : m_window->screen();
        if (!screen)
            return;
        const QRect frame = m_window->frameGeometry();
        const QPoint inside = keptOnScreen(frame, screen->availableGeometry());
        if (inside != frame.topLeft())
            m_window->move(inside); // a window's position is its frame's
    }

    QWidget *m_window;
    QPointer<QWidget> m_mainWindow;
};

} // namespace

QPoint keptOnScreen(const QRect &frame, const QRect &screen)
{
    const int x =
        std::max(screen.left(), std::min(frame.left(), screen.right() + 1 - frame.width()));
    const int y =
        std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - frame.height()));
    return QPoint(x, y);
}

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
    return keptOnScreen(QRect(QPoint(x, y), frame), screen);
}

void showBeside(QWidget *window, QWidget *mainWindow)
{
    if (const QWidget *main = mainWindow ? mainWindow->window() : nullptr) {
        if (QScreen *screen = main->screen()) {
            window->setScreen(screen);
            // The window manager's frame is not known before the first show: the main
            // window's stands in for it.
            const QSize decoration = main->frameGeometry().size() - main->size();
            window->move(placeBeside(main->frameGeometry(), window->size() + decoration,
                                     screen->availableGeometry()));
        }
    }
    keepOnScreenOnceShown(window, mainWindow);
    window->show();
}

void keepOnScreenOnceShown(QWidget *window, QWidget *mainWindow)
{
    new OnScreenKeeper(window, mainWindow);
}
