#pragma once

#include <QObject>
#include <QPalette>

/// The desktop's colour scheme with the three values Qt 6.5 names `Qt::ColorScheme`.
enum class ColorScheme { Unknown, Light, Dark };

/// Follows the desktop's light or dark colour scheme. With Qt 6.5 or newer it forwards Qt's
/// own scheme and its change signal. Before that Qt reports no scheme: the watcher takes the
/// desktop palette captured at start (renewed on every theme or palette change while the
/// program has installed no palette of its own) and reports Dark when its window colour is
/// dark. GUI thread only.
class ColorSchemeWatcher : public QObject
{
    Q_OBJECT
public:
    /// Installs itself as an event filter of the application object.
    explicit ColorSchemeWatcher(QObject *parent = nullptr);

    /// The scheme the desktop uses now.
    ColorScheme colorScheme() const { return m_scheme; }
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
};
