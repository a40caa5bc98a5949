#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ContextCore {

// What one scan covered and which bounds cut it short.
struct AIContextCoverage {
    std::vector<std::string> roots; // every root looked at, in order, existing or not
    std::int64_t visitedEntries = 0; // plugin-cache visits included
    bool itemLimitReached = false;
    bool entryLimitReached = false;
    std::int64_t unreadableCount = 0; // listings that failed or timed out
    std::int64_t skippedLinks = 0; // links not followed, plugin caches refused as unsafe
    std::vector<std::string> notes;
    bool projectDepthReached = false;
    bool skillDepthReached = false;
    bool pluginEntryLimitReached = false;
    bool pluginItemLimitReached = false;
    std::int64_t brokenSkillLinks = 0; // reported, but does not make the coverage partial

    // True when a limit flag is set or anything was unreadable or skipped.
    bool isPartial() const;
    // One sentence per limit flag that is set, in a fixed order. Unreadable folders and skipped
    // links make a coverage partial without a reason here: the counters and notes say those.
    std::vector<std::string> limitReasons() const;

    friend bool operator==(const AIContextCoverage&, const AIContextCoverage&) = default;
};

} // namespace ContextCore
