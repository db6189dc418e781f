#include "app/colorschemewatcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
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
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    m_scheme = fromQt(QGuiApplication::styleHints()->colorScheme());
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
            [this](Qt::ColorScheme scheme) { update(fromQt(scheme)); });
#else
    m_systemPalette = QGuiApplication::palette();
    m_scheme = schemeOfPalette(m_systemPalette);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
#endif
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
    if (watched == QCoreApplication::instance()
        && (event->type() == QEvent::ThemeChange
            || event->type() == QEvent::ApplicationPaletteChange)) {
        // A palette the program installed itself says nothing about the desktop.
        if (!QCoreApplication::testAttribute(Qt::AA_SetPalette))
            m_systemPalette = QGuiApplication::palette();
        update(schemeOfPalette(m_systemPalette));
    }
    return QObject::eventFilter(watched, event);
}

void ColorSchemeWatcher::update(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit colorSchemeChanged(scheme);
}
