#pragma once

// Message boxes as the user meets them: the real QMessageBox, no handler answering for it.

#include "base/userprompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

/// Runs `run` with the real message boxes (no UserPrompt handler) and does `act` to the first
/// box it shows; true when a box was shown and `act` ended it. A box `act` leaves open is ended
/// a second later, so that the test goes on. GUI thread.
inline bool actOnRealBox(const std::function<void()> &run,
                         const std::function<void(QMessageBox *)> &act)
{
    const UserPrompt::Handler previous = UserPrompt::setHandler({});
    bool seen = false;
    bool stayedOpen = false;
    QTimer acting;
    acting.setInterval(10);
    QObject::connect(&acting, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (seen) {
            stayedOpen = true;
            box->done(-1);
            return;
        }
        seen = true;
        act(box);
        acting.setInterval(1000);
    });
    acting.start();
    run();
    acting.stop();
    UserPrompt::setHandler(previous);
    return seen && !stayedOpen;
}
