// The scripting interface: plain operations that drive the open documents by index and
// forward, unchanged, to the document.

#include "app/tonelith.h"

#include "document/documentpage.h"
#include "engine/options.h"

#include <QTabWidget>

// Gives scripts access to the open documents by tab index. scriptPage() turns an index into a
// page, with -1 for the current one, and returns null unless the index fits both the tabs and the
// page list. The methods that take an index, apart from setDocument(), go through it: on null,
// setters do nothing and getters return an empty or zero value. A script thus gets no error for a
// wrong index. Values pass to the page and back unchanged, so any checking of them is the page's
// concern.
DocumentPage *Tonelith::scriptPage(int index) const
{
    if (index == -1)
        index = curPage;
    if (index < 0 || index >= documentTabs->count() || index >= documentPages.size())
        return nullptr;
    return documentPages[index];
}

QString Tonelith::setDocument(int index)
{
    // No -1 here: only a real tab can be chosen.
    if (index < 0 || index >= documentTabs->count() || index >= documentPages.size())
        return QString();
    // curPage is not written here; only the tab changes. The file name is therefore read through
    // the index and not through the current page.
    documentTabs->setCurrentIndex(index);
    return documentPages[index]->getFileName();
}

// Finds the index of an open document by its full path or by its bare file name; an empty name
// gives the current index. The first match wins: with /a/x.csd and /b/x.csd open in that order,
// "x.csd" gives the first and "/b/x.csd" the second. With no match the result is -1, which the
// other methods here would read as the current page, so a script should test it before passing it
// on.
int Tonelith::getDocument(QString name) const
{
    if (name.isEmpty())
        return curPage;
    for (int i = 0; i < documentPages.size(); ++i) {
        const QString fileName = documentPages[i]->getFileName();
        // Without a slash lastIndexOf() gives -1, so mid(0) compares the whole name. For /a/x.csd
        // the slash is at 2 and mid(3) gives x.csd.
        if (fileName == name || fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1) == name)
            return i;
    }
    return -1;
}

// Takes no index, because the theme belongs to the whole program and not to a document.
QString Tonelith::getTheme() const
{
    return m_options->theme;
}

// Sets the page's basic text, the same part that getCsd() reads; setFullText() and getFullText()
// are the pair for the full text.
void Tonelith::setCsd(QString text, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->setBasicText(text);
}

void Tonelith::setFullText(QString text, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->setFullText(text);
}

void Tonelith::setOrc(QString text, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->setOrc(text);
}

void Tonelith::setSco(QString text, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->setSco(text);
}

void Tonelith::setWidgetsText(QString text, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->setWidgetsText(text);
}

void Tonelith::setPresetsText(QString text, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->setPresetsText(text);
}

void Tonelith::setOptionsText(QString text, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->setOptionsText(text);
}

// An empty result can mean an empty document or an index without a page; the two look the same to
// the caller.
QString Tonelith::getCsd(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getBasicText() : QString();
}

QString Tonelith::getFullText(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getFullText() : QString();
}

QString Tonelith::getOrc(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getOrc() : QString();
}

QString Tonelith::getSco(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getSco() : QString();
}

QString Tonelith::getWidgetsText(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getWidgetsText() : QString();
}

QString Tonelith::getSelectedWidgetsText(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getSelectedWidgetsText() : QString();
}

QString Tonelith::getPresetsText(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getPresetsText() : QString();
}

QString Tonelith::getOptionsText(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getOptionsText() : QString();
}

// An unnamed document and an index without a page both give an empty name.
QString Tonelith::getFileName(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getFileName() : QString();
}

QString Tonelith::getFilePath(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getFilePath() : QString();
}

void Tonelith::setChannelValue(QString channel, double value, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->setChannelValue(channel, value);
}

// A result of 0.0 does not prove that the channel holds zero, since an index without a page gives
// the same.
double Tonelith::getChannelValue(QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getChannelValue(channel) : 0.0;
}

void Tonelith::setChannelString(QString channel, QString value, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->setChannelString(channel, value);
}

QString Tonelith::getChannelString(QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    // Without a page this is an empty string that is not null, unlike the null QString() of the
    // other text getters; isNull() tells them apart, isEmpty() does not.
    return page ? page->getChannelString(channel) : QStringLiteral("");
}

void Tonelith::setWidgetProperty(QString widgetId, QString property, QVariant value, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->setWidgetProperty(widgetId, property, value);
}

// Without a page the result is an invalid QVariant, which isValid() tells from a real value.
QVariant Tonelith::getWidgetProperty(QString widgetId, QString property, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getWidgetProperty(widgetId, property) : QVariant();
}

QStringList Tonelith::listWidgetProperties(QString widgetId, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->listWidgetProperties(widgetId) : QStringList();
}

QStringList Tonelith::getWidgetUuids(int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->getWidgetUuids() : QStringList();
}

// The null test comes first, so the page is called only if there is one. False therefore also
// covers an index without a page.
bool Tonelith::destroyWidget(QString widgetId, int index)
{
    DocumentPage *page = scriptPage(index);
    return page && page->destroyWidget(widgetId);
}

void Tonelith::loadPreset(int preset, int index)
{
    if (DocumentPage *page = scriptPage(index))
        page->loadPreset(preset);
}

// The first of a group of methods with one pattern, one for each kind of widget: position and
// channel go to the page as given, and the page's string comes back. An empty string means that no
// page was found, so a script should test it before using it as a widget's identifier. A further
// kind of widget needs its own method here and a matching one in the page.
QString Tonelith::createNewLabel(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewLabel(x, y, channel) : QString();
}

QString Tonelith::createNewDisplay(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewDisplay(x, y, channel) : QString();
}

QString Tonelith::createNewScrollNumber(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewScrollNumber(x, y, channel) : QString();
}

QString Tonelith::createNewLineEdit(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewLineEdit(x, y, channel) : QString();
}

QString Tonelith::createNewSpinBox(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewSpinBox(x, y, channel) : QString();
}

QString Tonelith::createNewSlider(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewSlider(x, y, channel) : QString();
}

QString Tonelith::createNewButton(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewButton(x, y, channel) : QString();
}

QString Tonelith::createNewKnob(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewKnob(x, y, channel) : QString();
}

QString Tonelith::createNewCheckBox(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewCheckBox(x, y, channel) : QString();
}

QString Tonelith::createNewMenu(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewMenu(x, y, channel) : QString();
}

QString Tonelith::createNewMeter(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewMeter(x, y, channel) : QString();
}

QString Tonelith::createNewConsole(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewConsole(x, y, channel) : QString();
}

QString Tonelith::createNewGraph(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewGraph(x, y, channel) : QString();
}

QString Tonelith::createNewScope(int x, int y, QString channel, int index)
{
    DocumentPage *page = scriptPage(index);
    return page ? page->createNewScope(x, y, channel) : QString();
}
