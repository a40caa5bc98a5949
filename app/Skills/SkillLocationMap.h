#pragma once

#include "ContextCore/Skills/SkillRecord.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Ferrowind {

// Where a list of skill records comes from: every exposure of every record is a route, and routes
// are gathered into the folders that hold them. Plain code over the records, apart from the map
// widget, so the grouping, the copy test and the paging are tested alone.
namespace SkillLocationMap {

// One exposure of one record, by position in the records the map was built from.
struct Route {
    std::size_t record = 0;
    std::size_t exposure = 0;
    friend bool operator==(const Route&, const Route&) = default;
};

// One folder and its routes, sorted by the skill's name (code-point order, stable).
struct Location {
    std::string id;
    std::vector<Route> routes;
    friend bool operator==(const Location&, const Location&) = default;
};

inline constexpr int locationsPerPage = 5;
inline constexpr int routeStep = 8;

// The folder a route belongs to: the path up to its first "/skills/" with "/skills" kept, else the
// path two components up.
std::string locationID(std::string_view logicalPath);

// What the map shows of a list of records, made in one pass: the locations of every route sorted
// by id (code-point order), and the ids of the records with a copy (see duplicateIDs).
struct Map {
    std::vector<Location> locations;
    std::set<std::string> duplicateIDs;
};
Map build(const std::vector<ContextCore::SkillRecord>& records);

// The locations of every route of `records`, sorted by id (code-point order).
std::vector<Location> locations(const std::vector<ContextCore::SkillRecord>& records);

// The record's id followed by the exposure's logical path, with no separator.
std::string routeID(const Route& route, const std::vector<ContextCore::SkillRecord>& records);
const ContextCore::SkillRecord& skill(const Route& route, const std::vector<ContextCore::SkillRecord>& records);
const ContextCore::SkillExposure& exposure(const Route& route, const std::vector<ContextCore::SkillRecord>& records);

// The distinct record ids of a location's routes: its physical sources.
std::set<std::string> sourceIDs(const Location& location, const std::vector<ContextCore::SkillRecord>& records);
// Routes that pass through a link (logical path differs from resolved path).
int redirected(const Location& location, const std::vector<ContextCore::SkillRecord>& records);

// Ids of the records whose content fingerprint another record with a different id shares. Records
// without a fingerprint never count.
std::set<std::string> duplicateIDs(const std::vector<ContextCore::SkillRecord>& records);

// "N routes → S physical sources · R redirected paths".
std::string locationCounts(const Location& location, const std::vector<ContextCore::SkillRecord>& records);

// Pages of five locations: at least one page; the first and the past-the-end index shown on `page`.
int pageCount(std::size_t locationCount);
std::size_t pageStart(int page, std::size_t locationCount);
std::size_t pageEnd(int page, std::size_t locationCount);
bool hasPreviousPage(int page);
bool hasNextPage(int page, std::size_t locationCount);

// The map's own state: the page of locations shown and how many routes each location shows. Both
// return to their start whenever the records change.
class Paging {
public:
    int page() const { return page_; }
    void previous();
    void next(std::size_t locationCount);
    // Routes shown for a location: 8 until more are asked for.
    int routeLimit(const std::string& locationID) const;
    // Eight more routes for one location.
    void showMore(const std::string& locationID);
    void reset();

    friend bool operator==(const Paging&, const Paging&) = default;

private:
    int page_ = 0;
    std::map<std::string, int> routeLimits_;
};

} // namespace SkillLocationMap

} // namespace Ferrowind
