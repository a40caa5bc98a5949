/*
 * Defines the window's navigation and filter enums and ties each case to one English text. A
 * specialised RawValueTable per enum holds the pairs; the ContextCore conversions work from it,
 * and displayText and fromDisplayText wrap them for QString. The text is therefore both label and
 * lookup key, so rewording an entry also changes which text fromDisplayText accepts. The tables
 * may stand below the templates, since those look them up only when instantiated, but they must
 * precede the first use with their enum.
 */
#pragma once

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/RawValue.h"

#include <QString>

#include <optional>

namespace Ferrowind {

// The model's navigation and filter choices. Each case's raw value is also what the screens
// show; allCases lists them in display order, and a text that names no case gives no value.
enum class AppSection { overview, skills, memory, projects, telemetry };
enum class SourcesMode { inventory, diagnostics };
// A new case here also needs a pair in the enum's table below, or it has no text and is absent
// from the displayed list.
enum class SkillFilter { all, automatic, manual, model, disabled, notExposed, review };
enum class SkillsMode { plugins, cleanup, library, ledger, redundancy };
enum class RedundancyKindFilter { review, exact, drift, overlap, managed, all };
enum class RedundancyAgentFilter { all, codex, claude, cursor, devin, grok };

// The agent of a redundancy agent filter: none for "All agents", else the runtime of the same name.
std::optional<ContextCore::AgentRuntime> runtime(RedundancyAgentFilter filter);

// The raw value as a QString (the core's toString gives the same text as UTF-8).
template <ContextCore::RawValueEnum E> QString displayText(E value)
{
    // A string_view need not end in a null character, so the length is passed along with the
    // pointer.
    const std::string_view raw = ContextCore::toString(value);
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

// Reverses displayText by way of UTF-8: "Manual only" read as a SkillFilter gives manual, while
// the identifier "notExposed" gives no value because its entry reads "Cannot discover".
template <ContextCore::RawValueEnum E> std::optional<E> fromDisplayText(const QString& text)
{
    return ContextCore::fromString<E>(text.toStdString());
}

} // namespace Ferrowind

namespace ContextCore {

template <> struct RawValueTable<Ferrowind::AppSection> {
    using E = Ferrowind::AppSection;
    static constexpr std::array entries {
        std::pair {E::overview, std::string_view("Overview")},
        std::pair {E::skills, std::string_view("Skills")},
        std::pair {E::memory, std::string_view("Memory")},
        std::pair {E::projects, std::string_view("Projects")},
        std::pair {E::telemetry, std::string_view("Telemetry")},
    };
};

template <> struct RawValueTable<Ferrowind::SourcesMode> {
    using E = Ferrowind::SourcesMode;
    static constexpr std::array entries {
        std::pair {E::inventory, std::string_view("Inventory")},
        std::pair {E::diagnostics, std::string_view("Diagnostics")},
    };
};

template <> struct RawValueTable<Ferrowind::SkillFilter> {
    using E = Ferrowind::SkillFilter;
    static constexpr std::array entries {
        std::pair {E::all, std::string_view("All")},
        std::pair {E::automatic, std::string_view("Automatic")},
        std::pair {E::manual, std::string_view("Manual only")},
        std::pair {E::model, std::string_view("Model only")},
        std::pair {E::disabled, std::string_view("Disabled")},
        std::pair {E::notExposed, std::string_view("Cannot discover")},
        std::pair {E::review, std::string_view("Needs review")},
    };
};

// The order here is that of the display, not of importance: plugins comes first, though
// NavigationModel starts on library.
template <> struct RawValueTable<Ferrowind::SkillsMode> {
    using E = Ferrowind::SkillsMode;
    static constexpr std::array entries {
        std::pair {E::plugins, std::string_view("Plugins")},
        std::pair {E::cleanup, std::string_view("Cleanup plan")},
        std::pair {E::library, std::string_view("Library")},
        std::pair {E::ledger, std::string_view("Agent policies")},
        std::pair {E::redundancy, std::string_view("Redundancy review")},
    };
};

// Unlike the other filters, this one puts its narrower default, review, first and all last.
template <> struct RawValueTable<Ferrowind::RedundancyKindFilter> {
    using E = Ferrowind::RedundancyKindFilter;
    static constexpr std::array entries {
        std::pair {E::review, std::string_view("Review candidates")},
        std::pair {E::exact, std::string_view("Exact copies")},
        std::pair {E::drift, std::string_view("Version drift")},
        std::pair {E::overlap, std::string_view("Purpose overlap")},
        std::pair {E::managed, std::string_view("Managed cache")},
        std::pair {E::all, std::string_view("All evidence")},
    };
};

// The agent names are also keys into another enum: runtime() looks them up as AgentRuntime texts.
// If "Codex" were reworded here alone, that lookup would give no value, the same answer as for
// all.
template <> struct RawValueTable<Ferrowind::RedundancyAgentFilter> {
    using E = Ferrowind::RedundancyAgentFilter;
    static constexpr std::array entries {
        std::pair {E::all, std::string_view("All agents")},
        std::pair {E::codex, std::string_view("Codex")},
        std::pair {E::claude, std::string_view("Claude")},
        std::pair {E::cursor, std::string_view("Cursor")},
        std::pair {E::devin, std::string_view("Devin")},
        std::pair {E::grok, std::string_view("Grok")},
    };
};

} // namespace ContextCore
