#pragma once

#include <QLatin1String>
#include <QStringView>

#include <array>
#include <cstring>

/// The six mouse channels that a panel offers to Csound's invalue and to its own widgets:
/// the pointer's global and panel-relative position and the two buttons. The order is the
/// order of every six-value mouse array (the panel's, the run record's).
enum class MouseChannel { X, Y, RelX, RelY, But1, But2 };

constexpr int MouseChannelCount = 6;

/// Channel names, in MouseChannel order.
inline constexpr std::array<const char *, MouseChannelCount> MouseChannelNames = {
    "_MouseX", "_MouseY", "_MouseRelX", "_MouseRelY", "_MouseBut1", "_MouseBut2"};

/// Index of the mouse channel called name (a zero-terminated channel name from Csound), or
/// -1 when it names none. Any thread; allocates nothing (the performance thread calls it).
inline int mouseChannelIndex(const char *name)
{
    if (!name || std::strncmp(name, "_Mouse", 6) != 0)
        return -1;
    for (int i = 0; i < MouseChannelCount; ++i) {
        if (std::strcmp(name, MouseChannelNames[i]) == 0)
            return i;
    }
    return -1;
}

/// Index of the mouse channel called name, or -1 when it names none. Any thread; allocates
/// nothing.
inline int mouseChannelIndex(QStringView name)
{
    if (!name.startsWith(QLatin1String("_Mouse")))
        return -1;
    for (int i = 0; i < MouseChannelCount; ++i) {
        if (name == QLatin1String(MouseChannelNames[i]))
            return i;
    }
    return -1;
}
