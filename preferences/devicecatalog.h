#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class ConfigLists;

/// What the preferences ask of the Csound library: its real-time modules, whether a JACK
/// server runs, and the devices of a module. ConfigListsCatalog asks the library through
/// ConfigLists; tests put in their own. GUI thread only.
class DeviceCatalog
{
public:
    virtual ~DeviceCatalog() = default;

    /// Asks the library for its modules again.
    virtual void refreshModules() = 0;
    /// The audio modules in the library's order, "null" last; the caller may reorder them.
    virtual QStringList &audioModules() = 0;
    /// The MIDI modules, then ["jack"], "virtual" and "none".
    virtual QStringList midiModules() = 0;
    /// True when the "jack" audio module has a running server behind it.
    virtual bool isJackRunning() = 0;
    /// Devices of an audio module as (name, identifier), library order.
    virtual QList<QPair<QString, QString>> audioInputDevices(const QString &module) = 0;
    virtual QList<QPair<QString, QString>> audioOutputDevices(const QString &module) = 0;
    /// MIDI input devices of a Csound MIDI module: shown name -> identifier.
    virtual QHash<QString, QString> midiInputDevices(const QString &module) = 0;
    /// MIDI output devices of a Csound MIDI module as (shown name, identifier), library order.
    virtual QList<QPair<QString, QString>> midiOutputDevices(const QString &module) = 0;
};

/// The catalogue of the installed Csound library, through the program's ConfigLists (whose
/// audio module list is the one audioModules() hands out).
class ConfigListsCatalog : public DeviceCatalog
{
public:
    /// `lists` must outlive the catalogue.
    explicit ConfigListsCatalog(ConfigLists *lists);

    void refreshModules() override;
    QStringList &audioModules() override;
    QStringList midiModules() override;
    bool isJackRunning() override;
    QList<QPair<QString, QString>> audioInputDevices(const QString &module) override;
    QList<QPair<QString, QString>> audioOutputDevices(const QString &module) override;
    QHash<QString, QString> midiInputDevices(const QString &module) override;
    QList<QPair<QString, QString>> midiOutputDevices(const QString &module) override;

private:
    ConfigLists *m_lists;
};
