#pragma once

#include <QString>

/// A document's kind, derived from the end of its file name (case-sensitive, first match wins).
enum editor_mode_t {
    OtherMode = -1, ///< any other name, also an upper-case form of a listed extension
    CsdMode = 0,    ///< ".csd", or an empty name (a new document)
    PythonMode = 1, ///< ".py"
    XmlMode = 2,    ///< ".xml"
    OrcMode = 3,    ///< ".orc" or ".udo"
    ScoMode = 4,    ///< ".sco"
    IncMode = 5,    ///< ".inc"
    HtmlMode = 6    ///< ".html"
};

/// The kind of a document named `fileName`. Any thread.
editor_mode_t editorModeForFileName(const QString &fileName);
