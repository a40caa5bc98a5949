/*
 * Turns a skill's front matter, the providers that expose it and the outcome of reading its
 * SKILL.md into one runtime's invocation policy. The checks run in a fixed order: exposure first,
 * then readability, then the runtime's own rule, and a failure at an earlier step ends the
 * decision. The rules work on parsed data and return a small decision that is copied into the
 * result at the end. The Codex policy lookup is called only for Codex and only when the skill is
 * exposed and readable, so the other paths cost no lookup.
 */
#include "ContextCore/Skills/SkillInvocationPolicy.h"

#include "ContextCore/Support/UnicodeText.h"

#include <string>

namespace ContextCore::SkillInvocationPolicy {

namespace {

constexpr std::string_view installedOnlyReason
    = "An installed cache copy was found, but no active skill exposure for this runtime was discovered.";
constexpr std::string_view notExposedReason = "No skill exposure for this runtime was discovered.";
constexpr std::string_view unreadableReason
    = "SKILL.md could not be read within the 64 KiB safety bound; invocation controls are unavailable.";

// The sentence for a failed read names what failed; only a file over the bound hears of the bound.
std::string_view unreadableReasonFor(std::optional<SkillDocumentReadError> error)
{
    // Without a recorded error the size-bound sentence is the fallback.
    if (!error)
        return unreadableReason;
    switch (*error) {
    case SkillDocumentReadError::tooLarge:
        return unreadableReason;
    case SkillDocumentReadError::binary:
        return "SKILL.md contains NUL bytes; invocation controls are unavailable.";
    case SkillDocumentReadError::invalidUTF8:
        return "SKILL.md is not valid UTF-8 text; invocation controls are unavailable.";
    case SkillDocumentReadError::permissionDenied:
        return "SKILL.md could not be read: permission denied; invocation controls are unavailable.";
    case SkillDocumentReadError::symlink:
    case SkillDocumentReadError::notRegularFile:
        return "SKILL.md is not a regular file; invocation controls are unavailable.";
    case SkillDocumentReadError::changedDuringRead:
        return "SKILL.md changed while it was read; invocation controls are unavailable.";
    // These two have no sentence of their own and take the general one below the switch.
    case SkillDocumentReadError::unsupportedFile:
    case SkillDocumentReadError::unreadable:
        break;
    }
    return "SKILL.md could not be read; invocation controls are unavailable.";
}

// What a rule concludes. desiredMode is the mode that the portable SKILL.md flags ask for, where a
// rule records it, and it may differ from the mode in force. reason views a string literal, so it
// stays valid after the rule returns.
struct Decision {
    InvocationMode mode;
    bool isExplicit;
    std::optional<InvocationMode> desiredMode;
    std::string_view reason;
};

// The model flag is tested first and wins: with both restrictions set the result is manualOnly,
// not disabled. A runtime that treats the pair as disabled must test for it before calling this.
Decision portableRule(const Frontmatter& metadata)
{
    if (metadata.disableModelInvocation == true)
        return {InvocationMode::manualOnly, true, InvocationMode::manualOnly, "SKILL.md disables model invocation."};
    if (metadata.userInvocable == false)
        return {
            InvocationMode::modelOnly, true, InvocationMode::modelOnly, "SKILL.md disables direct user invocation."};
    return {InvocationMode::automatic, false, std::nullopt,
        "No portable restriction was found; runtime default is assumed."};
}

Decision codexRule(const Frontmatter& metadata, const CodexPolicy& policy)
{
    switch (policy.kind) {
    // With no Codex policy found, the mode stays automatic even if SKILL.md disables model
    // invocation. The wish is kept as desiredMode manualOnly, and that mismatch is what the
    // unverified filter of SkillOrganizationIndex picks up.
    case CodexPolicy::Kind::missing:
        return {InvocationMode::automatic, false,
            metadata.disableModelInvocation == true ? std::optional(InvocationMode::manualOnly) : std::nullopt,
            "Codex defaults to implicit invocation. SKILL.md invocation flags for other agents do not disable it; "
            "use agents/openai.yaml."};
    case CodexPolicy::Kind::unresolved:
        return {InvocationMode::unverified, false, std::nullopt,
            "The Codex policy file could not be safely resolved. Review agents/openai.yaml."};
    case CodexPolicy::Kind::declared:
        break;
    }
    if (policy.allowsImplicitInvocation)
        return {InvocationMode::automatic, true, std::nullopt, "agents/openai.yaml allows implicit invocation."};
    return {InvocationMode::manualOnly, true, std::nullopt, "agents/openai.yaml disables implicit invocation."};
}

// Reduces the triggers to three flags, so order, letter case and repeats do not matter: {"User"}
// gives manualOnly and {"model", "user"} gives automatic. A word other than these two, as in
// {"user", "cron"}, makes the mode unverified, and so does a list that is present but empty; both
// still count as explicit.
Decision devinRule(const Frontmatter& metadata)
{
    static const std::vector<std::string> defaultTriggers = {"user", "model"};
    const std::vector<std::string>& triggers = metadata.triggers ? *metadata.triggers : defaultTriggers;
    bool user = false;
    bool model = false;
    bool other = false;
    for (const std::string& trigger : triggers) {
        const std::string word = UnicodeText::lowercased(trigger);
        if (word == "user")
            user = true;
        else if (word == "model")
            model = true;
        else
            other = true;
    }
    InvocationMode mode = InvocationMode::unverified;
    if (!other && user && model)
        mode = InvocationMode::automatic;
    else if (!other && user)
        mode = InvocationMode::manualOnly;
    else if (!other && model)
        mode = InvocationMode::modelOnly;
    if (metadata.triggers)
        return {mode, true, std::nullopt,
            "Devin invocation follows its triggers list; other agents\u2019 frontmatter controls are separate."};
    return {mode, false, std::nullopt, "Devin defaults to user and model triggers."};
}

} // namespace

bool runtimeHasProvider(AgentRuntime runtime, const ProviderSet& providers)
{
    switch (runtime) {
    case AgentRuntime::codex:
        return providers.contains(AIContextProvider::codex) || providers.contains(AIContextProvider::agents);
    case AgentRuntime::claude:
        return providers.contains(AIContextProvider::claude);
    case AgentRuntime::cursor:
        return providers.contains(AIContextProvider::cursor);
    case AgentRuntime::devin:
        return providers.contains(AIContextProvider::devin);
    case AgentRuntime::grok:
        return providers.contains(AIContextProvider::grok);
    }
    // The switch has no default case, which lets compilers warn when a new runtime is left out; a
    // value outside the listed ones has no provider.
    return false;
}

SkillRuntimePolicy policy(AgentRuntime runtime, const Input& input, const CodexPolicyLookup& codexPolicy)
{
    SkillRuntimePolicy result;
    result.runtime = runtime;
    // Set before the early returns, so unexposed and unreadable skills carry it too: a skill named
    // review is "$review" for Codex and "/review" for the others.
    result.invocation = std::string(runtime == AgentRuntime::codex ? "$" : "/") + std::string(input.name);

    if (!runtimeHasProvider(runtime, input.activeProviders)) {
        result.isExposed = false;
        result.mode = InvocationMode::unsupported;
        result.isExplicit = true;
        // The installed set affects only the wording; an installed copy alone does not expose the
        // skill.
        result.reason = runtimeHasProvider(runtime, input.installedProviders) ? installedOnlyReason : notExposedReason;
        return result;
    }

    result.isExposed = true;
    // Exposure does not depend on the read: the runtime still counts as seeing the skill, and only
    // its mode is unknown. The front matter is not consulted.
    if (!input.documentReadable) {
        result.mode = InvocationMode::unverified;
        result.isExplicit = false;
        result.reason = unreadableReasonFor(input.readError);
        return result;
    }

    const Frontmatter& metadata = input.metadata;
    Decision decision {};
    switch (runtime) {
    case AgentRuntime::codex:
        decision = codexRule(metadata, codexPolicy(input.physicalPath));
        break;
    case AgentRuntime::claude:
        // Tested ahead of portableRule, which would answer manualOnly for the same pair; Cursor
        // below takes that answer.
        if (metadata.disableModelInvocation == true && metadata.userInvocable == false)
            decision = {InvocationMode::disabled, true, InvocationMode::disabled,
                "SKILL.md disables both model invocation and direct user invocation."};
        else
            decision = portableRule(metadata);
        break;
    case AgentRuntime::cursor:
        decision = portableRule(metadata);
        break;
    case AgentRuntime::devin:
        decision = devinRule(metadata);
        break;
    case AgentRuntime::grok:
        // The raw text is compared, letter case included: "True" or "yes" hides the skill, while a
        // key that is absent or exactly "true" goes on to the portable rule.
        if (metadata.rawUserInvocable && *metadata.rawUserInvocable != "true")
            decision = {InvocationMode::disabled, true, std::nullopt,
                "Grok hides this skill from both user and model because user-invocable is not literal true."};
        else
            decision = portableRule(metadata);
        break;
    }
    result.mode = decision.mode;
    result.isExplicit = decision.isExplicit;
    result.desiredMode = decision.desiredMode;
    result.reason = std::string(decision.reason);
    return result;
}

} // namespace ContextCore::SkillInvocationPolicy
