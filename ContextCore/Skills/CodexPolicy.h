#pragma once

#include <cstdint>
#include <string_view>

namespace ContextCore {

// What a skill's agents/openai.yaml says about Codex's implicit invocation.
struct CodexPolicy {
    enum class Kind {
        declared, // policy.allow_implicit_invocation is the literal true or false
        missing, // no file, or the file never sets the key
        unresolved, // unreadable, or a construct this reader does not interpret
    };

    Kind kind = Kind::missing;
    bool allowsImplicitInvocation = false; // meaningful only for `declared`

    static CodexPolicy declared(bool allows) { return {Kind::declared, allows}; }
    static CodexPolicy missing() { return {Kind::missing, false}; }
    static CodexPolicy unresolved() { return {Kind::unresolved, false}; }

    friend bool operator==(const CodexPolicy&, const CodexPolicy&) = default;
};

namespace CodexPolicyReader {

// The largest agents/openai.yaml that is read; a larger one is refused, not cut.
inline constexpr std::int64_t maximumBytes = 65'536;

// Interprets the text of an agents/openai.yaml.
CodexPolicy parse(std::string_view text);

// Reads agents/openai.yaml beside the given SKILL.md path, bounded and without following a link
// at the file itself once its path is resolved.
CodexPolicy codexImplicitPolicy(std::string_view skillPath);

} // namespace CodexPolicyReader

} // namespace ContextCore
