// inventory-dump plugins|memory HOME: the plugin inventory or the memory inventory of HOME as JSON
// lines on standard output, for checking that a change keeps every result byte for byte. Times of the
// scan itself are left out. The plugin inventory runs with its default budget and deadline and no
// chosen folder; the memory inventory with no discovered items and an entry limit above anything
// the synthetic homes hold.
#include "ContextCore/Memory/MemoryInventory.h"
#include "ContextCore/Plugins/PluginInventory.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

using namespace ContextCore;
using Json = nlohmann::ordered_json;

namespace {

// Each output line is an object with a single key, so a reader can tell notes, plugins and entries
// apart without knowing their order. Taking the value by copy lets callers hand over temporaries,
// which are then moved into the line.
void printLine(std::string_view key, Json value)
{
    Json line = Json::object();
    line[std::string(key)] = std::move(value);
    // An indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so
    // one record is exactly one line. The replace handler writes U+FFFD for bytes that are not
    // valid UTF-8, where the default handler would throw on such a path.
    const std::string written = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fputs(written.c_str(), stdout);
    std::fputc('\n', stdout);
}

// The ordered JSON type keeps keys in insertion order, so the order written here is the order in
// the output. Moving a field changes every plugin line and breaks a comparison with an earlier
// dump.
Json versionJSON(const PluginCacheVersion& version)
{
    Json json {{"path", version.path}, {"version", version.version}, {"bytes", version.bytes},
        {"sizeComplete", version.sizeComplete}, {"skillNames", version.skillNames},
        {"fingerprints", version.fingerprints}, {"components", version.components}};
    // The raw tick count is written with no rounding here; null stands for a version without a
    // time.
    json["modified"] = version.modified ? Json(version.modified->time_since_epoch().count()) : Json(nullptr);
    return json;
}

// Versions, registrations and preferences keep the order the scan gave them. Nothing is sorted, so
// a change in scan order shows up as a difference.
Json pluginJSON(const PluginInventoryEntry& entry)
{
    Json versions = Json::array();
    for (const auto& version : entry.versions)
        versions.push_back(versionJSON(version));
    Json registrations = Json::array();
    // A missing project becomes null, which stays distinct from an empty string.
    for (const auto& registration : entry.registrations)
        registrations.push_back({{"path", registration.path}, {"scope", registration.scope},
            {"project", registration.project ? Json(*registration.project) : Json(nullptr)}});
    Json preferences = Json::array();
    for (const auto& preference : entry.preferences)
        preferences.push_back({{"path", preference.path}, {"enabled", preference.enabled}});
    return {{"owner", toString(entry.owner)}, {"marketplace", entry.marketplace}, {"name", entry.name},
        {"summary", entry.summary}, {"versions", std::move(versions)}, {"registrations", std::move(registrations)},
        {"registryVerified", entry.registryVerified}, {"preferences", std::move(preferences)},
        {"localMatches", entry.localMatches}};
}

int dumpPlugins(const std::filesystem::path& home)
{
    const auto snapshot = PluginInventory::scan(home, std::nullopt, {});
    if (!snapshot)
        return 1;
    printLine("notes", snapshot->notes);
    printLine("checkedSources", snapshot->checkedSources);
    for (const auto& entry : snapshot->entries)
        printLine("plugin", pluginJSON(entry));
    return 0;
}

int dumpMemory(const std::filesystem::path& home)
{
    constexpr int entryLimit = 1'000'000;
    const auto inventory = MemoryInventory::scan({}, home, std::nullopt, entryLimit);
    if (!inventory)
        return 1;
    printLine("notes", inventory->notes);
    // The time is printed with six fixed decimals, so equal times give equal text.
    for (const auto& entry : inventory->entries)
        printLine("entry",
            {{"path", entry.path}, {"category", entry.category},
                {"agent", entry.agent ? Json(toString(*entry.agent)) : Json(nullptr)}, {"scope", entry.scope},
                {"access", entry.access}, {"bytes", entry.bytes},
                {"modified", fmt::format("{:.6f}", entry.modified.time_since_epoch().count())},
                {"editable", entry.editable}});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // argv[1] is read only with exactly two arguments. Otherwise the kind is empty, matches
    // neither word and leads to the usage text and status 2.
    const std::string_view kind = argc == 3 ? argv[1] : "";
    if (kind != "plugins" && kind != "memory") {
        fmt::print(stderr, "usage: inventory-dump plugins|memory HOME\n");
        return 2;
    }
    const auto home = std::filesystem::absolute(argv[2]);
    const int status = kind == "plugins" ? dumpPlugins(home) : dumpMemory(home);
    // Flushing here lets a failed write of the remaining output turn a successful scan into status
    // 1.
    return std::fflush(stdout) == 0 ? status : 1;
}
