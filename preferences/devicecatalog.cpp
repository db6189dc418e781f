/*
 * Passes each request straight to the ConfigLists object given at construction and keeps no
 * answers of its own, so that pointer must be non-null before the first call.
 */
#include "devicecatalog.h"

#include "engine/configlists.h"

ConfigListsCatalog::ConfigListsCatalog(ConfigLists *lists)
    : m_lists(lists)
{}

void ConfigListsCatalog::refreshModules()
{
    m_lists->refreshModules();
}

QStringList &ConfigListsCatalog::audioModules()
{
    // A reference to the member itself, so a caller's reordering stays in m_lists and shows in the
    // next call.
    return m_lists->rtAudioNames;
}

QStringList ConfigListsCatalog::midiModules()
{
    return m_lists->rtMidiNames;
}

bool ConfigListsCatalog::isJackRunning()
{
    return m_lists->isJackRunning();
}

QList<QPair<QString, QString>> ConfigListsCatalog::audioInputDevices(const QString &module)
{
    return m_lists->getAudioInputDevices(module);
}

QList<QPair<QString, QString>> ConfigListsCatalog::audioOutputDevices(const QString &module)
{
    return m_lists->getAudioOutputDevices(module);
}

QHash<QString, QString> ConfigListsCatalog::midiInputDevices(const QString &module)
{
    return m_lists->getMidiInputDevices(module);
}

QList<QPair<QString, QString>> ConfigListsCatalog::midiOutputDevices(const QString &module)
{
    return m_lists->getMidiOutputDevices(module);
}
