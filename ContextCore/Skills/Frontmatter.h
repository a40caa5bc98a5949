#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// The keys of a SKILL.md front matter that the invocation policy reads. A field is absent when its
// key never produced a value; all fields absent stands for a document without front matter.
struct Frontmatter {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<bool> disableModelInvocation;
    // The value as written after the colon, only spaces and tabs trimmed (quotes stay).
    std::optional<std::string> rawUserInvocable;
    std::optional<bool> userInvocable;
    std::optional<std::vector<std::string>> triggers;

    friend bool operator==(const Frontmatter&, const Frontmatter&) = default;
};

// The small line-based subset of YAML that skill front matter and Codex's agents/openai.yaml are
// read with. It is deliberately not a YAML parser: anything outside these rules is ignored.
namespace FrontmatterGrammar {

// Cuts text into lines at line feeds, keeping empty lines. A carriage return before a line feed
// belongs to the line break, so CR LF files read line by line too.
std::vector<std::string_view> splitLines(std::string_view text);

// The line up to a "#" that starts a comment (first character, or after White_Space, outside quotes).
std::string stripYAMLComment(std::string_view line);

// Trims the value and removes one pair of matching double quotes or apostrophes around it.
std::string cleanScalar(std::string_view value);

// true/yes/1 and false/no/0 after cleaning, in any letter case; anything else gives no value.
std::optional<bool> parseBool(std::string_view value);

// Reads the block between the opening "---" line and the closing one.
Frontmatter readMetadata(std::string_view text);

} // namespace FrontmatterGrammar

} // namespace ContextCore
