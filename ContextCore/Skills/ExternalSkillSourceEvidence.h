#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ContextCore/Support/RawValue.h"

namespace ContextCore {

// Where one installed skill came from, and what that does and does not prove.
struct ExternalSkillSourceEvidence {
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

// The labels the screens show, and the only accepted text forms (letter case included).
template <> struct RawValueTable<ExternalSkillSourceEvidence::Kind> {
    using Kind = ExternalSkillSourceEvidence::Kind;
    static constexpr std::array entries {
        std::pair {Kind::managed, std::string_view("Managed by agent-config")},
        std::pair {Kind::github, std::string_view("GitHub source recorded")},
        std::pair {Kind::verified, std::string_view("GitHub source verified")},
        std::pair {Kind::tool, std::string_view("Installed tool source")},
        std::pair {Kind::repository, std::string_view("Tracked in local repository")},
        std::pair {Kind::plugin, std::string_view("Plugin owned")},
        std::pair {Kind::unresolved, std::string_view("Source unresolved")},
    };
};

// One audit's evidence per skill path, and the inventories that failed to answer.
struct ExternalSkillSourceAudit {
    // Keyed by the path text exactly as the caller gave it.
    std::map<std::string, ExternalSkillSourceEvidence> byPath;
    // "ASM", then "Vercel skills", for the inventories whose runs failed.
    std::vector<std::string> unavailableTools;

    friend bool operator==(const ExternalSkillSourceAudit&, const ExternalSkillSourceAudit&) = default;
};

} // namespace ContextCore
