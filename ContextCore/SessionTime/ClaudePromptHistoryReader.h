#pragma once

#include "ContextCore/SessionTime/SessionTimeLines.h"

#include <expected>
#include <filesystem>
#include <vector>

namespace ContextCore {

// Reads Claude Code's prompt history (~/.claude/history.jsonl): when, in which project and in which
// session each prompt was typed, never the prompt's text. Oversized lines are dropped silently.
namespace ClaudePromptHistoryReader {

// The prompts sorted by ascending time, equal times in file order. Fails with the line reader's
// errors; a deadline or stop discards what was read.
std::expected<std::vector<SessionTimeHistoryPrompt>, SessionTimeReadError> read(
    const std::filesystem::path& url, const SessionTimeReadLimits& limits);

} // namespace ClaudePromptHistoryReader

} // namespace ContextCore
