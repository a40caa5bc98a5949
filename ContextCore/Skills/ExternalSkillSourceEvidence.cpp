/*
 * Turns source kinds into labels and labels back into kinds by scanning one table in either
 * direction.
 */
#include "ContextCore/Skills/ExternalSkillSourceEvidence.h"

#include <array>
#include <utility>

namespace ContextCore {

namespace {

using Kind = ExternalSkillSourceEvidence::Kind;

// These labels repeat the RawValueTable entries in the header, so a change to one table must be
// made in both.
constexpr std::array<std::pair<Kind, std::string_view>, 7> kindLabels{{
    {Kind::managed, "Managed by agent-config"},
    {Kind::github, "GitHub source recorded"},
    {Kind::verified, "GitHub source verified"},
    {Kind::tool, "Installed tool source"},
    {Kind::repository, "Tracked in local repository"},
    {Kind::plugin, "Plugin owned"},
    {Kind::unresolved, "Source unresolved"},
}};

} // namespace

std::string_view toString(ExternalSkillSourceEvidence::Kind kind)
{
    for (const auto& [candidate, label] : kindLabels)
        if (candidate == kind)
            return label;
    // Reached only by a value outside the enumerators, as the table covers each of them.
    return "Source unresolved";
}

std::optional<ExternalSkillSourceEvidence::Kind> externalSkillSourceKindFromString(std::string_view label)
{
    for (const auto& [kind, candidate] : kindLabels)
        if (candidate == label)
            return kind;
    return std::nullopt;
}

} // namespace ContextCore
