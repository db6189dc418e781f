#pragma once

#include "preferences/platforminfo.h"

#include "ui_configdialog.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <memory>

class ConfigLists;
class DeviceCatalog;
class MidiBackend;
class Options;
class QLineEdit;
class QPushButton;
struct SettingRow;

/// What the preferences dialog asks of the outside world, replaceable for tests: the Csound
/// modules and devices, the MIDI library that lists the program's own ports, and the facts of
/// the running system.
struct ConfigDialogServices
{
    /// The Csound modules and devices; null: the dialog's ConfigLists.
    DeviceCatalog *catalog = nullptr;
    /// Makes the MIDI library object that lists the ports for RtMidi API `api`; empty: RtMidi.
    std::function<std::unique_ptr<MidiBackend>(int api)> midiBackend;
    PlatformInfo platform = PlatformInfo::current();
};

/// The modal preferences dialog over the user's Options record: eight tabs filled from the
/// record when it is built, written back into the record by accept(). The path pickers, the
/// console colour pickers and the sample-rate reset of the "pulse" module write into the
/// record at once and so survive Cancel. The controls are those of forms/configdialog.ui,
/// public under their object names; which control shows which field is written in the
/// settings rows (engine/settingrows.h). GUI thread only.
class ConfigDialog : public QDialog, public Ui::ConfigDialog
{
    Q_OBJECT
public:
    /// Builds the dialog and fills it from `options`. Refreshes the module lists of `lists`
    /// and sorts its audio module list in place. Neither pointer is owned.
    ConfigDialog(QWidget *parent, Options *options, ConfigLists *lists,
                 ConfigDialogServices services = {});
    ~ConfigDialog() override;

    /// Index of the current tab.
    int currentTab() const;
    /// Makes tab `index` current when it is one of the first four; other indexes are ignored.
    void setCurrentTab(int index);

    /// The built-in template of a new document.
    static QString defaultTemplateText();

signals:
    /// The Csound MIDI module was switched on: the program's own MIDI ports must close.
    void disableInternalRtMidi();

public slots:
    /// Writes the form into the record, then closes with Accepted.
    void accept() override;
    /// Writes the form into the record and stays open: what Apply does before the window
    /// follows the record.
    void storeRecord();

    void onRtModuleComboBoxChanged(int index);
    void selectAudioInput();
    void selectAudioOutput();
    void selectMidiInput();
    void selectMidiOutput();
    void on_csoundMidiCheckBox_toggled(bool checked);
    void checkRtMidiModule(QString module);
    void testAudioSetup();
    void browseInputFilename();
    void browseOutputFilename();
    void browseCsdocdir();
    void browseOpcode7dir64();
    void browseSadir();
    void browseSsdir();
    void browseSfdir();
    void browseIncdir();
    void browseRawWaveDir();
    void browseFavorite();
    void browseExamplePath();
    void browsePythonDir();
    void browseSdkDir();
    void browseTemplateDir();
    void browseLogFile();
    void browseCsoundExecutable();
    void browsePythonExecutable();
    void browseTerminal();
    void browseBrowser();
    void browseDot();
    void browseWaveEditor();
    void browseWavePlayer();
    void browsePdfViewer();
    void selectTextColor();
    void selectBgColor();
    void selectEditorBgColor();
    void clearTemplate();
    void defaultTemplate();
    void warnOpcodeDir(bool on);
    void recommendEnvironmentSettings();

private:
    void changeEvent(QEvent *event) override;

    /// GUI thread: labels the controls that name an environment variable of the linked Csound.
    void nameLinkedVariables();
    void fillModules();
    /// The sample formats of the file type `type`, `format` chosen when the type takes it,
    /// else the type's first.
    void fillFileFormats(int type, int format);
    void fillInternalMidiPorts();
    // Disables the languages without a built translation; the note shows when none has one.
    void markMissingTranslations();
    // The form from the record and back, row by row (engine/settingrows.h).
    void loadRecord();
    void loadControl(const SettingRow &row, QWidget *control);
    void loadPlain(const SettingRow &row, QWidget *control);
    void connectButtons();
    void storeControl(const SettingRow &row, QWidget *control);

    // Pickers: a chosen path goes into `path` at once; the line edit then shows `path`.
    void browseFile(QString &path);
    void browseSaveFile(QString &path);
    void browseDir(QString &path);
    void pickInto(void (ConfigDialog::*picker)(QString &), QString &path, QLineEdit *edit);
    void pickColor(QColor &color, QPushButton *button);
    // A menu of (name, identifier) devices at `button`; the chosen identifier goes into
    // `edit`. Audio entries read "name  (identifier)" and mark the current one with "> ";
    // MIDI entries read "name (identifier)".
    void chooseDevice(QWidget *button, QLineEdit *edit,
                      const QList<QPair<QString, QString>> &devices, bool audio);

    Options *m_options;
    ConfigLists *m_lists;
    std::unique_ptr<DeviceCatalog> m_ownCatalog; // when the caller gave none
    DeviceCatalog *m_catalog;
    ConfigDialogServices m_services;
};

/// True for the audio modules that have a system sample rate of their own ("jack", "auhal").
bool backendSupportsSystemSamplerate(QString module);
