/*
 * Gives each distinct name a number, which is its index in a growing list, with a hash map for the
 * way back. All three lookups lock the same mutex, so threads can share the table.
 */
#include "settingnames.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

struct Table
{
    std::mutex mutex;
    std::deque<QByteArray> names; // never changed once added: the keys below point into them
    std::unordered_map<std::string_view, int> ids;
};

Table &table()
{
    // Built on the first call; the language makes that initialisation thread-safe.
    static Table instance;
    return instance;
}

} // namespace

namespace SettingNames {

bool isSettingName(const char *name)
{
    return name && std::strncmp(name, "TNLT_", 5) == 0;
}

int idOf(const char *name)
{
    Table &names = table();
    const std::string_view key(name);
    std::lock_guard<std::mutex> locker(names.mutex);
    const auto found = names.ids.find(key);
    if (found != names.ids.end())
        return found->second;
    const int id = static_cast<int>(names.names.size());
    // The map key must view this stored copy, since the caller's text may go away. A deque does
    // not move its elements when it grows at the end, so earlier keys stay valid.
    const QByteArray &kept = names.names.emplace_back(key.data(), qsizetype(key.size()));
    names.ids.emplace(std::string_view(kept.constData(), size_t(kept.size())), id);
    return id;
}

int find(const char *name)
{
    Table &names = table();
    const std::string_view key(name);
    std::lock_guard<std::mutex> locker(names.mutex);
    const auto found = names.ids.find(key);
    return found == names.ids.end() ? -1 : found->second;
}

QByteArray nameOf(int id)
{
    Table &names = table();
    std::lock_guard<std::mutex> locker(names.mutex);
    return id >= 0 && size_t(id) < names.names.size() ? names.names[size_t(id)] : QByteArray();
}

} // namespace SettingNames
