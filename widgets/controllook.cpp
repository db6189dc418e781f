/*
 * Gives controls the look a style sheet would, through fonts and palettes computed directly or by
 * painting with a hidden label that carries the sheet. Labels are cached per owner and sheet text,
 * so repeated requests reuse one label. The on/off switch is only kept here: the other functions
 * work the same whichever way it is set.
 */
#include "controllook.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace controllook {

namespace {

bool sheetFree = true;

// A family a sheet names with no escapes and no second family: letters, digits, blanks
// between words, and the marks font names use.
bool plainFamily(const QString &family)
{
    if (family.isEmpty() || family.front().isSpace() || family.back().isSpace())
        return false;
    for (const QChar c : family) {
        if (!c.isLetterOrNumber() && c != QLatin1Char(' ') && c != QLatin1Char('-')
            && c != QLatin1Char('_') && c != QLatin1Char('.'))
            return false;
    }
    return !family.contains(QLatin1String("  "));
}

// The labels made for one owner, under a hidden widget of their own: deleted with the owner.
class SheetLabels : public QObject
{
public:
    explicit SheetLabels(QObject *owner)
        : QObject(owner)
        , m_owner(owner)
    {
        registry().insert(owner, this);
    }
    // Runs when the owner deletes its children. Without the removal, a later object at the same
    // address would find a dangling entry.
    ~SheetLabels() override { registry().remove(m_owner); }

    static SheetLabels *of(QObject *owner)
    {
        SheetLabels *labels = registry().value(owner);
        return labels ? labels : new SheetLabels(owner);
    }

    QWidget *label(const QString &sheet)
    {
        QLabel *&label = m_labels[sheet];
        if (!label) {
            label = new QLabel(&m_host);
            label->setStyleSheet(sheet);
            // The label is never shown, so nothing else would prompt the polishing that applies
            // its sheet.
            label->ensurePolished();
        }
        return label;
    }

private:
    static QHash<const QObject *, SheetLabels *> &registry()
    {
        static QHash<const QObject *, SheetLabels *> owners;
        return owners;
    }

    const QObject *m_owner;
    QWidget m_host; // never shown
    QHash<QString, QLabel *> m_labels;
};

} // namespace

void setSheetFreeLooks(bool on)
{
    sheetFree = on;
}

bool sheetFreeLooks()
{
    return sheetFree;
}

bool pixelFont(const QWidget *control, const QString &family, const QString &pixels, QFont *font)
{
    if (!plainFamily(family))
        return false;
    bool whole = false;
    const int size = pixels.toInt(&whole);
    // Sizes 1 to 16777215 pass: "12" does, while "12px" and "0" return false and leave *font
    // untouched.
    if (!whole || size <= 0 || size >= (1 << 24))
        return false;
    QFont result = control->font();
    result.setFamilies({family});
    result.setPixelSize(size);
    *font = result;
    return true;
}

QPalette sheetPalette()
{
    QPalette palette = QGuiApplication::palette();
    // With every bit set, all roles count as explicitly chosen, so a parent's palette does not
    // replace them.
    palette.setResolveMask(QPalette::ResolveMask(~0ULL));
    return palette;
}

QPalette sheetPalette(const QColor &text)
{
    QPalette palette = sheetPalette();
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(text, Qt::SolidPattern));
    // QColor built from rgb() ignores alpha: a half-transparent red stays so for WindowText but
    // becomes solid for Text and ButtonText.
    const QBrush opaque(QColor(text.rgb()), Qt::SolidPattern);
    palette.setBrush(QPalette::All, QPalette::Text, opaque);
    palette.setBrush(QPalette::All, QPalette::ButtonText, opaque);
    return palette;
}

QWidget *sheetLabel(QObject *owner, const QString &sheet)
{
    return SheetLabels::of(owner)->label(sheet);
}

void drawSheetBackground(QPainter *painter, const QWidget *model, const QWidget *control,
                         const QRect &rect)
{
    // What a styled label's own background painting hands its style.
    QStyleOption option;
    option.initFrom(control);
    option.rect = rect;
    // The model goes in as the widget so that its sheet's rules apply, while state and palette
    // come from the control.
    model->style()->drawPrimitive(QStyle::PE_Widget, &option, painter, model);
}

} // namespace controllook
