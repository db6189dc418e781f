#include "graphicwindow.h"

#include "ui_graphicwindow.h"

#include "base/filewriting.h"
#include "base/userprompt.h"
#include "tools/toolslogging.h"

#include <QBuffer>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

GraphicWindow::GraphicWindow(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::GraphicWindow>())
    , m_printer(QPrinter::ScreenResolution)
{
    qCDebug(lcTools) << "GraphicWindow::GraphicWindow";
    m_ui->setupUi(this);
    createActions();
    // A window of its own although it has a parent; closed, it goes, so closed viewers do not
    // pile up under the main window.
    setWindowFlags(windowFlags() | Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
}

GraphicWindow::~GraphicWindow()
{
    qCDebug(lcTools) << "GraphicWindow::~GraphicWindow()";
}

void GraphicWindow::createActions()
{
    connect(m_ui->saveAct, &QAction::triggered, this, &GraphicWindow::save);
    connect(m_ui->printAct, &QAction::triggered, this, &GraphicWindow::print);
    connect(m_ui->exitAct, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->zoomInAct, &QAction::triggered, this, &GraphicWindow::zoomIn);
    connect(m_ui->zoomOutAct, &QAction::triggered, this, &GraphicWindow::zoomOut);
    connect(m_ui->normalSizeAct, &QAction::triggered, this, &GraphicWindow::normalSize);
    connect(m_ui->fitToWindowAct, &QAction::triggered, this, &GraphicWindow::fitToWindow);
    // Exit has no place on the tool bar; its shortcut works in the window.
    addAction(m_ui->exitAct);
}

void GraphicWindow::openPng(QString fileName, QSize graphSize)
{
    qCDebug(lcTools) << "GraphicWindow::openPng" << fileName << graphSize;
    if (fileName.isEmpty())
        return;
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(true);
    // Qt refuses a picture that takes more than its allocation limit (128 MB, four bytes a
    // pixel): such a picture is read smaller instead.
    const QSize size = reader.size();
    const double limit = QImageReader::allocationLimit() * 1024.0 * 1024.0 / 4 * 0.95;
    double read = 1.0;
    if (size.isValid() && limit > 0 && double(size.width()) * size.height() > limit) {
        read = std::sqrt(limit / (double(size.width()) * size.height()));
        reader.setScaledSize(
            QSize(std::max(1, int(size.width() * read)), std::max(1, int(size.height() * read))));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        UserPrompt::information(this, tr("Tonelith"), tr("Cannot load %1.").arg(fileName));
        return;
    }
    m_image = image;
    // dot shrinks a graph wider or higher than its largest bitmap, or than the graph's own
    // bound: the picture is then smaller than the graph.
    const double shown = graphSize.isValid() && graphSize.width() > 0
                             ? std::min(1.0, double(m_image.width()) / graphSize.width())
                             : read;
    const int percent = std::max(1, qRound(shown * 100));
    m_shownPercent = percent;
    m_ui->shrunkLabel->setText(
        percent < 100 ? tr("The graph is too large for a picture at its full size: it is shown "
                           "at %1 % of its size.")
                            .arg(percent)
                      : QString());
    m_ui->shrunkLabel->setVisible(percent < 100);
    m_ui->imageLabel->setPixmap(QPixmap::fromImage(m_image));
    m_scaleFactor = 1.0;
    m_ui->printAct->setEnabled(true);
    m_ui->saveAct->setEnabled(true);
    m_ui->fitToWindowAct->setEnabled(true);
    updateActions();
    if (!m_ui->fitToWindowAct->isChecked())
        m_ui->imageLabel->adjustSize();
}

QString GraphicWindow::shrunkNote() const
{
    return m_ui->shrunkLabel->text();
}

void GraphicWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
}

void GraphicWindow::zoomIn()
{
    scaleImage(1.25);
}

void GraphicWindow::zoomOut()
{
    scaleImage(0.8);
}

void GraphicWindow::normalSize()
{
    m_ui->imageLabel->adjustSize();
    m_scaleFactor = 1.0;
}

void GraphicWindow::fitToWindow()
{
    const bool fit = m_ui->fitToWindowAct->isChecked();
    m_ui->scrollArea->setWidgetResizable(fit);
    if (!fit)
        normalSize();
    updateActions();
}

void GraphicWindow::save()
{
    const QString fileName = UserPrompt::getFileNameToWrite(this, tr("Save Image"), QString(),
                                                            tr("Image Files (*.png *.jpg *.bmp)"),
                                                            QStringLiteral("png"));
    if (fileName.isEmpty())
        return;
    // The picture in the format its name says, written as every file of the program is.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    const QByteArray format = QFileInfo(fileName).suffix().toLatin1();
    if (!buffer.open(QIODevice::WriteOnly) || !m_image.save(&buffer, format.constData())
        || !writeRegularFile(fileName, bytes))
        UserPrompt::information(this, tr("Tonelith"), tr("Cannot save %1.").arg(fileName));
}

void GraphicWindow::print()
{
    QPrintDialog dialog(&m_printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The picture fills as much of the page as its proportions allow, from the top left.
    QPainter painter(&m_printer);
    const QRect rect = painter.viewport();
    QSize size = m_image.size();
    size.scale(rect.size(), Qt::KeepAspectRatio);
    painter.setViewport(rect.x(), rect.y(), size.width(), size.height());
    painter.setWindow(m_image.rect());
    painter.drawImage(0, 0, m_image);
}

void GraphicWindow::updateActions()
{
    const bool free = !m_ui->fitToWindowAct->isChecked();
    m_ui->zoomInAct->setEnabled(free);
    m_ui->zoomOutAct->setEnabled(free);
    m_ui->normalSizeAct->setEnabled(free);
}

void GraphicWindow::scaleImage(double factor)
{
    m_scaleFactor *= factor;
    m_ui->imageLabel->resize(m_scaleFactor * m_image.size());
    adjustScrollBar(m_ui->scrollArea->horizontalScrollBar(), factor);
    adjustScrollBar(m_ui->scrollArea->verticalScrollBar(), factor);
    // Tests on the factor after the step: it may pass a limit by one step.
    m_ui->zoomInAct->setEnabled(m_scaleFactor < 3.0);
    m_ui->zoomOutAct->setEnabled(m_scaleFactor > 0.333);
}

void GraphicWindow::adjustScrollBar(QScrollBar *bar, double factor)
{
    // Keeps the point in the middle of the view in the middle.
    bar->setValue(static_cast<int>(factor * bar->value() + ((factor - 1) * bar->pageStep() / 2)));
}
