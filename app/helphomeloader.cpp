#include "app/helphomeloader.h"

#include "language/dockhelp.h"

#include <QEvent>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

namespace {
constexpr int loadDelayMs = 100;
} // namespace

HelpHomeLoader::HelpHomeLoader(DockHelp *dock)
    : QObject(dock)
    , m_dock(dock)
{
    dock->installEventFilter(this);
}

bool HelpHomeLoader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dock && event->type() == QEvent::Paint && !m_asked) {
        m_asked = true;
        // A moment after this frame: not within the event processing that shows the window
        // (the splash screen's wait for it, a play asked for on the command line).
        QTimer::singleShot(loadDelayMs, this, &HelpHomeLoader::load);
    }
    return QObject::eventFilter(watched, event);
}

void HelpHomeLoader::load()
{
    m_dock->removeEventFilter(this);
    const auto *browser = m_dock->findChild<QTextBrowser *>();
    if (!browser || (browser->source().isEmpty() && browser->document()->isEmpty()))
        m_dock->loadFile(m_dock->docDir + QStringLiteral("/index.html"), QString());
    deleteLater();
}
