#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

/// The fixed tables the run options and the preferences index into (sound-file types, sample
/// formats, interface languages) and what the installed Csound library offers: its real-time
/// audio and MIDI modules and, on demand, the devices of a module. The library is asked through
/// temporary Csound instances that are created, queried and destroyed at once.
/// All functions: GUI thread.
class ConfigLists
{
public:
    /// Fills the format tables, asks the library for its modules, fills the language tables.
    ConfigLists();

    /// Rebuilds rtAudioNames and rtMidiNames from the Csound library.
    void refreshModules();

    /// MIDI input devices of a Csound MIDI module: shown text -> identifier.
    QHash<QString, QString> getMidiInputDevices(QString module);
    /// MIDI output devices of a Csound MIDI module as (shown text, identifier), library order.
    QList<QPair<QString, QString>> getMidiOutputDevices(QString module);
    /// Audio input devices of a real-time audio module as (name, identifier), library order.
    QList<QPair<QString, QString>> getAudioInputDevices(QString module);
    /// Audio output devices of a real-time audio module as (name, identifier), library order.
    QList<QPair<QString, QString>> getAudioOutputDevices(QString module);
    /// True when the "jack" audio module reports at least one output device.
    bool isJackRunning();

    /// Runs the Csound library once with the given flags on a temporary instance and returns
    /// its messages split into lines (empty lines kept). Any number of flags is accepted.
    QStringList runCsoundInternally(QStringList flags);

    /// A pattern of fileTypeExtensions ("*.aif;*.aiff") as a file dialog's filter takes it:
    /// Qt separates the patterns of a filter with blanks ("*.aif *.aiff"). The table keeps its
    /// own text.
    static QString dialogPatterns(const QString &extensions);

    /// `format` when the file type `type` takes it, else the type's first format (a type
    /// outside the table is read as the first, WAVE): what a render of the pair writes.
    int writableFormat(int type, int format) const;
    /// The suffix of a file of the type: the first of its patterns without the "*" (".aif");
    /// empty when the type has none. A type outside the table has WAVE's.
    QString fileTypeSuffix(int type) const;
    /// The name a render writes when none is set: the one the csound program writes for the
    /// type, "test" and its suffix ("test.aif", "test.sph"), or "test" alone where csound gives
    /// none. A type outside the table has WAVE's.
    QString defaultOutputName(int type) const;

    QStringList fileTypeNames;         // 21 type names for "--format="
    QStringList fileTypeExtensions;    // 21 file-name filters, same order
    QStringList fileTypeLongNames;     // 21 names shown to the user, same order
    QList<QList<int>> fileTypeFormats; // 21 lists: the formats each type takes, in table order
    QStringList fileFormatFlags;       // 7 sample-format names for "--format="
    QStringList fileFormatNames;       // 7 names shown to the user, same order
    QStringList rtAudioNames;          // the library's audio modules, then "null"
    QStringList rtMidiNames;           // MIDI modules, ["jack"], "virtual", "none"
    QStringList languages;             // 11 interface languages shown to the user
    QStringList languageCodes;         // their codes, same order
    QString messages;                  // messages collected by runCsoundInternally

private:
    // The devices of a MIDI module as (shown text, identifier), library order.
    QList<QPair<QString, QString>> midiDevices(const QString &module, bool isOutput);
    QList<QPair<QString, QString>> audioDevices(const QString &module, bool isOutput);
};
