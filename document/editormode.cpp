/*
 * Maps a file name to a document kind by comparing suffixes alone; the file itself is never
 * opened.
 */
#include "editormode.h"

editor_mode_t editorModeForFileName(const QString &fileName)
{
    // Case-sensitive on purpose: "Song.CSD" is not read as a Csound document.
    if (fileName.isEmpty() || fileName.endsWith(QLatin1String(".csd")))
        return CsdMode;
    // Only the last extension counts: "take.csd.py" fails the test above and is Python.
    if (fileName.endsWith(QLatin1String(".py")))
        return PythonMode;
    if (fileName.endsWith(QLatin1String(".xml")))
        return XmlMode;
    if (fileName.endsWith(QLatin1String(".orc")) || fileName.endsWith(QLatin1String(".udo")))
        return OrcMode;
    if (fileName.endsWith(QLatin1String(".sco")))
        return ScoMode;
    if (fileName.endsWith(QLatin1String(".inc")))
        return IncMode;
    if (fileName.endsWith(QLatin1String(".html")))
        return HtmlMode;
    // "notes.htm" ends here with -1, so check before indexing by mode.
    return OtherMode;
}
