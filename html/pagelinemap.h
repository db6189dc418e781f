#pragma once

#include <QString>

/// Where the lines of a page file come from: the dock writes a document's html element with
/// the bootstrap script inserted (insertBootstrapScript), so a line the web engine names in
/// that file is another line of the document, or one of the script. Built once per page, it
/// answers in constant time. Any thread.
class PageLineMap
{
public:
    PageLineMap() = default;
    /// The map of the page file made of `documentText` (the document's whole text).
    explicit PageLineMap(const QString &documentText);

    /// The document's line (from 1) that line `pageLine` of the page file comes from; 0 for a
    /// line of the bootstrap script, or any line when the document has no html element.
    int documentLine(int pageLine) const;

private:
    int m_elementLine = 0; // the document's line where the html element begins; 0: none
    int m_scriptFrom = 0;  // the page file's first line holding only the script, and its last
    int m_scriptTo = -1;
    int m_scriptLines = 0; // the line ends the script adds
};
