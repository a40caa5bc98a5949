#pragma once

#include "ContextCore/Discovery/AIContextDiscoveryReport.h"
#include "ContextCore/Skills/Frontmatter.h"
#include "ContextCore/Skills/SkillCatalogSnapshot.h"
#include "ContextCore/Support/Cancellation.h"

#include <expected>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace ContextCore {

// Turns a discovery report into the skill catalog: one record per physical SKILL.md with its
// routes, a policy per runtime, the content fingerprint, same-name precedence and conflict counts.
// It reads each physical SKILL.md once (and at most one agents/openai.yaml per skill), changes
// nothing and never fails.
class SkillPolicyResolver {
public:
    // Where the vendors document the two precedence rules; shown as the precedence source.
    static constexpr std::string_view claudePrecedenceSource = "https://code.claude.com/docs/en/skills";
    static constexpr std::string_view codexPrecedenceSource = "https://developers.openai.com/codex/skills";
    static constexpr std::string_view unqualifiedPrecedenceSource
        = "No qualified winner rule for this runtime or these routes.";

    static SkillCatalogSnapshot resolve(const AIContextDiscoveryReport& report);
    // The same, giving up between records once `stop` is requested.
    static std::expected<SkillCatalogSnapshot, CancellationError> resolve(
        const AIContextDiscoveryReport& report, std::stop_token stop);

    // The front matter of a SKILL.md text (also used by audits on documents they read themselves).
    static Frontmatter readMetadata(std::string_view text) { return FrontmatterGrammar::readMetadata(text); }

private:
    static std::optional<SkillRecord> makeRecord(
        std::string_view physicalPath, std::vector<const AIContextItem*> items);
    static std::vector<SkillRecord> resolvePrecedence(std::vector<SkillRecord> records);
};

} // namespace ContextCore
