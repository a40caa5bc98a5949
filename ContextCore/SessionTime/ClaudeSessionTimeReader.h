#pragma once

#include "ContextCore/SessionTime/ClaudeSessionAttribution.h"
#include "ContextCore/SessionTime/SessionTimeLines.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// Reads one Claude Code transcript (a main session or a subagent's) into a timeline. Only sessions
// started from the command line count, and those of versions that named no entry point at all; for
// any other (scripted) main session it yields no timeline and reports the session's id in
// `scriptedSession`, so its prompt history can be dropped. It keeps no message text beyond the last
// 300 characters of a reply and the first 3000 of a CI tool's output, and neither outlives the read.
// One reader per file, used once.
struct ClaudeSessionTimeReader {
    std::filesystem::path url;
    bool isSubagent = false;
    SessionTimeReadLimits limits;
    // Set by a successful read: the id of a main session judged scripted (absent without an id).
    std::optional<std::string> scriptedSession;

    std::expected<SessionTimeReadResult, SessionTimeReadError> read();

    // What a tool call was for, by the tool's name, its "command" input and its "run_in_background".
    static ClaudeSessionTool tool(std::string_view name, std::string_view command, bool runInBackground);
};

} // namespace ContextCore
