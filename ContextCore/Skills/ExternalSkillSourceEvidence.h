#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Where one installed skill came from, and what that does and does not prove.
struct ExternalSkillSourceEvidence {
    // The labels are what the screens show; they are also the only accepted text forms.
    enum class Kind {
        managed,
        github,
        verified,
        tool,
        repository,
        plugin,
        unresolved,
    };

    Kind kind = Kind::unresolved;
    std::optional<std::string> sourceURL;
    std::optional<std::string> owner;
    std::string note;

    friend bool operator==(const ExternalSkillSourceEvidence&, const ExternalSkillSourceEvidence&) = default;
};

std::string_view toString(ExternalSkillSourceEvidence::Kind kind);
// Exactly one of the seven labels, letter case included; anything else gives no kind.
std::optional<ExternalSkillSourceEvidence::Kind> externalSkillSourceKindFromString(std::string_view label);

// One audit's evidence per skill path, and the inventories that failed to answer.
struct ExternalSkillSourceAudit {
    // Keyed by the path text exactly as the caller gave it.
    std::map<std::string, ExternalSkillSourceEvidence> byPath;
    // "ASM", then "Vercel skills", for the inventories whose runs failed.
    std::vector<std::string> unavailableTools;

    friend bool operator==(const ExternalSkillSourceAudit&, const ExternalSkillSourceAudit&) = default;
};

} // namespace ContextCore
