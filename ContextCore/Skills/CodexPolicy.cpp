/*
 * Decides whether a skill's agents/openai.yaml turns implicit invocation on or off, leaves it
 * unset, or can't be interpreted. codexImplicitPolicy locates and reads the file, then hands its
 * text to parse, which matches line prefixes instead of running a YAML parser. The result is
 * declared only for one plain "policy:" block holding one literal true or false.
 */
#include "ContextCore/Skills/CodexPolicy.h"

#include "ContextCore/Skills/Frontmatter.h"
#include "ContextCore/Support/BoundedTextReader.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/UnicodeText.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace ContextCore::CodexPolicyReader {

namespace {

constexpr std::string_view implicitKey = "allow_implicit_invocation";
constexpr std::string_view keyPrefix = "  allow_implicit_invocation:";

} // namespace

CodexPolicy parse(std::string_view text)
{
    // A leading byte-order mark would hide a "policy:" on the first line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Merge keys and tabs change what indentation means; rather than guess, refuse them.
    if (text.find("<<:") != std::string_view::npos || text.find('\t') != std::string_view::npos)
        return CodexPolicy::unresolved();

    std::vector<std::string> lines;
    for (const std::string_view line : FrontmatterGrammar::splitLines(text))
        lines.push_back(FrontmatterGrammar::stripYAMLComment(line));

    std::size_t policyLine = lines.size();
    int policyLines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with("policy:")) {
            ++policyLines;
            policyLine = i;
        }
    }
    if (policyLines >= 2)
        return CodexPolicy::unresolved();
    // The search covers the raw text, comments included. Text such as "{policy:
    // {allow_implicit_invocation: true}}" has no line starting with "policy:" but names the key,
    // so it is unresolved, not missing.
    if (policyLines == 0)
        return text.find(implicitKey) != std::string_view::npos ? CodexPolicy::unresolved() : CodexPolicy::missing();
    if (UnicodeText::trimSpaces(lines[policyLine]) != "policy:")
        return CodexPolicy::unresolved();

    std::optional<std::string> value;
    int keyLines = 0;
    // The block ends at the first unindented line with content. Blank lines and lines that held
    // only a comment are empty by now, so they don't end it.
    for (std::size_t i = policyLine + 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!UnicodeText::trimSpaces(line).empty() && !line.starts_with(' '))
            break;
        if (line.starts_with(keyPrefix)) {
            ++keyLines;
            value = UnicodeText::trimSpaces(std::string_view(line).substr(keyPrefix.size()));
        }
    }
    if (keyLines >= 2)
        return CodexPolicy::unresolved();
    if (keyLines == 0)
        return CodexPolicy::missing();
    // The comparison is exact: "True", a quoted "true" or an empty value falls through to
    // unresolved.
    if (*value == "true")
        return CodexPolicy::declared(true);
    if (*value == "false")
        return CodexPolicy::declared(false);
    return CodexPolicy::unresolved();
}

CodexPolicy codexImplicitPolicy(std::string_view skillPath)
{
    const std::string file
        = appendingPathComponent(appendingPathComponent(parentPath(skillPath), "agents"), "openai.yaml");
    struct stat status { };
    // Only an absent file or folder counts as missing. Other stat failures, such as denied
    // permission, go on to the reader, where a failed read gives unresolved.
    if (::stat(file.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return CodexPolicy::missing();
    const auto text = BoundedTextReader::read(resolvingSymlinks(file), maximumBytes);
    if (!text)
        return CodexPolicy::unresolved();
    return parse(*text);
}

} // namespace ContextCore::CodexPolicyReader
