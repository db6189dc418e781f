#pragma once

#include <QImage>
#include <QPrinter>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>

class QEvent;
class QScrollBar;

namespace Ui {
class GraphicWindow;
}

/// "Code Graphic Viewer": a window of its own that shows one picture (the rendered orchestra
/// graph) in a scroll area, with a tool bar to save and print it, zoom in and out by 25 %,
/// return to the natural size and fit it to the window. It deletes itself when closed.
/// GUI thread only.
class GraphicWindow : public QWidget
{
    Q_OBJECT
public:
    explicit GraphicWindow(QWidget *parent = nullptr);
    ~GraphicWindow() override;

    /// Shows the picture file `fileName` at its natural size (factor 1.0); its format is
    /// read from the file. An empty name does nothing; a file that is no picture shows
    /// "Cannot load" and leaves the window as it was. A picture larger than Qt reads at once
    /// is read smaller. When the picture is smaller than the graph it shows (`graphSize`, in
    /// pixels, when known), a note above it says how much smaller.
    void openPng(QString fileName, QSize graphSize = QSize());
    /// The note shown above a shrunk picture; empty while the picture is at full size.
    QString shrunkNote() const;
    /// How large the picture shows the graph, in percent of its size (100: at full size).
    int shownPercent() const { return m_shownPercent; }
    /// The zoom factor of the picture shown.
    double scaleFactor() const { return m_scaleFactor; }

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void zoomIn();
    void zoomOut();
    void normalSize();
    void fitToWindow();
    void save();
    void print();

private:
    void createActions();
    void updateActions();
    void scaleImage(double factor);
    void adjustScrollBar(QScrollBar *bar, double factor);

    std::unique_ptr<Ui::GraphicWindow> m_ui;
    QImage m_image;
    double m_scaleFactor = 1.0;
    int m_shownPercent = 100;
    QPrinter m_printer; // keeps the print settings from one print to the next
};
