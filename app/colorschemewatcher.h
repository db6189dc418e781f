#pragma once

#include <QObject>
#include <QPalette>

/// The desktop's colour scheme with the three values Qt 6.5 names `Qt::ColorScheme`.
enum class ColorScheme { Unknown, Light, Dark };

/// Follows the desktop's light or dark colour scheme and keeps the desktop's palette. The
/// palette is captured when the watcher is made (at start) and renewed on every theme or
/// palette change while the program has installed no palette of its own. With Qt 6.5 or newer
/// the scheme is Qt's own, with its change signal; before that Qt reports no scheme, and the
/// watcher reports Dark when the desktop palette's window colour is dark. GUI thread only.
class ColorSchemeWatcher : public QObject
{
    Q_OBJECT
public:
    /// Installs itself as an event filter of the application object.
    explicit ColorSchemeWatcher(QObject *parent = nullptr);

    /// The scheme the desktop uses now.
    ColorScheme colorScheme() const { return m_scheme; }
    /// The desktop's palette: the one captured at start, or the desktop's latest.
    QPalette systemPalette() const { return m_systemPalette; }
    /// Makes the desktop's palette the application's again, after the program installed one
    /// of its own. When Qt's platform palette is that palette, Qt takes charge again (and goes
    /// on following the desktop); otherwise the captured palette is installed as it is.
    void restoreSystemPalette();
    /// The scheme a palette stands for: Dark when its window colour is dark, else Light.
    static ColorScheme schemeOfPalette(const QPalette &palette);
    /// Name of a scheme ("Unknown", "Light", "Dark").
    static QString name(ColorScheme scheme);

signals:
    /// The desktop changed to `scheme`.
    void colorSchemeChanged(ColorScheme scheme);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update(ColorScheme scheme);

    QPalette m_systemPalette;
    ColorScheme m_scheme = ColorScheme::Unknown;
    bool m_restoring = false; // the palette changes are our own: the desktop's stays
};
