/*
 * Checks how the switch for automatic invocation of a skill is written for different agent
 * runtimes. The table tests hand an in-memory file map to SkillInvocationEditor::edit and compare
 * the whole new text or the refusal: the Codex cases edit agents/openai.yaml, the others the front
 * matter of SKILL.md. The last two tests go through SkillLibraryManager on a real folder, where
 * prepareInvocation makes a plan without writing to the skill and apply carries it out by its id.
 * The final one alters the folder between two readings and expects apply to refuse.
 */
#include "ContextCore/Changes/SkillInvocationEditor.h"
#include "ContextCore/Changes/SkillLibraryManager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "ContextCore/tests/TestSupport/FakeHome.h"

namespace ContextCore {
namespace {

using Testing::FakeHome;

// The common refusal for text that cannot be edited with certainty, from a missing fence to a
// duplicate key.
constexpr std::string_view ambiguous
    = "This policy uses an ambiguous or unsupported YAML structure. Review it in the content editor; nothing was "
      "changed.";
constexpr std::string_view hidesUser
    = "This skill hides user invocation. Review user-invocable in the content editor before changing its mode.";
constexpr std::string_view devinSentence = "Review the existing Devin triggers first. Only simple lists that already "
                                           "allow user invocation can be changed here.";
// Asking for the value already in place is an error and not an empty edit, so no plan comes of it.
constexpr std::string_view unchanged = "This policy already has the requested value.";

// Lines passed in must end with a line feed, because the closing fence is appended directly: "a:
// 1" without one would become "a: 1---".
std::string skillWith(std::string_view frontMatterLines)
{
    return "---\nname: x\ndescription: y\n" + std::string(frontMatterLines) + "---\nBody";
}

// The edited file's new text, or the failure's sentence.
std::string outcome(const SkillFileTree& files, AgentRuntime runtime, bool automatic)
{
    const auto result = SkillInvocationEditor::edit(files, runtime, automatic);
    // The "! " prefix keeps a refusal from being mistaken for edited text, since both share one
    // expected column.
    return result ? result->after : "! " + result.error().message;
}

// The key is the inverse of the flag: automatic false writes true. A missing key is added just
// before the closing fence. An existing line is rewritten whole, so "true # keep" loses its
// comment and counts as a change, while the bare "true" is refused as unchanged. The fence must be
// exactly "---": a trailing space or carriage return there is refused, although a carriage return
// on the name line is kept.
TEST(SkillInvocationEditorTests, FrontMatterSwitchForClaudeCursorAndGrok)
{
    struct Case {
        std::string text;
        bool automatic;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"---\nname: x\ndescription: y\n---\nBody", false,
            "---\nname: x\ndescription: y\ndisable-model-invocation: true\n---\nBody"},
        {"---\nname: x\ndescription: y\n---\nBody", true,
            "---\nname: x\ndescription: y\ndisable-model-invocation: false\n---\nBody"},
        {skillWith("disable-model-invocation: true\n"), false, "! " + std::string(unchanged)},
        {skillWith("disable-model-invocation: true # keep\n"), false, skillWith("disable-model-invocation: true\n")},
        {skillWith("disable-model-invocation:    false\n"), false, skillWith("disable-model-invocation: true\n")},
        {skillWith("disable-model-invocation: yes\n"), false, "! " + std::string(ambiguous)},
        {skillWith("disable-model-invocation: true\ndisable-model-invocation: true\n"), true,
            "! " + std::string(ambiguous)},
        {skillWith("user-invocable: false\n"), false, "! " + std::string(hidesUser)},
        {skillWith("user-invocable: true # ok\n"), false,
            skillWith("user-invocable: true # ok\ndisable-model-invocation: true\n")},
        {skillWith("base: &anchor x\n"), false, "! " + std::string(ambiguous)},
        {skillWith("<<: *base\n"), false, "! " + std::string(ambiguous)},
        {"--- \nname: x\ndescription: y\n---\n", false, "! " + std::string(ambiguous)},
        {"---\r\nname: x\r\ndescription: y\r\n---\r\n", false, "! " + std::string(ambiguous)},
        {"no front matter", false, "! " + std::string(ambiguous)},
        {"---\nname: x\ndescription: y\n---\n\xff", false, "! " + std::string(ambiguous)},
        // Lines the edit does not touch come out byte for byte, carriage returns and final line feed too.
        {"---\nname: x\r\ndescription: y\n---\nBody\r\n\n", false,
            "---\nname: x\r\ndescription: y\ndisable-model-invocation: true\n---\nBody\r\n\n"},
    };
    // The three runtimes share one set of expected texts; a runtime that needs its own format has
    // to leave this loop.
    for (const AgentRuntime runtime : {AgentRuntime::claude, AgentRuntime::cursor, AgentRuntime::grok}) {
        for (const Case& test : cases)
            EXPECT_EQ(outcome({{"SKILL.md", test.text}}, runtime, test.automatic), test.expected) << test.text;
    }
    // A map without SKILL.md gives the same refusal as unreadable front matter.
    EXPECT_EQ(outcome({}, AgentRuntime::claude, false), "! " + std::string(ambiguous));
}

// The value is a list that must already include "user", so [model] is refused in both directions.
// A block list is replaced by one inline line, and the comment and blank line between its items go
// with it, while the key after the list stays. A tab in an unrelated line is enough to refuse the
// edit.
TEST(SkillInvocationEditorTests, DevinTriggers)
{
    struct Case {
        std::string lines;
        bool automatic;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", false, skillWith("triggers: [user]\n")},
        {"triggers: [model]\n", false, "! " + std::string(devinSentence)},
        {"triggers: [user]\n", true, skillWith("triggers: [user, model]\n")},
        {"triggers: [user]\n", false, "! " + std::string(unchanged)},
        {"triggers:\n  - user\n  - model\n", false, skillWith("triggers: [user]\n")},
        {"triggers:\n  - user\n# note\n\n  - model\nother: 1\n", true,
            skillWith("triggers: [user, model]\nother: 1\n")},
        {"triggers:\n  - model\n", true, "! " + std::string(devinSentence)},
        {"triggers:\n  - user\n  - always\n", true, "! " + std::string(devinSentence)},
        {"triggers: user\n", true, "! " + std::string(devinSentence)},
        {"triggers: [user]\ntriggers: [user]\n", true, "! " + std::string(ambiguous)},
        {"note:\tx\n", true, "! " + std::string(ambiguous)},
    };
    for (const Case& test : cases)
        EXPECT_EQ(outcome({{"SKILL.md", skillWith(test.lines)}}, AgentRuntime::devin, test.automatic), test.expected)
            << test.lines;
}

// A missing policy block is appended after a blank line, even when the file is new. If "policy:"
// exists without the switch, the switch goes directly below it, ahead of the "# keep" comment. A
// block holding some other key, an inline map, or a file with just a comment about the policy is
// refused.
TEST(SkillInvocationEditorTests, CodexPolicyFile)
{
    struct Case {
        // No value means the file is absent from the tree, which is the case where the edit has to
        // create it.
        std::optional<std::string> file;
        bool automatic;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, true, "\npolicy:\n  allow_implicit_invocation: true\n"},
        {std::nullopt, false, "\npolicy:\n  allow_implicit_invocation: false\n"},
        {"interface:\n  display_name: X\n", true,
            "interface:\n  display_name: X\n\npolicy:\n  allow_implicit_invocation: true\n"},
        {"policy:\n  allow_implicit_invocation: true # old\n", false, "policy:\n  allow_implicit_invocation: false\n"},
        {"policy:\n  # keep\nnext: 1\n", true, "policy:\n  allow_implicit_invocation: true\n  # keep\nnext: 1\n"},
        {"policy:\n  allow_implicit_invocation: true\n", true, "! " + std::string(unchanged)},
        {"policy:\n  products: [x]\n", true, "! " + std::string(ambiguous)},
        {"policy: {}\n", true, "! " + std::string(ambiguous)},
        {"# the policy lives elsewhere\n", true, "! " + std::string(ambiguous)},
        {"---\nname: x\n", true, "! " + std::string(ambiguous)},
        {"policy:\npolicy:\n", true, "! " + std::string(ambiguous)},
        {"policy:\n\tallow_implicit_invocation: true\n", true, "! " + std::string(ambiguous)},
        {"policy:\n  allow_implicit_invocation: true\n  allow_implicit_invocation: false\n", true,
            "! " + std::string(ambiguous)},
        {"x: \xff\n", true, "! " + std::string(ambiguous)},
    };
    for (const Case& test : cases) {
        SkillFileTree files = {{"SKILL.md", skillWith("")}};
        if (test.file)
            files["agents/openai.yaml"] = *test.file;
        EXPECT_EQ(outcome(files, AgentRuntime::codex, test.automatic), test.expected) << test.file.value_or("<none>");
    }
    // The rest of the tree is handed back unchanged.
    const auto result = SkillInvocationEditor::edit({{"SKILL.md", "s"}, {"a.txt", "a"}}, AgentRuntime::codex, true);
    ASSERT_TRUE(result);
    // The two files passed in plus the new agents/openai.yaml.
    EXPECT_EQ(result->files.size(), 3u);
    // "s" has no front matter, yet the edit succeeds: the Codex switch does not depend on SKILL.md
    // being well formed.
    EXPECT_EQ(result->files.at("SKILL.md"), "s");
    EXPECT_EQ(result->before, "");
}

TEST(SkillInvocationEditorTests, PrepareInvocationMakesAPolicyPlan)
{
    FakeHome home;
    SkillLibraryManager manager(home / "history", home.path());
    const auto skill = home.write("skills/x/SKILL.md", "---\nname: x\ndescription: y\n---\nBody");

    const auto claude = manager.prepareInvocation(skill, AgentRuntime::claude, false);
    ASSERT_TRUE(claude) << errorDescription(claude.error());
    EXPECT_EQ(claude->title, "Set Claude invocation");
    EXPECT_EQ(claude->operation, SkillChangePlan::Operation::policy);
    EXPECT_EQ(claude->fileChanges, std::vector<std::string> {"Modified: SKILL.md"});
    EXPECT_EQ(claude->after, "---\nname: x\ndescription: y\ndisable-model-invocation: true\n---\nBody");
    EXPECT_FALSE(claude->source);
    // The plan changes a folder in place, so it has no source but does record the state expected
    // at the target.
    EXPECT_TRUE(claude->targetExpected);
    // Pins the first 40 characters; the rest of the text may change freely.
    EXPECT_EQ(claude->detail.substr(0, 40), "Changes shared SKILL.md frontmatter. Cla");

    const auto codex = manager.prepareInvocation(skill, AgentRuntime::codex, true);
    ASSERT_TRUE(codex);
    EXPECT_EQ(codex->title, "Set Codex invocation");
    EXPECT_EQ(codex->fileChanges, std::vector<std::string> {"Added: agents/openai.yaml"});
    // Preparing the second plan does not replace the first, though both concern the same folder.
    EXPECT_EQ(manager.pendingPlanCount(), 2u);

    // Applied, the switch is written and the rest of the folder is kept.
    const auto receipt = manager.apply(codex->id);
    ASSERT_TRUE(receipt) << errorDescription(receipt.error());
    EXPECT_EQ(
        Testing::readFile(home / "skills/x/agents/openai.yaml"), "\npolicy:\n  allow_implicit_invocation: true\n");
    // The Claude plan was prepared but not applied, so SKILL.md still has its original text.
    EXPECT_EQ(Testing::readFile(skill), "---\nname: x\ndescription: y\n---\nBody");

    // The second row relies on the apply above: the policy file now says true, so asking for true
    // again changes nothing. The first row names a file that this test does not create.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {(home / "skills/x/README.md").string(), "Only SKILL.md can be edited."},
        {skill.string(), std::string(unchanged)},
    };
    for (const auto& [path, sentence] : refusals) {
        const auto plan = manager.prepareInvocation(path, AgentRuntime::codex, true);
        ASSERT_FALSE(plan);
        EXPECT_EQ(errorDescription(plan.error()), sentence);
    }
}

// The plan's evidence is the tree the edit came from, so an edit made after it is never reverted.
class EditingBetweenReads : public SkillLibraryManager {
public:
    using SkillLibraryManager::SkillLibraryManager;
    // The file to overwrite. It must be set before prepareInvocation, since the hook writes to it
    // during that call.
    std::filesystem::path touch;
    // Counts readings of SKILL.md; mutable because the hook that increments it is const.
    mutable int reads = 0;

protected:
    // Runs just before a file is read. The suffix test comes first, so other files do not advance
    // the counter, and comparing with exactly 2 makes the change happen once, however many
    // readings follow.
    void willReadFile(const std::string& path) const override
    {
        // The second reading of SKILL.md is the one after the edit: change the folder just before it.
        if (path.ends_with("/SKILL.md") && ++reads == 2)
            std::ofstream(touch, std::ios::binary | std::ios::trunc) << "newer\n";
    }
};

// The edit concerns SKILL.md, but the change hits notes.md, so the evidence must cover the whole
// folder. The edit's tree holds "older" from the first reading, while the second sees "newer".
// Were the second taken as evidence, apply would find no difference and could write "older" back.
TEST(SkillInvocationEditorTests, AChangeAfterTheEditedReadingIsNeverReverted)
{
    FakeHome home;
    EditingBetweenReads manager(home / "history", home.path());
    const auto skill = home.write("skills/x/SKILL.md", "---\nname: x\ndescription: y\n---\nBody");
    manager.touch = home.write("skills/x/notes.md", "older\n");
    const auto plan = manager.prepareInvocation(skill, AgentRuntime::claude, false);
    ASSERT_TRUE(plan) << errorDescription(plan.error());
    // Makes sure the hook has fired; with fewer than two readings notes.md would be unchanged and
    // the scenario would not have taken place.
    ASSERT_GE(manager.reads, 2);
    const auto applied = manager.apply(plan->id);
    ASSERT_FALSE(applied);
    EXPECT_EQ(errorDescription(applied.error()), "The folder changed since preview. Review the update again.");
    EXPECT_EQ(Testing::readFile(manager.touch), "newer\n");
}

} // namespace
} // namespace ContextCore
