// discovery-dump [--raised] [--sources] [--coverage-only] [--folder FOLDER] HOME: the full discovery report for HOME as
// JSON lines on standard output, for checking that a change keeps every result byte for byte: the
// coverage, then every item in report order, then every folder ranking, its sources as a digest
// unless --sources asks for them all. The elapsed time is left out. Without --raised the scan has the
// default bounds, as the application and the discovery benchmark run it; with it, the bounds raised
// to cover the whole home, as the benchmark's raised-limits run has them. With --folder the report is
// that of the scan of FOLDER alone (its own bounds; --raised does not apply). With --coverage-only
// only the coverage line is printed: the scan timed as a whole process, without the writing.
#include "bench/RaisedDiscoveryLimits.h"

#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Support/Sha256.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace ContextCore;
using Json = nlohmann::ordered_json;

namespace {

std::string text(const Json& value)
{
    // Names that are not UTF-8 still print, the same way on every run.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One line: an object whose one member is `key`; `rest`, text already, ends the value's members.
void printLine(std::string_view key, Json value, std::string_view rest = {})
{
    Json line = Json::object();
    line[std::string(key)] = std::move(value);
    std::string written = text(line);
    if (!rest.empty()) {
        written.resize(written.size() - 2);
        written.append(",").append(rest).append("}}");
    }
    std::fputs(written.c_str(), stdout);
    std::fputc('\n', stdout);
}

Json coverageJSON(const AIContextCoverage& coverage)
{
    return {{"roots", coverage.roots}, {"visitedEntries", coverage.visitedEntries},
        {"itemLimitReached", coverage.itemLimitReached}, {"entryLimitReached", coverage.entryLimitReached},
        {"unreadableCount", coverage.unreadableCount}, {"skippedLinks", coverage.skippedLinks},
        {"notes", coverage.notes}, {"projectDepthReached", coverage.projectDepthReached},
        {"skillDepthReached", coverage.skillDepthReached},
        {"pluginEntryLimitReached", coverage.pluginEntryLimitReached},
        {"pluginItemLimitReached", coverage.pluginItemLimitReached}, {"brokenSkillLinks", coverage.brokenSkillLinks}};
}

// Folder rankings' sources as text. A contribution names its item by id; the item itself is written
// out only where it is not the report's item of that id. Every ranking lists the home-level files
// again, sharing their items, so each shared item's text is made once.
class SourcesText {
public:
    explicit SourcesText(const std::vector<AIContextItem>& items)
    {
        for (const AIContextItem& item : items)
            items_.emplace(item.id, &item);
    }

    std::string of(const AIContextContributionList& sources)
    {
        std::string list = "[";
        for (const AIContextContribution& contribution : sources) {
            if (list.size() > 1)
                list += ',';
            list += source(contribution);
        }
        return list + "]";
    }

private:
    const std::string& source(const AIContextContribution& contribution)
    {
        const auto key = std::pair(contribution.sharedItem().get(), contribution.origin);
        if (const auto found = sources_.find(key); found != sources_.end())
            return found->second;
        const AIContextItem& item = contribution.item();
        Json json {{"id", item.id}, {"origin", toString(contribution.origin)}};
        const auto reported = items_.find(item.id);
        if (reported == items_.end() || *reported->second != item)
            json["item"] = toJSON(item);
        return sources_.emplace(key, text(json)).first->second;
    }

    std::unordered_map<std::string, const AIContextItem*> items_;
    std::map<std::pair<const AIContextItem*, AIContextOrigin>, std::string> sources_;
};

// A large home's rankings hold millions of sources: unless they are asked for, a ranking gives their
// count and the SHA-256 of the list as it would be printed.
void printRanking(const AIContextFolderRanking& ranking, SourcesText& sources, bool allSources)
{
    Json json {{"id", ranking.id}, {"path", ranking.path}, {"provider", toString(ranking.provider)},
        {"instructionBytes", ranking.instructionBytes}, {"globalBytes", ranking.globalBytes},
        {"inheritedBytes", ranking.inheritedBytes}, {"localBytes", ranking.localBytes},
        {"skillCount", ranking.skillCount}, {"skillBytes", ranking.skillBytes},
        {"conditionalCount", ranking.conditionalCount}, {"installedOnlyCount", ranking.installedOnlyCount},
        {"notes", ranking.notes}};
    const std::string list = sources.of(ranking.sources);
    if (allSources) {
        printLine("ranking", std::move(json), "\"sources\":" + list);
        return;
    }
    json["sourceCount"] = ranking.sources.size();
    json["sourcesSHA256"] = sha256Hex(list);
    printLine("ranking", std::move(json));
}

} // namespace

int main(int argc, char** argv)
{
    bool raised = false;
    bool allSources = false;
    bool coverageOnly = false;
    bool understood = true;
    std::optional<std::filesystem::path> home;
    std::optional<std::filesystem::path> folder;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--raised")
            raised = true;
        else if (argument == "--folder" && index + 1 < argc && !folder)
            folder = std::filesystem::absolute(argv[++index]);
        else if (argument == "--sources")
            allSources = true;
        else if (argument == "--coverage-only")
            coverageOnly = true;
        else if (argument.starts_with('-') || home)
            understood = false;
        else
            home = std::filesystem::absolute(argument);
    }
    if (!understood || !home) {
        fmt::print(stderr, "usage: discovery-dump [--raised] [--sources] [--coverage-only] [--folder FOLDER] HOME\n");
        return 2;
    }
    std::optional<AIContextDiscoveryReport> report;
    if (folder) {
        auto scanned = AIContextDiscovery::discoverFolder(*folder, *home);
        if (!scanned) {
            fmt::print(stderr, "{}\n", AIContextDiscovery::errorDescription(scanned.error()));
            return 1;
        }
        report = std::move(*scanned);
    } else {
        AIContextDiscovery::Configuration configuration(*home);
        if (raised)
            configuration.limits = Ferrowind::Bench::raisedDiscoveryLimits();
        auto scanned = AIContextDiscovery::discover(configuration);
        if (!scanned) {
            fmt::print(stderr, "{}\n", errorDescription(scanned.error()));
            return 1;
        }
        report = std::move(*scanned);
    }
    printLine("coverage", coverageJSON(report->coverage));
    if (coverageOnly)
        return std::fflush(stdout) == 0 ? 0 : 1;
    for (const AIContextItem& item : report->items)
        printLine("item", toJSON(item));
    SourcesText sources(report->items);
    for (const AIContextFolderRanking& ranking : report->folderRankings)
        printRanking(ranking, sources, allSources);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
