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

    // Defaults of the utilities dialog's fields.
    QString cvInput;
    QString cvOutput;
    QString cvSr;
    QString cvBegin;
    QString cvDuration;
    QString cvChannel;
    QString hetInput;
    QString hetOutput;
    QString hetSr;
    QString hetChannel;
    QString hetBegin;
    QString hetDuration;
    QString hetStart;
    QString hetPartials;
    QString hetMax;
    QString hetMin;
    QString hetBreakpoints;
    QString hetCutoff;
    QString lpInput;
    QString lpOutput;
    QString lpSr;
    QString lpChannel;
    QString lpBegin;
    QString lpDuration;
    QString lpPoles;
    QString lpHopSize;
    QString lpLowest;
    int lpVerbosity; // 0 none, 1 verbose, 2 debug
    bool lpAlternate;
    QString pvInput;
    QString pvOutput;
    QString pvSr;
    QString pvChannel;
    QString pvBegin;
    QString pvDuration;
    QString pvFrame;
    QString pvOverlap;
    int pvWindow; // 0 von Hann, 1 Hamming, 2 Kaiser
    QString pvBeta;
    QString atsaInput;
    QString atsaOutput;
    QString atsaBegin;
    QString atsaEnd;
    QString atsaLowest;
    QString atsaHighest;
    QString atsaDeviation;
    QString atsaCycle;
    QString atsaHopSize;
    QString atsaMagnitude;
    QString atsaLength;
    QString atsaShortestSegment;
    QString atsaShortestGap;
    QString atsaThreshold;
    QString atsaLastPeak;
    QString atsaSmr;
    int atsaFileType; // 0 amp+freq, 1 amp+frq+phs, 2 amp+frq+res, 3 all
    int atsaWindow;   // 0 Blackman, 1 Blackman H, 2 Hanning, 3 Von Hamm
};
