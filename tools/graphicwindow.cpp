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

void GraphicWindow::openPng(QString fileName)
{
    qCDebug(lcTools) << "GraphicWindow::openPng" << fileName;
    if (fileName.isEmpty())
        return;
    QImageReader reader(fileName);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        UserPrompt::information(this, tr("Image Viewer"), tr("Cannot load %1.").arg(fileName));
        return;
    }
    m_image = image;
    m_ui->imageLabel->setPixmap(QPixmap::fromImage(m_image));
    m_scaleFactor = 1.0;
    m_ui->printAct->setEnabled(true);
    m_ui->saveAct->setEnabled(true);
    m_ui->fitToWindowAct->setEnabled(true);
    updateActions();
    if (!m_ui->fitToWindowAct->isChecked())
        m_ui->imageLabel->adjustSize();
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
        UserPrompt::information(this, tr("Image Viewer"), tr("Cannot save %1.").arg(fileName));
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
