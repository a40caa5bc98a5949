#pragma once

#include "ContextCore/Discovery/AIContextVocabulary.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/CodexPolicy.h"
#include "ContextCore/Skills/Frontmatter.h"
#include "ContextCore/Skills/SkillRuntimePolicy.h"
#include "ContextCore/Support/SkillDocumentReadError.h"

#include <functional>
#include <set>
#include <string_view>

namespace ContextCore {

// Decides, for one physical skill and one runtime, whether the runtime sees the skill and how it
// may be invoked. Each runtime has its own rule: Codex reads agents/openai.yaml, Devin a triggers
// list, Grok wants user-invocable to be literally true, Claude and Cursor use the portable flags.
namespace SkillInvocationPolicy {

using ProviderSet = std::set<AIContextProvider>;
// Reads the Codex policy file beside a SKILL.md path; replaceable so tests can count the reads.
using CodexPolicyLookup = std::function<CodexPolicy(std::string_view skillPath)>;

struct Input {
    std::string_view name; // front-matter name, else the skill folder's name
    std::string_view physicalPath; // the physical SKILL.md
    const Frontmatter& metadata;
    bool documentReadable = false; // the bounded read of SKILL.md succeeded
    const ProviderSet& activeProviders;
    const ProviderSet& installedProviders;
    // Why the read failed, when it did; the reason names it.
    std::optional<SkillDocumentReadError> readError = std::nullopt;
};

// True when one of the runtime's providers is in the set (Codex also owns the shared .agents folders).
bool runtimeHasProvider(AgentRuntime runtime, const ProviderSet& providers);

SkillRuntimePolicy policy(AgentRuntime runtime, const Input& input,
    const CodexPolicyLookup& codexPolicy = CodexPolicyReader::codexImplicitPolicy);

} // namespace SkillInvocationPolicy

} // namespace ContextCore
