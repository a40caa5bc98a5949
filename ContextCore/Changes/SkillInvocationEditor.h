#pragma once

#include "ContextCore/Changes/SkillChangePlan.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/SkillManagementError.h"

#include <expected>
#include <string>

namespace ContextCore {

// Sets one agent's switch for invoking a skill on its own: a front-matter line of SKILL.md for
// Claude, Cursor, Grok and Devin, the policy block of agents/openai.yaml for Codex. Only the simple
// layouts are edited; anything else is refused with a sentence that sends people to the content
// editor. Touches nothing on disk.
namespace SkillInvocationEditor {

struct Result {
    SkillFileTree files; // the given tree with the edited file set (added when it was missing)
    std::string before; // the edited file's text before the edit; empty for a missing Codex file
    std::string after;
    std::string explanation; // what the edit affects, one sentence per agent

    friend bool operator==(const Result&, const Result&) = default;
};

std::expected<Result, SkillManagementError> edit(const SkillFileTree& files, AgentRuntime runtime, bool automatic);

} // namespace SkillInvocationEditor

} // namespace ContextCore
