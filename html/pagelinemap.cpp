#include "html/pagelinemap.h"

#include "html/csoundhtmlview.h"

PageLineMap::PageLineMap(const QString &documentText)
{
    const int element = documentText.indexOf(QLatin1String("<html"), 0, Qt::CaseInsensitive);
    if (element < 0)
        return;
    m_elementLine = int(QStringView(documentText).left(element).count(QLatin1Char('\n'))) + 1;
    // The page file is the element with the script inserted: its lines before the script are
    // the element's, the script's own follow, and then the element's again, shifted by the
    // script's line ends. The script begins and ends with a line end, so its first line end
    // closes the element's line it was inserted into, and none of its lines holds the
    // element's text.
    const QString page = getElement(documentText, QStringLiteral("html"));
    const int place = bootstrapScriptPlace(page);
    const int linesBefore = int(QStringView(page).left(place).count(QLatin1Char('\n')));
    m_scriptLines = int(htmlBootstrapScript.count(QLatin1Char('\n')));
    m_scriptFrom = linesBefore + 2;
    m_scriptTo = linesBefore + m_scriptLines;
}

int PageLineMap::documentLine(int pageLine) const
{
    if (m_elementLine == 0 || pageLine < 1 || (pageLine >= m_scriptFrom && pageLine <= m_scriptTo))
        return 0;
    const int elementLine = pageLine > m_scriptTo ? pageLine - m_scriptLines : pageLine;
    return m_elementLine + elementLine - 1;
}
