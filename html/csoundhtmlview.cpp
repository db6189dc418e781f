#include "html/csoundhtmlview.h"

#include "document/documentpage.h"
#include "engine/csoundengine.h"

#include <QTextBrowser>

CsoundHtmlView::CsoundHtmlView(QWidget *parent)
    : QDockWidget(parent)
{
    m_text = new QTextBrowser(this);
    m_text->setOpenLinks(false);
    setWidget(m_text);
}

CsoundHtmlView::~CsoundHtmlView() = default;

void CsoundHtmlView::load(DocumentPage *page)
{
    if (!page)
        return;
    m_text->setHtml(page->getHtmlText());
}

void CsoundHtmlView::clear()
{
    m_text->clear();
    hide();
}

void CsoundHtmlView::stop() {}

void CsoundHtmlView::setCsoundEngine(CsoundEngine *engine)
{
    m_engine = engine;
}
