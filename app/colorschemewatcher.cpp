#include "app/colorschemewatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QStyleHints>

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
ColorScheme fromQt(Qt::ColorScheme scheme)
{
    switch (scheme) {
    case Qt::ColorScheme::Dark:
        return ColorScheme::Dark;
    case Qt::ColorScheme::Light:
        return ColorScheme::Light;
    default:
        return ColorScheme::Unknown;
    }
}
#endif

} // namespace

ColorSchemeWatcher::ColorSchemeWatcher(QObject *parent)
    : QObject(parent)
    , m_systemPalette(QGuiApplication::palette())
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    m_scheme = fromQt(QGuiApplication::styleHints()->colorScheme());
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
            [this](Qt::ColorScheme scheme) { update(fromQt(scheme)); });
#else
    m_scheme = schemeOfPalette(m_systemPalette);
#endif
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

ColorScheme ColorSchemeWatcher::schemeOfPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::Dark
                                                             : ColorScheme::Light;
}

QString ColorSchemeWatcher::name(ColorScheme scheme)
{
    switch (scheme) {
    case ColorScheme::Dark:
        return QStringLiteral("Dark");
    case ColorScheme::Light:
        return QStringLiteral("Light");
    default:
        return QStringLiteral("Unknown");
    }
}

bool ColorSchemeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Only the application object's own events: every widget gets its copy of them too.
    if (watched == QCoreApplication::instance() && !m_restoring
        && (event->type() == QEvent::ThemeChange
            || event->type() == QEvent::ApplicationPaletteChange)) {
        // A palette the program installed itself says nothing about the desktop.
        if (!QCoreApplication::testAttribute(Qt::AA_SetPalette))
            m_systemPalette = QGuiApplication::palette();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
        update(schemeOfPalette(m_systemPalette));
#endif
    }
    return QObject::eventFilter(watched, event);
}

void ColorSchemeWatcher::restoreSystemPalette()
{
    const QScopedValueRollback<bool> restoring(m_restoring, true);
    // A palette without resolved roles gives the application Qt's platform palette back.
    QPalette platform = QGuiApplication::palette();
    platform.setResolveMask(0);
    QGuiApplication::setPalette(platform);
    if (QGuiApplication::palette() == m_systemPalette)
        return;
    // The desktop's palette differs from the platform's (it changed since, or came from
    // elsewhere): every role of the captured one, so that none is filled in from the platform.
    QPalette captured = m_systemPalette;
    captured.setResolveMask(~QPalette::ResolveMask(0));
    QGuiApplication::setPalette(captured);
}

void ColorSchemeWatcher::update(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit colorSchemeChanged(scheme);
}
