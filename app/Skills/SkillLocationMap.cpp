#include "app/Skills/SkillLocationMap.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace Ferrowind::SkillLocationMap {

using ContextCore::SkillExposure;
using ContextCore::SkillRecord;

namespace {

// The location id of a path is always a prefix of it (with "/skills" kept, or two components
// up), so grouping works on views into the paths and copies each id once.
std::string_view locationPrefix(std::string_view logicalPath)
{
    constexpr std::string_view marker = "/skills/";
    // The first "/skills/", found by its 'k': paths are full of slashes and seldom hold a 'k', so
    // this stops far less often than a search that starts at every slash.
    const char* const begin = logicalPath.data();
    const std::size_t size = logicalPath.size();
    for (std::size_t from = 2; from < size;) {
        const void* k = std::memchr(begin + from, 'k', size - from);
        if (!k)
            break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(k) - begin);
        if (logicalPath.substr(at - 2, marker.size()) == marker)
            return logicalPath.substr(0, at - 2 + marker.size() - 1);
        from = at + 1;
    }
    // Two components up, as a file URL's path: trailing slashes do not count as components and the
    // root is the last folder there is.
    std::string_view path = logicalPath;
    for (int step = 0; step < 2; ++step) {
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos)
            return {};
        path = path.substr(0, slash == 0 ? 1 : slash);
    }
    return path;
}

} // namespace

std::string locationID(std::string_view logicalPath)
{
    return std::string(locationPrefix(logicalPath));
}

const SkillRecord& skill(const Route& route, const std::vector<SkillRecord>& records)
{
    return records[route.record];
}

const SkillExposure& exposure(const Route& route, const std::vector<SkillRecord>& records)
{
    return records[route.record].exposures[route.exposure];
}

std::string routeID(const Route& route, const std::vector<SkillRecord>& records)
{
    return skill(route, records).id + exposure(route, records).logicalPath;
}

namespace {

// Eight bytes of a text from `offset` as a number that orders like the bytes (big-endian, zero
// padded): most comparisons of names and fingerprints end on it without reaching their text.
std::uint64_t orderKey(std::string_view text, std::size_t offset)
{
    std::uint64_t key = 0;
    for (std::size_t index = 0; index < sizeof(key); ++index) {
        key <<= 8;
        if (offset + index < text.size())
            key |= static_cast<unsigned char>(text[offset + index]);
    }
    return key;
}

} // namespace

Map build(const std::vector<SkillRecord>& records)
{
    // One pass over the records. Each route gets its folder by hashing, not comparing, the long
    // shared prefixes of the paths; the folders are then sorted and the routes placed folder by
    // folder in the records' and exposures' order, and each folder's routes sorted stably by name:
    // the order of one stable sort by folder and name, in far fewer compares. Fingerprints are
    // gathered beside them for the copy test.
    struct Named {
        std::uint64_t key[2] = {0, 0};
        std::string_view name;
        Route route;
        std::size_t folder = 0;
    };
    std::unordered_map<std::string_view, std::size_t> folderIndex;
    folderIndex.reserve(records.size() / 4 + 16);
    std::vector<std::string_view> folders;
    std::vector<std::size_t> folderSizes;
    std::vector<Named> named;
    std::size_t routeCount = 0;
    for (const SkillRecord& record : records)
        routeCount += record.exposures.size();
    named.reserve(routeCount);
    struct Printed {
        std::uint64_t key = 0;
        std::string_view fingerprint;
        std::string_view id;
    };
    std::vector<Printed> printed;
    printed.reserve(records.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        const SkillRecord& record = records[r];
        if (record.contentFingerprint)
            printed.push_back({orderKey(*record.contentFingerprint, 0), *record.contentFingerprint, record.id});
        for (std::size_t e = 0; e < record.exposures.size(); ++e) {
            const std::string_view folder = locationPrefix(record.exposures[e].logicalPath);
            const auto [found, added] = folderIndex.try_emplace(folder, folders.size());
            if (added) {
                folders.push_back(folder);
                folderSizes.push_back(0);
            }
            ++folderSizes[found->second];
            named.push_back({{orderKey(record.name, 0), orderKey(record.name, 8)}, record.name, {r, e}, found->second});
        }
    }

    Map map;
    std::vector<std::size_t> order(folders.size());
    for (std::size_t index = 0; index < order.size(); ++index)
        order[index] = index;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return folders[a] < folders[b]; });
    // Where each folder's routes start in one array, folders in sorted order.
    std::vector<std::size_t> start(folders.size());
    std::size_t next = 0;
    for (const std::size_t index : order) {
        start[index] = next;
        next += folderSizes[index];
    }
    std::vector<Named> placed(named.size());
    for (const Named& entry : named)
        placed[start[entry.folder]++] = entry;
    map.locations.reserve(order.size());
    std::size_t first = 0;
    for (const std::size_t index : order) {
        const auto begin = placed.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = begin + static_cast<std::ptrdiff_t>(folderSizes[index]);
        std::stable_sort(begin, end, [](const Named& a, const Named& b) {
            if (a.key[0] != b.key[0])
                return a.key[0] < b.key[0];
            if (a.key[1] != b.key[1])
                return a.key[1] < b.key[1];
            return a.name < b.name;
        });
        Location location {std::string(folders[index]), {}};
        location.routes.reserve(folderSizes[index]);
        for (auto entry = begin; entry != end; ++entry)
            location.routes.push_back(entry->route);
        map.locations.push_back(std::move(location));
        first += folderSizes[index];
    }

    // Fingerprints sorted: each run of one fingerprint is a group of copies when it holds two ids.
    std::sort(printed.begin(), printed.end(), [](const Printed& a, const Printed& b) {
        if (a.key != b.key)
            return a.key < b.key;
        if (const int compared = a.fingerprint.compare(b.fingerprint); compared != 0)
            return compared < 0;
        return a.id < b.id;
    });
    for (std::size_t begin = 0; begin < printed.size();) {
        std::size_t end = begin + 1;
        while (end < printed.size() && printed[end].key == printed[begin].key
            && printed[end].fingerprint == printed[begin].fingerprint)
            ++end;
        // Sorted by id within the run: the first and the last differ when any two do.
        if (printed[begin].id != printed[end - 1].id) {
            for (std::size_t index = begin; index < end; ++index)
                map.duplicateIDs.emplace(printed[index].id);
        }
        begin = end;
    }
    return map;
}

std::vector<Location> locations(const std::vector<SkillRecord>& records)
{
    return build(records).locations;
}

std::set<std::string> duplicateIDs(const std::vector<SkillRecord>& records)
{
    return build(records).duplicateIDs;
}

std::set<std::string> sourceIDs(const Location& location, const std::vector<SkillRecord>& records)
{
    std::set<std::string> ids;
    for (const Route& route : location.routes)
        ids.insert(skill(route, records).id);
    return ids;
}

int redirected(const Location& location, const std::vector<SkillRecord>& records)
{
    return static_cast<int>(std::count_if(location.routes.begin(), location.routes.end(), [&](const Route& route) {
        const SkillExposure& shown = exposure(route, records);
        return shown.logicalPath != shown.resolvedPath;
    }));
}

std::string locationCounts(const Location& location, const std::vector<SkillRecord>& records)
{
    return fmt::format("{} routes → {} physical sources · {} redirected paths", location.routes.size(),
        sourceIDs(location, records).size(), redirected(location, records));
}

int pageCount(std::size_t locationCount)
{
    return std::max(1, static_cast<int>((locationCount + 4) / locationsPerPage));
}

std::size_t pageStart(int page, std::size_t locationCount)
{
    const auto start = static_cast<std::size_t>(std::max(page, 0)) * locationsPerPage;
    return std::min(start, locationCount);
}

std::size_t pageEnd(int page, std::size_t locationCount)
{
    return std::min(pageStart(page, locationCount) + locationsPerPage, locationCount);
}

bool hasPreviousPage(int page)
{
    return page > 0;
}

bool hasNextPage(int page, std::size_t locationCount)
{
    return static_cast<std::size_t>(page + 1) * locationsPerPage < locationCount;
}

void Paging::previous()
{
    if (hasPreviousPage(page_))
        --page_;
}

void Paging::next(std::size_t locationCount)
{
    if (hasNextPage(page_, locationCount))
        ++page_;
}

int Paging::routeLimit(const std::string& locationID) const
{
    const auto found = routeLimits_.find(locationID);
    return found == routeLimits_.end() ? routeStep : found->second;
}

void Paging::showMore(const std::string& locationID)
{
    routeLimits_[locationID] = routeLimit(locationID) + routeStep;
}

void Paging::reset()
{
    page_ = 0;
    routeLimits_.clear();
}

} // namespace Ferrowind::SkillLocationMap
