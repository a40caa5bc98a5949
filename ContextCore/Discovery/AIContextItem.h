#pragma once

#include "ContextCore/Discovery/AIContextVocabulary.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace ContextCore {

// One discovered context file: metadata only, never its contents. Every creator sets `id` to
// `path`, so one file has one item per scan.
struct AIContextItem {
    std::string id;
    std::string path; // absolute, standardised, links not resolved
    std::optional<std::string> resolvedPath; // links resolved; only the skill walk records it
    std::string name; // file name; for a skill, the folder holding SKILL.md
    AIContextScope scope = AIContextScope::global;
    AIContextKind kind = AIContextKind::instruction;
    AIContextProvider provider = AIContextProvider::codex;
    std::string source; // "Codex · Global instructions"
    std::int64_t logicalBytes = 0; // st_size
    std::int64_t allocatedBytes = 0; // st_blocks * 512
    AIContextDate modified {};
    AIContextOrigin applicability = AIContextOrigin::global;
    // An import that is no regular file (a device, a FIFO, a file of /proc or /sys): listed so it
    // is seen, never read, and counted as no bytes.
    bool unreadable = false;

    friend bool operator==(const AIContextItem&, const AIContextItem&) = default;
};

// The one failure of reading an item back from JSON.
struct AIContextItemDecodingError {
    std::string message;

    friend bool operator==(const AIContextItemDecodingError&, const AIContextItemDecodingError&) = default;
};

// The sentence shown for it.
inline const std::string& errorDescription(const AIContextItemDecodingError& error)
{
    return error.message;
}

// JSON: the twelve keys in field order, enumerations as raw values, byte counts as integers and
// "modified" as seconds since 2001-01-01T00:00:00Z (a floating-point number, so the fraction of a
// second survives). "resolvedPath" is left out when absent, "unreadable" unless true.
nlohmann::ordered_json toJSON(const AIContextItem& item);

// Every key but "resolvedPath" and "unreadable" is required; an unknown raw value fails; other keys are ignored.
std::expected<AIContextItem, AIContextItemDecodingError> itemFromJSON(const nlohmann::ordered_json& json);

// For nlohmann's own conversions (lists of items); from_json throws nlohmann::json exceptions.
void to_json(nlohmann::ordered_json& json, const AIContextItem& item);
void from_json(const nlohmann::ordered_json& json, AIContextItem& item);

} // namespace ContextCore
