#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "ContextCore/Support/RawValue.h"

namespace ContextCore {

// The skill table's sort columns, in the order of the sort menu; raw values are the column titles.
enum class SkillSortField {
    name,
    location,
    agents,
    invocation,
    copies,
};

template <> struct RawValueTable<SkillSortField> {
    static constexpr std::array entries {
        std::pair {SkillSortField::name, std::string_view("Skill")},
        std::pair {SkillSortField::location, std::string_view("Location")},
        std::pair {SkillSortField::agents, std::string_view("Agent access")},
        std::pair {SkillSortField::invocation, std::string_view("Invocation")},
        std::pair {SkillSortField::copies, std::string_view("Copies")},
    };
};

inline constexpr auto allSkillSortFields = allCases<SkillSortField>();

} // namespace ContextCore
