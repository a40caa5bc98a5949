#pragma once

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/StrictJson.h"
#include "ContextCore/Support/UUID.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// The record of one applied skill change, stored as <history folder>/<UPPER-CASE UUID>.json: first
// as a journal (completed false), then completed, then possibly restored.
struct SkillChangeReceipt {
    UUID id;
    std::string title;
    std::string destination;
    Instant date;
    std::optional<std::string> backupPath;
    std::optional<std::string> resultingFingerprint;
    std::string kind;
    bool restored = false;
    bool completed = false;
    std::optional<std::string> sourcePath;
    std::optional<std::string> sourceFingerprint;
    std::optional<std::string> resultingFolderFingerprint;

    // The receipt file's name: the canonical id text and ".json".
    std::string fileName() const;

    // One compact JSON object, keys in the stored order, absent optionals left out, the date as
    // seconds since 2001-01-01 with fraction. Text that is not UTF-8 fails rather than being changed.
    std::expected<std::string, JsonEncodingError> encoded() const;

    // Reads one receipt: unknown keys are ignored, a missing optional is none, and a missing or
    // mistyped required key (an id that is not UUID text, a date that is not a number) fails.
    static std::expected<SkillChangeReceipt, JsonDecodingError> decode(std::string_view text);

    friend bool operator==(const SkillChangeReceipt&, const SkillChangeReceipt&) = default;
};

} // namespace ContextCore
