/*
 * Tables of input text and expected results for two line-based readers: readMetadata, which turns
 * the block after an opening --- line into a Frontmatter, and CodexPolicyReader::parse, which
 * looks for one switch under a policy line. The helpers that strip comments, clean scalars and
 * parse booleans are tested on their own first, and the document rows then show the same quoting
 * and comment rules at work. The readers accept a small subset of YAML, so several rows pin where
 * they differ from a full YAML parser.
 */
#include "ContextCore/Skills/CodexPolicy.h"
#include "ContextCore/Skills/Frontmatter.h"

#include <gtest/gtest.h>

using namespace ContextCore;
using namespace ContextCore::FrontmatterGrammar;

namespace {

using Words = std::vector<std::string>;

} // namespace

TEST(FrontmatterGrammar, CommentStripping)
{
    struct Case {
        std::string_view line;
        std::string_view expected;
    };
    // A # starts a comment only at the start of the line or after white space, and only outside
    // quotes; the space before it stays in the result. Inside double quotes a backslash escapes
    // the next character, so an escaped quote does not close the string and the # after it is
    // kept. Two backslashes cancel out, so the quote after them does close it and the comment is
    // cut.
    const Case cases[] = {
        {"name: deploy # the name", "name: deploy "},
        {"# whole line", ""},
        {"name: a#b", "name: a#b"},
        {"description: \"quoted # kept\" # cut", "description: \"quoted # kept\" "},
        {"description: 'single # kept' # cut", "description: 'single # kept' "},
        {"description: \"esc \\\" # still quoted\" # cut", "description: \"esc \\\" # still quoted\" "},
        {"description: \"esc \\\\\" # cut", "description: \"esc \\\\\" "},
        {"description: don't # kept: the apostrophe opens a quote",
            "description: don't # kept: the apostrophe opens a quote"},
        {"name: x\u3000# after an ideographic space", "name: x\u3000"},
        {"name: x\t# after a tab", "name: x\t"},
        {"no comment", "no comment"},
    };
    // The line itself goes into the failure message, since these rows carry no label to tell them
    // apart.
    for (const auto& c : cases)
        EXPECT_EQ(stripYAMLComment(c.line), c.expected) << c.line;
}

TEST(FrontmatterGrammar, ScalarsAndBooleans)
{
    // Outer white space is trimmed first, then one matching pair of quotes is removed. What stood
    // inside the quotes is not trimmed, so ' x ' keeps its spaces.
    EXPECT_EQ(cleanScalar("  \"a b\"  "), "a b");
    EXPECT_EQ(cleanScalar("' x '"), " x ");
    // A pair needs two characters: a lone quote is left as it is, while two quotes give an empty
    // string.
    EXPECT_EQ(cleanScalar("\""), "\"");
    EXPECT_EQ(cleanScalar("\"\""), "");
    // Quotes of different kinds are no pair, and text that begins with a backslash does not begin
    // with a quote, so both inputs come back unchanged.
    EXPECT_EQ(cleanScalar("\"mixed'"), "\"mixed'");
    EXPECT_EQ(cleanScalar("\\\"esc\\\""), "\\\"esc\\\"");

    // Letter case and surrounding quotes do not matter. nullopt means not recognised, which a
    // caller can tell from a declared false; the word on falls in that group, as do empty text and
    // 2.
    const std::pair<std::string_view, std::optional<bool>> booleans[] = {
        {"true", true},
        {"Yes", true},
        {"1", true},
        {"'TRUE'", true},
        {"false", false},
        {"NO", false},
        {"0", false},
        {"\"false\"", false},
        {"on", std::nullopt},
        {"", std::nullopt},
        {"2", std::nullopt},
    };
    for (const auto& [text, expected] : booleans)
        EXPECT_EQ(parseBool(text), expected) << text;
}

TEST(FrontmatterGrammar, DocumentsWithoutFrontMatter)
{
    // A default Frontmatter stands for no declarations. The opening line must be --- alone once
    // trimmed: a comment after it disqualifies it, and a key without it is body text.
    EXPECT_EQ(readMetadata(""), Frontmatter {});
    EXPECT_EQ(readMetadata("---"), Frontmatter {});
    EXPECT_EQ(readMetadata("# Title\nname: x\n"), Frontmatter {});
    EXPECT_EQ(readMetadata("--- # comment\nname: x\n---\n"), Frontmatter {});
    // Spaces around the opening line are allowed, and the key counts although no closing line
    // follows.
    EXPECT_EQ(readMetadata("  ---  \nname: x\n").name, "x");
    // A byte-order mark before the opening line does not hide the declarations.
    EXPECT_EQ(readMetadata("\xEF\xBB\xBF---\r\nname: x\r\n---\r\n").name, "x");
    // Skipping the mark does not relax the rule: the first line still has to be the opening one.
    EXPECT_EQ(readMetadata("\xEF\xBB\xBF# Title\nname: x\n"), Frontmatter {});
}

// Absent and empty are different results: a name line with no value gives an empty string and
// "triggers: []" an empty list, whereas a triggers line with no items, or with a bare word, leaves
// the list unset.
TEST(FrontmatterGrammar, FrontMatterTable)
{
    struct Case {
        std::string_view label;
        std::string_view text;
        // Rows name only the fields they expect. Designated initialisers leave the others at their
        // defaults, so comparing whole values also proves that no other field was set.
        Frontmatter expected;
    };
    // A value of > or | gathers the indented lines after it and joins them with single spaces, so
    // both styles give one line. An empty line ends the block but a line of spaces does not: a,
    // spaces, b gives "a b", while a, empty, b gives "a". An inline list is split at its commas:
    // [user, ,model,,x] has five pieces, of which the blank one becomes an empty word and the
    // zero-length one is dropped, leaving four.
    const Case cases[] = {
        {"plain keys", "---\nname: deploy\ndescription: Ships it.\n---\nbody\n",
            {.name = "deploy", .description = "Ships it."}},
        {"unterminated front matter keeps its keys", "---\nname: a\ndescription: b", {.name = "a", .description = "b"}},
        {"lines after the closing line are never read", "---\nname: a\n  ---\nname: b\n", {.name = "a"}},
        {"empty name and description are present", "---\nname:\ndescription:\n---\n", {.name = "", .description = ""}},
        {"later keys win", "---\nname: one\nname: two\ndescription: x\ndescription: 'y'\n---\n",
            {.name = "two", .description = "y"}},
        {"folded block description", "---\ndescription: >\n  First line\n  second line # comment\n---\n",
            {.description = "First line second line"}},
        {"literal block description joins with spaces", "---\ndescription: |\n  one\n\ttwo\nname: n\n---\n",
            {.name = "n", .description = "one two"}},
        {"a quoted marker is a marker", "---\ndescription: \">\"\n  text\n---\n", {.description = "text"}},
        {"block ends at an empty line", "---\ndescription: >\n  a\n\n  b\n---\n", {.description = "a"}},
        {"a line of spaces does not end the block", "---\ndescription: >\n  a\n    \n  b\n---\n",
            {.description = "a b"}},
        {"an empty block leaves no description", "---\ndescription: >\nname: x\n---\n", {.name = "x"}},
        {"a chomping indicator is taken literally", "---\ndescription: >-\n  text\n---\n", {.description = ">-"}},
        {"plain scalars are not joined", "---\ndescription: one\n  two\n---\n", {.description = "one"}},
        {"single-quoted description", "---\ndescription: 'Quoted text'\n---\n", {.description = "Quoted text"}},
        {"comment after a name", "---\nname: deploy # note\n---\n", {.name = "deploy"}},
        {"hash inside a word", "---\nname: c#sharp\n---\n", {.name = "c#sharp"}},
        {"apostrophe hides a later comment", "---\ndescription: It's fine #really\n---\n",
            {.description = "It's fine #really"}},
        {"capitalised keys are no keys", "---\nName: x\nDescription: y\n---\n", {}},
        {"keys at any indentation", "---\n   name: indented\n---\n", {.name = "indented"}},
        {"quoted user-invocable", "---\nuser-invocable: \"true\"\n---\n",
            {.rawUserInvocable = "\"true\"", .userInvocable = true}},
        {"unrecognised user-invocable", "---\nuser-invocable: maybe\n---\n", {.rawUserInvocable = "maybe"}},
        {"disable-model-invocation Yes", "---\ndisable-model-invocation: Yes\n---\n", {.disableModelInvocation = true}},
        {"disable-model-invocation on", "---\ndisable-model-invocation: on\n---\n", {}},
        {"trigger items indented and not", "---\ntriggers:\n  - user\n- 'model'\n---\n",
            {.triggers = Words {"user", "model"}}},
        {"an unindented line ends the list", "---\ntriggers:\n  - user\nother\n- model\n---\n",
            {.triggers = Words {"user"}}},
        {"an empty line ends the list", "---\ntriggers:\n  - user\n\n  - model\n---\n", {.triggers = Words {"user"}}},
        {"an indented other line keeps the list", "---\ntriggers:\n  note\n  - user\n---\n",
            {.triggers = Words {"user"}}},
        {"triggers followed by a key", "---\ntriggers:\nname: x\n---\n", {.name = "x"}},
        {"triggers with a bare word", "---\ntriggers: user\n---\n", {}},
        {"empty inline list", "---\ntriggers: []\n---\n", {.triggers = Words {}}},
        {"inline list", "---\ntriggers: [user, \"model\"]\n---\n", {.triggers = Words {"user", "model"}}},
        {"inline list with a blank piece", "---\ntriggers: [user, ,model,,x]\n---\n",
            {.triggers = Words {"user", "", "model", "x"}}},
        {"inline list replaces an earlier list", "---\ntriggers:\n - a\ntriggers: [b]\n---\n",
            {.triggers = Words {"b"}}},
        {"dash lines outside a list are ignored", "---\n- user\nname: n\n---\n", {.name = "n"}},
        {"CR LF line ends", "---\r\nname: crlf\r\ndescription: d\r\n---\r\n", {.name = "crlf", .description = "d"}},
        // Plain ASCII lines take a shorter way than the rest; both trim alike.
        {"Unicode spaces around block lines", "---\ndescription: >\n  \u00A0wide\u3000 \n  caf\u00E9\t\n---\n",
            {.description = "wide caf\u00E9"}},
        {"tabs around a key", "---\n\tname: tabbed\t\t\n---\n", {.name = "tabbed"}},
        {"an indented closing line", "---\nname: a\n \t--- \nname: b\n", {.name = "a"}},
        {"a carriage return inside a line", "---\nname: a\rb\n---\n", {.name = "a\rb"}},
    };
    // The label goes into the message, not the text, because the texts span several lines.
    for (const auto& c : cases)
        EXPECT_EQ(readMetadata(c.text), c.expected) << c.label;
}

// The result has three states: declared with a value, missing when no setting was found where it
// belongs, and unresolved when the text holds something the reader will not interpret.
TEST(CodexPolicyReader, PolicyFileTable)
{
    struct Case {
        std::string_view label;
        std::string_view text;
        CodexPolicy expected;
    };
    // A declared result needs one unindented policy line and, under it, the key once at an indent
    // of two spaces with a bare lower-case true or false; False and "false" are therefore
    // unresolved. The same key at four spaces counts as missing, and so does one under another
    // top-level key when a policy line exists. With no top-level policy line at all it is
    // unresolved. A tab or a << merge key makes the result unresolved even when a well-formed key
    // line is present.
    const Case cases[] = {
        {"false with a comment", "interface:\n  x: 1\npolicy:\n  allow_implicit_invocation: false # off\n",
            CodexPolicy::declared(false)},
        {"true", "policy:\n  allow_implicit_invocation: true\n", CodexPolicy::declared(true)},
        {"comment-only lines stay in the block", "policy:\n# note\n  allow_implicit_invocation: true\n",
            CodexPolicy::declared(true)},
        {"False", "policy:\n  allow_implicit_invocation: False\n", CodexPolicy::unresolved()},
        {"quoted false", "policy:\n  allow_implicit_invocation: \"false\"\n", CodexPolicy::unresolved()},
        {"empty value", "policy:\n  allow_implicit_invocation:\n", CodexPolicy::unresolved()},
        {"four-space indent", "policy:\n    allow_implicit_invocation: false\n", CodexPolicy::missing()},
        {"a tab anywhere", "policy:\n  allow_implicit_invocation: false\n# \tcomment\n", CodexPolicy::unresolved()},
        {"a merge key", "base: &b\n  x: 1\npolicy:\n  <<: *b\n  allow_implicit_invocation: true\n",
            CodexPolicy::unresolved()},
        {"two policy lines", "policy:\n  allow_implicit_invocation: true\npolicy:\n", CodexPolicy::unresolved()},
        {"key without a policy line", "allow_implicit_invocation: true\n", CodexPolicy::unresolved()},
        {"inline mapping", "policy: {allow_implicit_invocation: false}\n", CodexPolicy::unresolved()},
        {"no policy at all", "interface:\n  display_name: x\n", CodexPolicy::missing()},
        {"empty file", "", CodexPolicy::missing()},
        {"key outside the block", "policy:\n  other: 1\nnext:\n  allow_implicit_invocation: true\n",
            CodexPolicy::missing()},
        {"two key lines", "policy:\n  allow_implicit_invocation: true\n  allow_implicit_invocation: true\n",
            CodexPolicy::unresolved()},
        {"indented policy line is not one", "root:\n  policy:\n  allow_implicit_invocation: true\n",
            CodexPolicy::unresolved()},
        {"policy with a comment", "policy: # block\n  allow_implicit_invocation: true\n", CodexPolicy::declared(true)},
        {"CR LF line ends", "policy:\r\n  allow_implicit_invocation: false\r\n", CodexPolicy::declared(false)},
        {"byte-order mark before the policy line", "\xEF\xBB\xBFpolicy:\n  allow_implicit_invocation: false\n",
            CodexPolicy::declared(false)},
    };
    // The policy reader works on text in memory, so the rows need no file on disk.
    for (const auto& c : cases)
        EXPECT_EQ(CodexPolicyReader::parse(c.text), c.expected) << c.label;
}
