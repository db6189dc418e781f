#pragma once

#include "widgets/vornwidget.h"

#include <QMetaMethod>

class QTextEdit;

/// Console of the running engine's messages inside the panel ("BSBConsole"). Its font and
/// colour settings are stored and written, not applied: the view keeps its own. Takes no
/// MIDI and sends no values. GUI thread only.
class VornConsole : public VornWidget
{
    Q_OBJECT
public:
    /// Makes the view a console shows: the engine host's console view. The panel library
    /// cannot name that class, so the engine sets the maker once, before documents make
    /// panels; until then a console shows a plain read-only text view.
    using ViewMaker = QTextEdit *(*)(QWidget *parent);
    static void setViewMaker(ViewMaker maker);

    explicit VornConsole(QWidget *parent = nullptr);
    ~VornConsole() override;

    void setWidgetGeometry(int x, int y, int width, int height) override;
    /// "ioListing {x, y} {width, height}".
    QString getWidgetLine() override;
    QString getCabbageLine() override;
    QString getWidgetXmlText() override;
    QString getWidgetType() override;

    /// Shows a piece of Csound output and brings the last line into view. GUI thread only: a
    /// call from another thread is a fault of the caller, logged and dropped (the panel
    /// queues engine text to this thread).
    void appendMessage(QString text);
    /// The same for pieces shown in one edit of the view's text, laid out once.
    void appendMessages(const QStringList &messages);
    /// Moves the view to the last line. GUI thread.
    void scrollToEnd();
    /// The inner view.
    QTextEdit *view() const { return m_view; }

private:
    QTextEdit *m_view;
    // The view's "appendMessages(QStringList)" (the engine host's console); invalid for a
    // plain view.
    QMetaMethod m_appendMessages;
};
