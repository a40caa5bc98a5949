#pragma once

// The session-time types have fields named `signals`, which Qt's keyword macro would rewrite.
#pragma push_macro("signals")
#undef signals
#include "ContextCore/SessionTime/SessionTimeVocabulary.h"
#pragma pop_macro("signals")
#include "ContextCore/Support/RawValue.h"

#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

// The range and agent choices of the session-time screen. They live beside the model, which
// builds the report filter from them; the screens only offer them.
namespace Ferrowind {
enum class SessionTimeRange { week, month, quarter, all };
enum class SessionTimeAgentChoice { all, claude, codex };
} // namespace Ferrowind

namespace ContextCore {

template <> struct RawValueTable<Ferrowind::SessionTimeRange> {
    using SessionTimeRange = Ferrowind::SessionTimeRange;
    static constexpr std::array entries {
        std::pair {SessionTimeRange::week, std::string_view("week")},
        std::pair {SessionTimeRange::month, std::string_view("month")},
        std::pair {SessionTimeRange::quarter, std::string_view("quarter")},
        std::pair {SessionTimeRange::all, std::string_view("all")},
    };
};

// The raw value is also the menu title.
template <> struct RawValueTable<Ferrowind::SessionTimeAgentChoice> {
    using SessionTimeAgentChoice = Ferrowind::SessionTimeAgentChoice;
    static constexpr std::array entries {
        std::pair {SessionTimeAgentChoice::all, std::string_view("All agents")},
        std::pair {SessionTimeAgentChoice::claude, std::string_view("Claude")},
        std::pair {SessionTimeAgentChoice::codex, std::string_view("Codex")},
    };
};

} // namespace ContextCore

namespace Ferrowind::SessionTimeChoices {

// Today and the days before it that the range covers; none for `all`.
inline std::optional<int> days(SessionTimeRange range)
{
    switch (range) {
    case SessionTimeRange::week:
        return 7;
    case SessionTimeRange::month:
        return 30;
    case SessionTimeRange::quarter:
        return 90;
    case SessionTimeRange::all:
        return std::nullopt;
    }
    return std::nullopt;
}

inline std::string_view menuTitle(SessionTimeRange range)
{
    switch (range) {
    case SessionTimeRange::week:
        return "Last 7 days";
    case SessionTimeRange::month:
        return "Last 30 days";
    case SessionTimeRange::quarter:
        return "Last 90 days";
    case SessionTimeRange::all:
        return "All available";
    }
    return {};
}

inline std::set<ContextCore::SessionTimeAgent> agents(SessionTimeAgentChoice choice)
{
    switch (choice) {
    case SessionTimeAgentChoice::claude:
        return {ContextCore::SessionTimeAgent::claude};
    case SessionTimeAgentChoice::codex:
        return {ContextCore::SessionTimeAgent::codex};
    case SessionTimeAgentChoice::all:
        break;
    }
    return {ContextCore::SessionTimeAgent::claude, ContextCore::SessionTimeAgent::codex};
}

} // namespace Ferrowind::SessionTimeChoices
