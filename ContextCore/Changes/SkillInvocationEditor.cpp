/*
 * Changes whether an agent may invoke a skill by itself, by rewriting a line or block of YAML text
 * in an in-memory file tree. The entry point picks one of three editors by runtime; each splits
 * the text into lines, checks the layout, replaces or adds its setting and returns the text before
 * and after. The entry point then refuses an edit that changed nothing and puts the new text into
 * a copy of the tree. YAML is matched line by line and not parsed, so the layout checks must come
 * before any line is touched.
 */
#include "ContextCore/Changes/SkillInvocationEditor.h"

#include "ContextCore/Support/RegularExpression.h"
#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace ContextCore::SkillInvocationEditor {

namespace {

constexpr std::string_view ambiguousMessage
    = "This policy uses an ambiguous or unsupported YAML structure. Review it in the content editor; nothing was "
      "changed.";
constexpr std::string_view userInvocationMessage
    = "This skill hides user invocation. Review user-invocable in the content editor before changing its mode.";
constexpr std::string_view devinMessage = "Review the existing Devin triggers first. Only simple lists that already "
                                          "allow user invocation can be changed here.";
constexpr std::string_view unchangedMessage = "This policy already has the requested value.";

constexpr std::string_view sharedFrontMatterExplanation
    = "Changes shared SKILL.md frontmatter. Claude, Cursor and Grok routes to this source receive the same setting. "
      "Other agents may also honor it; Codex\u2019s explicit agents/openai.yaml policy takes precedence in this "
      "library. For independent behavior, keep separate definitions.";
constexpr std::string_view devinExplanation
    = "Sets Devin\u2019s user/model triggers for every route to this source. Other agents\u2019 invocation fields and "
      "all tool permissions are preserved. Shared edits affect every Devin project using this source.";
constexpr std::string_view codexExplanation
    = "Sets Codex\u2019s skill-local implicit invocation policy. Other agents\u2019 frontmatter stays unchanged. This "
      "applies to every Codex route linked to this source; agent-level settings may still override it.";

using Lines = std::vector<std::string>;

// The bare unexpected converts to both expected types used here, so the editors and edit share
// this one helper.
std::unexpected<SkillManagementError> fail(std::string_view message)
{
    return std::unexpected(SkillManagementError {std::string(message)});
}

// Split at line feeds only: a carriage return stays part of its line, so joining gives the text back.
Lines split(std::string_view text)
{
    // The result has at least one line: empty text gives one empty line, and "a" with a line feed
    // gives "a" and an empty line. frontMatterEnd relies on this when it calls front.
    Lines lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string join(const Lines& lines)
{
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // The separator goes between lines only; a final line feed comes back through the empty
        // last line that split produced.
        if (index > 0)
            text += '\n';
        text += lines[index];
    }
    return text;
}

bool fullMatch(std::string_view pattern, std::string_view line)
{
    // A pattern that does not compile, or a match that fails, counts as no match, and every caller
    // then refuses the edit. The patterns carry their own ^ and $.
    const auto compiled = RegularExpression::compile(pattern);
    if (!compiled)
        return false;
    const auto matched = compiled->matches(line);
    return matched && *matched;
}

bool contains(std::string_view line, std::string_view part)
{
    return line.find(part) != std::string_view::npos;
}

// Index of the closing "---" of the front matter, when the text has one.
std::optional<std::size_t> frontMatterEnd(const Lines& lines)
{
    // The comparison is exact. With CRLF line endings the first line is "---" plus a carriage
    // return, so such a text counts as having no front matter.
    if (lines.front() != "---")
        return std::nullopt;
    for (std::size_t index = 1; index < lines.size(); ++index) {
        if (lines[index] == "---")
            return index;
    }
    return std::nullopt;
}

// The lines after a key line that still belong to its block: up to the first line that is not empty
// and begins neither with a space nor with "#", and never past `limit`.
std::size_t blockEnd(const Lines& lines, std::size_t keyLine, std::size_t limit)
{
    // The result is one past the block's last line. For "triggers:", "  - user", "name: x" with
    // the key at 0 it is 2. Blank lines and comments before the next key count as part of the
    // block.
    std::size_t index = keyLine + 1;
    while (index < limit) {
        const std::string& line = lines[index];
        if (!line.empty() && !line.starts_with(' ') && !line.starts_with('#'))
            break;
        ++index;
    }
    return index;
}

std::vector<std::size_t> linesStartingWith(const Lines& lines, std::size_t from, std::size_t to, std::string_view key)
{
    std::vector<std::size_t> found;
    for (std::size_t index = from; index < to; ++index) {
        // Matching starts at column 0, so an indented key of the same name is not found. The range
        // excludes `to`.
        if (lines[index].starts_with(key))
            found.push_back(index);
    }
    return found;
}

// What an editor hands back to edit: key is the path in the tree whose text is to be set.
struct Edited {
    std::string key;
    std::string before;
    std::string after;
};

std::expected<Edited, SkillManagementError> editFrontMatter(const SkillFileTree& files, bool automatic)
{
    const auto skill = files.find("SKILL.md");
    if (skill == files.end() || !UnicodeText::isValidUTF8(skill->second))
        return fail(ambiguousMessage);
    Lines lines = split(skill->second);
    const auto closing = frontMatterEnd(lines);
    if (!closing)
        return fail(ambiguousMessage);
    for (std::size_t index = 1; index < *closing; ++index) {
        const std::string& line = lines[index];
        // A merge key or an anchor could bring in a setting from another line, which line matching
        // cannot see. A "&" in ordinary text, such as a description, refuses the edit as well.
        if (contains(line, "<<:") || contains(line, "&"))
            return fail(ambiguousMessage);
    }
    for (std::size_t index = 1; index < *closing; ++index) {
        const std::string& line = lines[index];
        // The name is looked for anywhere in the line but accepted only as an unindented key set
        // to true, with an optional comment. A value of false, an indented key or a commented-out
        // one is refused; a missing key passes.
        if (contains(line, "user-invocable:") && !fullMatch("^user-invocable: *true( *#.*)?$", line))
            return fail(userInvocationMessage);
    }
    // The key is a negative, so automatic invocation is written as false.
    const std::string written = std::string("disable-model-invocation: ") + (automatic ? "false" : "true");
    const auto found = linesStartingWith(lines, 1, *closing, "disable-model-invocation:");
    // With two such keys it would be unclear which one counts, so neither is changed.
    if (found.size() > 1)
        return fail(ambiguousMessage);
    if (found.size() == 1) {
        if (!fullMatch("^disable-model-invocation: *(true|false)( *#.*)?$", lines[found.front()]))
            return fail(ambiguousMessage);
        // The whole line is replaced, so a comment behind the old value goes with it.
        lines[found.front()] = written;
    } else {
        // Inserting at the index of the closing "---" makes this the last front-matter line and
        // moves the marker down by one.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*closing), written);
    }
    return Edited {"SKILL.md", skill->second, join(lines)};
}

std::expected<Edited, SkillManagementError> editTriggers(const SkillFileTree& files, bool automatic)
{
    const auto skill = files.find("SKILL.md");
    if (skill == files.end() || !UnicodeText::isValidUTF8(skill->second))
        return fail(ambiguousMessage);
    Lines lines = split(skill->second);
    const auto closing = frontMatterEnd(lines);
    if (!closing)
        return fail(ambiguousMessage);
    for (std::size_t index = 1; index < *closing; ++index) {
        const std::string& line = lines[index];
        // Tabs are refused here too, because blockEnd and the list pattern recognize indentation
        // by spaces only.
        if (contains(line, "<<:") || contains(line, "&") || contains(line, "\t"))
            return fail(ambiguousMessage);
    }
    // Both values include user, so this edit switches only the model's trigger.
    const std::string written = std::string("triggers: ") + (automatic ? "[user, model]" : "[user]");
    const auto found = linesStartingWith(lines, 1, *closing, "triggers:");
    if (found.size() > 1)
        return fail(ambiguousMessage);
    if (found.empty()) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*closing), written);
    } else {
        const std::size_t start = found.front();
        const std::size_t end = blockEnd(lines, start, *closing);
        // 9 is the length of "triggers:". From "triggers: [user, model]" this leaves "[user,
        // model]"; an empty rest means the values are expected as list items below.
        const std::string inlineValue = UnicodeText::trimSpaces(std::string_view(lines[start]).substr(9));
        if (!inlineValue.empty()) {
            if (!fullMatch("^\\[(user|model)(, *(user|model))*\\]$", inlineValue))
                return fail(devinMessage);
        } else {
            for (std::size_t index = start + 1; index < end; ++index) {
                const std::string& line = lines[index];
                // Items need exactly two spaces, a dash, one space and the word. Blank lines and
                // comments at column 0 are tolerated; an indented comment is refused.
                if (!line.empty() && !line.starts_with('#') && !fullMatch("^  - (user|model)$", line))
                    return fail(devinMessage);
            }
        }
        const Lines block(
            lines.begin() + static_cast<std::ptrdiff_t>(start), lines.begin() + static_cast<std::ptrdiff_t>(end));
        // A plain "[model]" is refused: writing either value would newly allow user invocation.
        if (!contains(join(block), "user"))
            return fail(devinMessage);
        // The old block goes as a whole, so "triggers:", "  - user", "  - model" becomes the
        // single line "triggers: [user]". Erasing from start keeps that index valid for the
        // insert.
        lines.erase(
            lines.begin() + static_cast<std::ptrdiff_t>(start), lines.begin() + static_cast<std::ptrdiff_t>(end));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(start), written);
    }
    return Edited {"SKILL.md", skill->second, join(lines)};
}

std::expected<Edited, SkillManagementError> editPolicyFile(const SkillFileTree& files, bool automatic)
{
    constexpr std::string_view key = "agents/openai.yaml";
    const auto file = files.find(std::string(key));
    // A missing file is treated as empty text, so it takes the path that appends a new policy
    // block.
    const std::string text = file == files.end() ? std::string() : file->second;
    if (!UnicodeText::isValidUTF8(text))
        return fail(ambiguousMessage);
    Lines lines = split(text);
    const auto policies = linesStartingWith(lines, 0, lines.size(), "policy:");
    if (policies.size() > 1)
        return fail(ambiguousMessage);
    if (contains(text, "<<:") || contains(text, "\t"))
        return fail(ambiguousMessage);
    const std::string written = std::string("  allow_implicit_invocation: ") + (automatic ? "true" : "false");
    if (policies.empty()) {
        // The word in some other form, such as a quoted or indented key, or a document marker
        // makes it unclear where a new top-level block would belong.
        if (contains(text, "policy") || contains(text, "---"))
            return fail(ambiguousMessage);
        // The empty last item gives the file a final line feed. Text that ended in one gets a
        // blank line before "policy:", since split left an empty line there; a file created from
        // nothing begins with that blank line.
        lines.insert(lines.end(), {"policy:", written, ""});
    } else {
        const std::size_t start = policies.front();
        // A value on the same line, such as an inline map, leaves no block to edit.
        if (UnicodeText::trimSpaces(lines[start]) != "policy:")
            return fail(ambiguousMessage);
        const std::size_t end = blockEnd(lines, start, lines.size());
        std::vector<std::size_t> switches;
        for (std::size_t index = start + 1; index < end; ++index) {
            const std::string& line = lines[index];
            const std::string trimmed = UnicodeText::trimSpaces(line);
            if (trimmed.empty() || trimmed.starts_with('#'))
                continue;
            // Any other setting in the block refuses the edit, as does a different indentation or
            // more than one space after the colon.
            if (!fullMatch("^  allow_implicit_invocation: (true|false)( *#.*)?$", line))
                return fail(ambiguousMessage);
            switches.push_back(index);
        }
        if (switches.size() > 1)
            return fail(ambiguousMessage);
        if (switches.size() == 1)
            lines[switches.front()] = written;
        else
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(start + 1), written);
    }
    return Edited {std::string(key), text, join(lines)};
}

} // namespace

std::expected<Result, SkillManagementError> edit(const SkillFileTree& files, AgentRuntime runtime, bool automatic)
{
    std::expected<Edited, SkillManagementError> edited;
    std::string_view explanation;
    switch (runtime) {
    case AgentRuntime::claude:
    case AgentRuntime::cursor:
    case AgentRuntime::grok:
        edited = editFrontMatter(files, automatic);
        explanation = sharedFrontMatterExplanation;
        break;
    case AgentRuntime::devin:
        edited = editTriggers(files, automatic);
        explanation = devinExplanation;
        break;
    case AgentRuntime::codex:
        edited = editPolicyFile(files, automatic);
        explanation = codexExplanation;
        break;
    }
    if (!edited)
        return std::unexpected(edited.error());
    // Texts are compared, not values, so an edit that only drops a comment still counts as a
    // change.
    if (edited->after == edited->before)
        return fail(unchangedMessage);
    Result result;
    result.files = files;
    // The text is copied into the tree before the moves below empty edited. The tree passed in
    // stays as it was.
    result.files[edited->key] = edited->after;
    result.before = std::move(edited->before);
    result.after = std::move(edited->after);
    result.explanation = std::string(explanation);
    return result;
}

} // namespace ContextCore::SkillInvocationEditor
