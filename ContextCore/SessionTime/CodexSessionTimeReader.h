#pragma once

#include "ContextCore/SessionTime/SessionTimeLines.h"

#include <expected>
#include <filesystem>
#include <string_view>

namespace ContextCore {

// Reads one Codex rollout log into a timeline. Only sessions of Codex's terminal client (and their
// subagents) count; any other stops the read at its first session record. Each turn's time is split
// into tool runs and model work, and the gap before the next turn goes to the person when the person
// started that turn (every turn, in a log whose turn starts never name a trigger), else to agent
// coordination in the background. Of the friction signals only CI fix cycles are detected. One
// reader per file, used once.
struct CodexSessionTimeReader {
    std::filesystem::path url;
    SessionTimeReadLimits limits;

    std::expected<SessionTimeReadResult, SessionTimeReadError> read() const;

    // What a tool call was for, by its name and its command text.
    static SessionTimeActivity activity(std::string_view name, std::string_view command);
};

} // namespace ContextCore
