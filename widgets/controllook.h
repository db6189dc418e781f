#pragma once

#include <QString>

class QColor;
class QFont;
class QObject;
class QPalette;
class QPainter;
class QRect;
class QWidget;

/// Looks of the controls inside the panel's kinds. A style sheet costs each control a parse,
/// a polish and a layout of its own, the dearest part of making a large panel. Where a sheet
/// would draw nothing that the control's own font, palette, background filling and frame do
/// not draw the same, the kinds set those instead and the control keeps no sheet.
/// GUI thread.
namespace controllook {

/// Whether the kinds may set a look without a sheet (on unless switched off). Off, every kind
/// styles its controls with sheets as written, so that the pixels of the two ways can be
/// compared.
void setSheetFreeLooks(bool on);
bool sheetFreeLooks();

/// The font a sheet's "font-family: <family>" and "font-size: <pixels>px" give control (its
/// own font with those two set). False, and font untouched, when a sheet would read them
/// otherwise: a family that is empty or needs quoting rules of its own, a size that is not a
/// whole number of pixels within range. The caller keeps the sheet then.
bool pixelFont(const QWidget *control, const QString &family, const QString &pixels, QFont *font);

/// The palette a sheet gives a control: the application's (not the one the control would take
/// from its parent), every colour set; with "color: text" (a valid text) the text colours text
/// (the window text as given, the others opaque as a sheet writes them).
QPalette sheetPalette(const QColor &text);
QPalette sheetPalette();

/// A hidden label with sheet, made once for owner (a panel) and every sheet it is asked for,
/// kept until owner goes: its style draws the sheet's background and border for any label of
/// that look, so that the labels themselves need no sheet of their own.
QWidget *sheetLabel(QObject *owner, const QString &sheet);
/// Draws what a label's sheet draws under its contents (background and border) in rect, as
/// the label control would: the sheet is that of model, a label made by sheetLabel.
void drawSheetBackground(QPainter *painter, const QWidget *model, const QWidget *control,
                         const QRect &rect);

} // namespace controllook
