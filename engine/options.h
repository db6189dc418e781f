#pragma once

#include "engine/csoundoptions.h"

#include <QColor>
#include <QString>

class ConfigLists;

/// The user's whole configuration: fonts, colours, editor and console behaviour, the widget
/// panel, the run options (inherited), the program's MIDI ports, performance switches,
/// environment, external programs, the new-document template and the utilities' defaults.
/// One instance, owned by the main window; read and written on the GUI thread only.
class Options : public CsoundOptions
{
public:
    /// Sets every default (those of the settings rows included); reads nothing from the
    /// settings store.
    explicit Options(ConfigLists *configLists);

    QString theme;     // icon theme folder under ":/themes/"
    QString themeMode; // colour theme of the program
    QString font;
    float fontsize;
    bool showLineNumberArea;
    int lineEnding; // 0 "\n", 1 CR LF
    QString consolefont;
    float consolefontsize;
    QColor consoleFontColor;
    QColor consoleBgColor;
    QColor editorBgColor; // not kept in the settings store
    int tabWidth;
    bool tabIndents;
    bool colorvariables;
    QString highlightingTheme;
    bool autoplay;
    bool autoJoin;
    bool midiCcToActivePageOnly;
    bool savechanges;
    bool askIfTemporary;
    bool rememberfile;
    bool savewidgets;
    bool iconText;
    bool showToolbar;
    bool lockToolbar;
    int toolbarIconSize;
    bool wrapLines;
    bool autoComplete;
    int autoCompleteDelay;
    bool autoParameterMode;
    bool tabShortcutActive;
    bool tabShowCloseButton;
    bool highlightScore;
    bool showWidgetsOnRun;
    bool showTooltips;
    int graphUpdateRate;
    bool terminalFLTK;
    bool oldFormat;
    bool openProperties;
    double fontScaling;
    double fontOffset;
    bool useAPI;
    bool enableWidgets;
    bool widgetsIndependent;
    bool keyRepeat;
    bool debugLiveEvents;
    int consoleBufferSize; // messages the dispatcher moves per period; 0: no limit
    int midiInterface;     // 9999: none
    QString midiInterfaceName;
    int midiOutInterface; // 9999: none
    QString midiOutInterfaceName;
    int rtMidiApi; // 0 "UNSPECIFIED"
    bool noBuffer;
    bool noPython;
    bool noMessages;
    bool noEvents;
    int menuDepth;
    QString defaultCsd;
    bool defaultCsdActive;
    QString opcodexmldir;
    bool opcodexmldirActive;
    QString favoriteDir;
    QString examplePath;
    QString pythonDir;
    QString pythonExecutable;
    QString csoundExecutable; // keeps its trailing blank
    QString logFile;
    QString sdkDir;
    QString templateDir;
    QString terminal;
    QString browser;
    QString dot;
    QString waveeditor;
    QString waveplayer;
    QString pdfviewer;
    /// Csound's base64 encoder, run to embed files in a document.
    QString base64Encoder = QStringLiteral("/usr/bin/csb64enc");
    int language; // index into ConfigLists::languages
    QString csdTemplate;
    /// Remote debugging port of the HTML view. 0 (the default) leaves remote debugging off;
    /// any other value opens it on 127.0.0.1 only, never on other interfaces.
    quint16 debugPort;

    // The utilities dialog's fields, kept while the program runs. Each initializer is the
    // field's default, which the tab's Reset button restores.
    QString cvInput = QStringLiteral("input.wav");
    QString cvOutput = QStringLiteral("input.cv");
    QString cvSr = QStringLiteral("44100");
    QString cvBegin = QStringLiteral("0.0");
    QString cvDuration = QStringLiteral("0.0");
    QString cvChannel;
    QString hetInput = QStringLiteral("input.wav");
    QString hetOutput = QStringLiteral("output.het");
    QString hetSr = QStringLiteral("44100");
    QString hetChannel = QStringLiteral("1");
    QString hetBegin = QStringLiteral("0.0");
    QString hetDuration = QStringLiteral("0.0");
    QString hetStart = QStringLiteral("100.0");
    QString hetPartials = QStringLiteral("10");
    QString hetMax = QStringLiteral("32767");
    QString hetMin = QStringLiteral("64");
    QString hetBreakpoints = QStringLiteral("256");
    QString hetCutoff = QStringLiteral("0");
    QString lpInput = QStringLiteral("input.wav");
    QString lpOutput = QStringLiteral("output.lp");
    QString lpSr = QStringLiteral("44100");
    QString lpChannel = QStringLiteral("1");
    QString lpBegin = QStringLiteral("0.0");
    QString lpDuration = QStringLiteral("0.0");
    QString lpPoles = QStringLiteral("34");
    QString lpHopSize = QStringLiteral("200");
    QString lpLowest;
    QString lpMax = QStringLiteral("200"); // "Max freq (-Q)": Reset leaves it as it is
    int lpVerbosity = 0;                   // 0 none, 1 verbose, 2 debug
    bool lpAlternate = true;
    QString pvInput = QStringLiteral("input.wav");
    QString pvOutput = QStringLiteral("output.pvx");
    QString pvSr;
    QString pvChannel = QStringLiteral("1");
    QString pvBegin = QStringLiteral("0.0");
    QString pvDuration = QStringLiteral("0.0");
    QString pvFrame = QStringLiteral("1024");
    QString pvOverlap = QStringLiteral("4");
    int pvWindow = 0; // 0 von Hann, 1 Hamming, 2 Kaiser
    QString pvBeta = QStringLiteral("6.4");
    QString atsaInput = QStringLiteral("input.wav");
    QString atsaOutput = QStringLiteral("output.ats");
    QString atsaBegin = QStringLiteral("0.0");
    QString atsaEnd = QStringLiteral("0.0");
    QString atsaLowest = QStringLiteral("20");
    QString atsaHighest = QStringLiteral("20000");
    QString atsaDeviation = QStringLiteral("0.1");
    QString atsaCycle = QStringLiteral("4");
    QString atsaHopSize = QStringLiteral("0.25");
    QString atsaMagnitude = QStringLiteral("-60");
    QString atsaLength = QStringLiteral("3");
    QString atsaShortestSegment = QStringLiteral("3");
    QString atsaShortestGap = QStringLiteral("3");
    QString atsaThreshold = QStringLiteral("30");
    QString atsaLastPeak = QStringLiteral("0.0");
    QString atsaSmr = QStringLiteral("0.5");
    int atsaFileType = 3; // 0 amp+freq, 1 amp+frq+phs, 2 amp+frq+res, 3 all
    int atsaWindow = 1;   // 0 Blackman, 1 Blackman H, 2 Hanning, 3 Von Hamm
};
