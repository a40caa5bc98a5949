#include "app/Skills/SkillLocationMap.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace Ferrowind::SkillLocationMap {

using ContextCore::SkillExposure;
using ContextCore::SkillRecord;

std::string locationID(std::string_view logicalPath)
{
    constexpr std::string_view marker = "/skills/";
    if (const auto found = logicalPath.find(marker); found != std::string_view::npos)
        return std::string(logicalPath.substr(0, found)) + "/skills";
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
    return std::string(path);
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

std::vector<Location> locations(const std::vector<SkillRecord>& records)
{
    struct Keyed {
        std::string location;
        std::string_view name;
        Route route;
    };
    std::vector<Keyed> keyed;
    std::size_t total = 0;
    for (const SkillRecord& record : records)
        total += record.exposures.size();
    keyed.reserve(total);
    for (std::size_t r = 0; r < records.size(); ++r) {
        const SkillRecord& record = records[r];
        for (std::size_t e = 0; e < record.exposures.size(); ++e)
            keyed.push_back({locationID(record.exposures[e].logicalPath), record.name, {r, e}});
    }
    // One stable sort by folder, then name: routes of one name keep the records' and exposures' order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (const int order = a.location.compare(b.location); order != 0)
            return order < 0;
        return a.name < b.name;
    });
    std::vector<Location> result;
    for (Keyed& entry : keyed) {
        if (result.empty() || result.back().id != entry.location)
            result.push_back({std::move(entry.location), {}});
        result.back().routes.push_back(entry.route);
    }
    return result;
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

std::set<std::string> duplicateIDs(const std::vector<SkillRecord>& records)
{
    std::unordered_map<std::string_view, std::unordered_set<std::string_view>> groups;
    for (const SkillRecord& record : records) {
        if (record.contentFingerprint)
            groups[*record.contentFingerprint].insert(record.id);
    }
    std::set<std::string> ids;
    for (const auto& [fingerprint, members] : groups) {
        if (members.size() >= 2)
            ids.insert(members.begin(), members.end());
    }
    return ids;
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
