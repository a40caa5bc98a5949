#pragma once

#include "ContextCore/SessionTime/SessionTimeVocabulary.h"
#include "ContextCore/Support/ISO8601.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace ContextCore {

// How much of one agent's session files one scan covered, and why it fell short.
struct SessionTimeCoverage {
    SessionTimeAgent agent = SessionTimeAgent::claude;
    std::int64_t files = 0; // found, including files beyond the file limit
    std::int64_t cachedFiles = 0;
    std::int64_t skippedFiles = 0;
    std::int64_t skippedRecords = 0; // oversized lines, over fresh reads and cached entries alike
    // Read (or cached) but giving no timeline: scripted sessions and those of other clients.
    std::int64_t leftOutFiles = 0;
    bool partial = false;
    std::string note;

    // The row for one agent's scan counters: the note names what was not read, else what was, and
    // then how many files were left out.
    static SessionTimeCoverage make(SessionTimeAgent agent, std::int64_t files, std::int64_t cached,
        std::int64_t skippedFiles, std::int64_t skippedRecords, std::int64_t leftOutFiles, bool overLimit);

    friend bool operator==(const SessionTimeCoverage&, const SessionTimeCoverage&) = default;
};

// One scan's result: timelines in the order their files were met (Claude, then Codex), the
// interactive prompt history in ascending time, and one coverage row per agent (Claude, Codex).
struct SessionTimeSnapshot {
    Instant generatedAt {};
    std::vector<SessionTimeline> timelines;
    std::vector<SessionTimeHistoryPrompt> history;
    std::vector<SessionTimeCoverage> coverage;

    // Generated in the most distant past (0001-01-01), holding nothing.
    static SessionTimeSnapshot empty();

    friend bool operator==(const SessionTimeSnapshot&, const SessionTimeSnapshot&) = default;
};

StrictJson::Json toJson(const SessionTimeCoverage& coverage);
// The generation time is ISO 8601 text to the microsecond, which reads back equal.
StrictJson::Json toJson(const SessionTimeSnapshot& snapshot);

std::expected<SessionTimeCoverage, JsonDecodingError> decodeSessionTimeCoverage(const StrictJson& json);
std::expected<SessionTimeSnapshot, JsonDecodingError> decodeSessionTimeSnapshot(const StrictJson& json);

} // namespace ContextCore
