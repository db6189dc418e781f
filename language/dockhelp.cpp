#include "language/dockhelp.h"

#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QTextBrowser>
#include <QVBoxLayout>

DockHelp::DockHelp(QWidget *parent)
    : QDockWidget(parent)
{
    setWindowTitle(tr("Help"));
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QTextBrowser(content);
    m_text->setOpenLinks(true);
    m_findField = new QLineEdit(content);
    m_findField->setVisible(false);
    layout->addWidget(m_text);
    layout->addWidget(m_findField);
    setWidget(content);
}

DockHelp::~DockHelp() = default;

void DockHelp::loadFile(QString fileName, QString anchor)
{
    if (!QFile::exists(fileName)) {
        m_text->setText(tr("Not Found! Make sure the documentation path is set in the "
                           "Configuration Dialog."));
        return;
    }
    QUrl url = QUrl::fromLocalFile(fileName);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    m_text->setSource(url);
}

bool DockHelp::hasFocus() const
{
    return QDockWidget::hasFocus() || m_text->hasFocus() || m_findField->hasFocus();
}

void DockHelp::copy()
{
    m_text->copy();
}

void DockHelp::setIconTheme(QString theme)
{
    Q_UNUSED(theme)
}

void DockHelp::setVisibleAndRaise(bool visible)
{
    setVisible(visible);
    if (visible)
        raise();
}

void DockHelp::showManual()
{
    loadFile(docDir + QStringLiteral("/index.html"));
}

void DockHelp::showGen()
{
    loadFile(docDir + QStringLiteral("/ScoreGenRef.html"));
}

void DockHelp::showOverview()
{
    loadFile(docDir + QStringLiteral("/PartReference.html"));
}

void DockHelp::showOpcodeQuickRef()
{
    loadFile(docDir + QStringLiteral("/MiscQuickref.html"));
}

void DockHelp::browseBack()
{
    m_text->backward();
}

void DockHelp::browseForward()
{
    m_text->forward();
}

void DockHelp::toggleFindBarVisible(bool visible)
{
    m_findField->setVisible(visible);
    if (visible)
        m_findField->setFocus();
}

void DockHelp::closeEvent(QCloseEvent *event)
{
    emit Close(false);
    QDockWidget::closeEvent(event);
}
