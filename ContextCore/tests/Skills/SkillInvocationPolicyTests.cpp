/*
 * Checks how each agent runtime is judged able to invoke a skill, and how the files behind that
 * judgement are read. Most tests parse a piece of front matter, pass it through decide with a
 * chosen set of providers and a canned Codex policy, and compare the result with expectPolicy. The
 * decision runs in a fixed order: exposure first, then whether SKILL.md was readable, then the
 * runtime's own controls. The last two tests write real files to check the Codex policy reader and
 * the SKILL.md reader, whose results are what decide otherwise fakes.
 */
#include "ContextCore/Skills/SkillDocumentMetadata.h"
#include "ContextCore/Skills/SkillInvocationPolicy.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

using namespace ContextCore;
using ContextCore::Testing::FakeHome;
using M = InvocationMode;
using Providers = SkillInvocationPolicy::ProviderSet;

namespace {

// Reasons are compared word for word, so a change of wording in the policy code has to be repeated
// here.
constexpr std::string_view portableDefault = "No portable restriction was found; runtime default is assumed.";
constexpr std::string_view codexDefault = "Codex defaults to implicit invocation. SKILL.md invocation flags for other "
                                          "agents do not disable it; use agents/openai.yaml.";
// The apostrophe is the typographic U+2019, not the ASCII one; typing a plain quote here would
// make the comparison fail.
constexpr std::string_view devinTriggers
    = "Devin invocation follows its triggers list; other agents\u2019 frontmatter controls are separate.";
constexpr std::string_view notExposed = "No skill exposure for this runtime was discovered.";

// Each runtime finds its own provider in this set and so counts as exposed. The agents, gemini and
// project providers are left out because they have a test of their own.
const Providers everyProvider = {AIContextProvider::codex, AIContextProvider::claude, AIContextProvider::cursor,
    AIContextProvider::devin, AIContextProvider::grok};

struct Expected {
    M mode;
    bool isExplicit;
    std::optional<M> desired;
    std::string_view reason;
};

// The defaults describe an exposed, readable skill without a Codex policy file, so a test passes
// only what it wants to vary. The callback ignores the path it gets and returns the canned policy,
// which keeps the disk out of these tests.
SkillRuntimePolicy decide(AgentRuntime runtime, const Frontmatter& metadata, const Providers& active = everyProvider,
    const Providers& installed = {}, bool readable = true, CodexPolicy codex = CodexPolicy::missing(),
    std::string_view name = "deploy")
{
    const SkillInvocationPolicy::Input input {
        name, "/h/.codex/skills/deploy/SKILL.md", metadata, readable, active, installed};
    return SkillInvocationPolicy::policy(runtime, input, [codex](std::string_view) { return codex; });
}

// Exposure and invocation text are not compared here, so tests that care about them check them on
// their own. The label and the runtime in each message identify the failing table row.
void expectPolicy(const SkillRuntimePolicy& policy, const Expected& expected, std::string_view label)
{
    EXPECT_EQ(policy.mode, expected.mode) << label << " " << toString(policy.runtime);
    EXPECT_EQ(policy.isExplicit, expected.isExplicit) << label << " " << toString(policy.runtime);
    EXPECT_EQ(policy.desiredMode, expected.desired) << label << " " << toString(policy.runtime);
    EXPECT_EQ(policy.reason, expected.reason) << label << " " << toString(policy.runtime);
    EXPECT_EQ(policy.precedence, std::nullopt);
}

// Uses the real parser, so differences such as true against "true" in quotes reach the policy code
// just as they would from a file.
Frontmatter frontmatter(std::string_view text)
{
    return FrontmatterGrammar::readMetadata(text);
}

} // namespace

TEST(SkillInvocationPolicy, ExposureComesFirst)
{
    const Frontmatter none;
    // Only an installed Claude plugin copy.
    const auto claude = decide(AgentRuntime::claude, none, {}, {AIContextProvider::claude});
    // A copy in the plugin cache is not an exposure. It only changes the reason given, from
    // nothing discovered to installed but not active.
    EXPECT_FALSE(claude.isExposed);
    expectPolicy(claude,
        {M::unsupported, true, std::nullopt,
            "An installed cache copy was found, but no active skill exposure for this runtime was discovered."},
        "installed only");
    // The installed copy belongs to Claude, so Codex gets the plain reason; the cache wording is
    // tied to the runtime's own provider.
    expectPolicy(decide(AgentRuntime::codex, none, {}, {AIContextProvider::claude}),
        {M::unsupported, true, std::nullopt, notExposed}, "installed only");

    // The shared .agents folders reach Codex and nobody else.
    for (const AgentRuntime runtime : allAgentRuntimes) {
        const auto policy = decide(runtime, none, {AIContextProvider::agents});
        EXPECT_EQ(policy.isExposed, runtime == AgentRuntime::codex) << toString(runtime);
    }
    // Gemini and project libraries stand for no runtime.
    for (const AgentRuntime runtime : allAgentRuntimes)
        EXPECT_FALSE(decide(runtime, none, {AIContextProvider::gemini, AIContextProvider::project}).isExposed);

    // Unreadable but not exposed: still the not-exposed result.
    expectPolicy(decide(AgentRuntime::grok, none, {AIContextProvider::claude}, {}, false),
        {M::unsupported, true, std::nullopt, notExposed}, "unreadable, unexposed");
    // Unreadable and exposed: needs review everywhere, Codex's file is not read.
    for (const AgentRuntime runtime : allAgentRuntimes) {
        // declared(true) would make Codex automatic if it were consulted, so an unverified result
        // for Codex shows that the readability check comes before the policy file.
        const auto policy = decide(runtime, none, everyProvider, {}, false, CodexPolicy::declared(true));
        EXPECT_TRUE(policy.isExposed);
        expectPolicy(policy,
            {M::unverified, false, std::nullopt,
                "SKILL.md could not be read within the 64 KiB safety bound; invocation controls are unavailable."},
            "unreadable");
    }
}

// Runs each piece of front matter through all five runtimes, because the same flag means different
// things to them.
TEST(SkillInvocationPolicy, FrontMatterFlagsPerRuntime)
{
    struct Case {
        std::string_view label;
        std::string_view text;
        Expected codex, claude, cursor, devin, grok;
    };
    // Devin doesn't react to the portable flags, so this one expectation serves in every row.
    const Expected devinDefault {M::automatic, false, std::nullopt, "Devin defaults to user and model triggers."};
    // Claude combines both flags: either alone gives manualOnly or modelOnly, both together give
    // disabled. Cursor lets the model flag win, so both together still give manualOnly. Grok hides
    // the skill as soon as user-invocable is present with anything but a literal true; "yes" and a
    // quoted "true" hide it there, yet restrict nothing for Claude and Cursor. Codex stays
    // automatic in each row, and only its desired mode changes.
    const Case cases[] = {
        {"nothing declared", "---\nname: deploy\n---\n", {M::automatic, false, std::nullopt, codexDefault},
            {M::automatic, false, std::nullopt, portableDefault}, {M::automatic, false, std::nullopt, portableDefault},
            devinDefault, {M::automatic, false, std::nullopt, portableDefault}},
        {"model invocation disabled", "---\ndisable-model-invocation: true\n---\n",
            {M::automatic, false, M::manualOnly, codexDefault},
            {M::manualOnly, true, M::manualOnly, "SKILL.md disables model invocation."},
            {M::manualOnly, true, M::manualOnly, "SKILL.md disables model invocation."}, devinDefault,
            {M::manualOnly, true, M::manualOnly, "SKILL.md disables model invocation."}},
        {"model invocation disabled, user-invocable literally true",
            "---\ndisable-model-invocation: true\nuser-invocable: true\n---\n",
            {M::automatic, false, M::manualOnly, codexDefault},
            {M::manualOnly, true, M::manualOnly, "SKILL.md disables model invocation."},
            {M::manualOnly, true, M::manualOnly, "SKILL.md disables model invocation."}, devinDefault,
            {M::manualOnly, true, M::manualOnly, "SKILL.md disables model invocation."}},
        {"both disabled", "---\ndisable-model-invocation: true\nuser-invocable: false\n---\n",
            {M::automatic, false, M::manualOnly, codexDefault},
            {M::disabled, true, M::disabled, "SKILL.md disables both model invocation and direct user invocation."},
            {M::manualOnly, true, M::manualOnly, "SKILL.md disables model invocation."}, devinDefault,
            {M::disabled, true, std::nullopt,
                "Grok hides this skill from both user and model because user-invocable is not literal true."}},
        {"user invocation disabled", "---\nuser-invocable: false\n---\n",
            {M::automatic, false, std::nullopt, codexDefault},
            {M::modelOnly, true, M::modelOnly, "SKILL.md disables direct user invocation."},
            {M::modelOnly, true, M::modelOnly, "SKILL.md disables direct user invocation."}, devinDefault,
            {M::disabled, true, std::nullopt,
                "Grok hides this skill from both user and model because user-invocable is not literal true."}},
        {"user-invocable yes", "---\nuser-invocable: yes\n---\n", {M::automatic, false, std::nullopt, codexDefault},
            {M::automatic, false, std::nullopt, portableDefault}, {M::automatic, false, std::nullopt, portableDefault},
            devinDefault,
            {M::disabled, true, std::nullopt,
                "Grok hides this skill from both user and model because user-invocable is not literal true."}},
        {"user-invocable quoted true", "---\nuser-invocable: \"true\"\n---\n",
            {M::automatic, false, std::nullopt, codexDefault}, {M::automatic, false, std::nullopt, portableDefault},
            {M::automatic, false, std::nullopt, portableDefault}, devinDefault,
            {M::disabled, true, std::nullopt,
                "Grok hides this skill from both user and model because user-invocable is not literal true."}},
    };
    for (const auto& c : cases) {
        // One parsed result serves all five calls, so a difference between runtimes can't come
        // from the parsing.
        const Frontmatter metadata = frontmatter(c.text);
        expectPolicy(decide(AgentRuntime::codex, metadata), c.codex, c.label);
        expectPolicy(decide(AgentRuntime::claude, metadata), c.claude, c.label);
        expectPolicy(decide(AgentRuntime::cursor, metadata), c.cursor, c.label);
        expectPolicy(decide(AgentRuntime::devin, metadata), c.devin, c.label);
        expectPolicy(decide(AgentRuntime::grok, metadata), c.grok, c.label);
    }
}

TEST(SkillInvocationPolicy, CodexPolicyFileTable)
{
    // This front matter gives Codex a desired mode of manualOnly when there is no policy file. In
    // the three results below desired is empty, so once a policy file is present, readable or not,
    // the SKILL.md flags no longer count.
    const Frontmatter disabling = frontmatter("---\ndisable-model-invocation: true\n---\n");
    expectPolicy(decide(AgentRuntime::codex, disabling, everyProvider, {}, true, CodexPolicy::unresolved()),
        {M::unverified, false, std::nullopt,
            "The Codex policy file could not be safely resolved. Review agents/openai.yaml."},
        "unresolved");
    // The file wins even against the opposite flag in SKILL.md, and the result becomes explicit
    // because it was stated and not assumed.
    expectPolicy(decide(AgentRuntime::codex, disabling, everyProvider, {}, true, CodexPolicy::declared(true)),
        {M::automatic, true, std::nullopt, "agents/openai.yaml allows implicit invocation."}, "declared true");
    expectPolicy(decide(AgentRuntime::codex, disabling, everyProvider, {}, true, CodexPolicy::declared(false)),
        {M::manualOnly, true, std::nullopt, "agents/openai.yaml disables implicit invocation."}, "declared false");
}

TEST(SkillInvocationPolicy, DevinTriggers)
{
    struct Case {
        std::string_view text;
        M mode;
    };
    // Case, order and repetition don't matter, and inline and dashed lists read alike: [User,
    // user] is simply user, hence manualOnly. An empty list, an unknown word or an empty item
    // makes the whole list unverified; the valid entries beside it are not used on their own.
    const Case cases[] = {
        {"---\ntriggers: [User, user]\n---\n", M::manualOnly},
        {"---\ntriggers:\n  - model\n  - user\n---\n", M::automatic},
        {"---\ntriggers: [MODEL]\n---\n", M::modelOnly},
        {"---\ntriggers: []\n---\n", M::unverified},
        {"---\ntriggers: [user, manual]\n---\n", M::unverified},
        {"---\ntriggers: [user, ,model]\n---\n", M::unverified},
    };
    // The opening "---" and its newline take four characters, so inserting at 4 makes the flag the
    // first line of the front matter. Each row must give the same mode despite it.
    for (const auto& c : cases) {
        // Devin ignores the portable flags.
        const std::string text = std::string(c.text).insert(4, "disable-model-invocation: true\n");
        // The result is explicit even where the mode is unverified, because a triggers list was
        // declared, though it can't be interpreted.
        expectPolicy(
            decide(AgentRuntime::devin, frontmatter(text)), {c.mode, true, std::nullopt, devinTriggers}, c.text);
    }
}

TEST(SkillInvocationPolicy, InvocationText)
{
    for (const AgentRuntime runtime : allAgentRuntimes) {
        // Codex calls a skill with "$deploy", the other four with "/deploy".
        const std::string prefix = runtime == AgentRuntime::codex ? "$" : "/";
        EXPECT_EQ(decide(runtime, {}).invocation, prefix + "deploy");
        // With no active provider the skill is not exposed, but the invocation text is still
        // filled in.
        EXPECT_EQ(decide(runtime, {}, {}).invocation, prefix + "deploy");
        // An empty name leaves the bare prefix, not an empty string.
        EXPECT_EQ(decide(runtime, {}, everyProvider, {}, true, CodexPolicy::missing(), "").invocation, prefix);
    }
}

TEST(SkillInvocationPolicy, CodexPolicyFileOnDisk)
{
    FakeHome home;
    // The reader is given the path of SKILL.md and looks for agents/openai.yaml beside it. With no
    // such file the answer is missing, which the policy code treats as the Codex default and not
    // as a problem.
    const std::string skill = home.write("skills/a/SKILL.md", "---\nname: a\n---\n").string();
    EXPECT_EQ(CodexPolicyReader::codexImplicitPolicy(skill), CodexPolicy::missing());

    // The trailing "# off" is a YAML comment and must not become part of the value.
    home.write("skills/a/agents/openai.yaml", "policy:\n  allow_implicit_invocation: false # off\n");
    EXPECT_EQ(CodexPolicyReader::codexImplicitPolicy(skill), CodexPolicy::declared(false));

    // A linked policy file is read through its resolved path.
    const std::string linked = home.write("skills/b/SKILL.md", "x").string();
    // skills/b has no policy of its own, so the false read here can only come from the file of
    // skills/a.
    home.symlink("skills/b/agents/openai.yaml", home / "skills/a/agents/openai.yaml");
    EXPECT_EQ(CodexPolicyReader::codexImplicitPolicy(linked), CodexPolicy::declared(false));

    // A broken link is nothing at that path.
    const std::string broken = home.write("skills/c/SKILL.md", "x").string();
    home.symlink("skills/c/agents/openai.yaml", home / "nowhere.yaml");
    EXPECT_EQ(CodexPolicyReader::codexImplicitPolicy(broken), CodexPolicy::missing());

    // A folder in its place, or a file over the bound, cannot be read.
    const std::string folder = home.write("skills/d/SKILL.md", "x").string();
    // Something exists at the path but can't be read as a policy, so the answer is unresolved and
    // not missing. The difference matters: missing leads to the automatic default, unresolved to
    // an unverified mode.
    home.mkdir("skills/d/agents/openai.yaml");
    EXPECT_EQ(CodexPolicyReader::codexImplicitPolicy(folder), CodexPolicy::unresolved());
    const std::string large = home.write("skills/e/SKILL.md", "x").string();
    // The setting at the top is valid and says true. Getting unresolved shows that an oversized
    // file is refused as a whole and not read up to the bound.
    home.write(
        "skills/e/agents/openai.yaml", "policy:\n  allow_implicit_invocation: true\n" + std::string(70'000, '#'));
    EXPECT_EQ(CodexPolicyReader::codexImplicitPolicy(large), CodexPolicy::unresolved());
}

TEST(SkillDocumentMetadata, FingerprintAndBound)
{
    FakeHome home;
    const std::string text = "---\nname: n\ndescription: d\n---\nBody\n";
    const auto read = SkillDocumentMetadataReader::readDocument(home.write("a/SKILL.md", text).string());
    EXPECT_EQ(read.metadata.name, "n");
    // The fingerprint covers the whole file, front matter included, so a changed description
    // alters it even if the body stays the same.
    EXPECT_EQ(read.fingerprint, sha256Hex(text));

    // The front matter takes 18 bytes (4 + 10 + 4), so the filler brings the file to exactly
    // 65,536 bytes, or 64 KiB. The size is asserted next because a slip in this sum would move the
    // test off the boundary.
    const std::string exact = "---\nname: big\n---\n" + std::string(65'536 - 18, 'x');
    ASSERT_EQ(exact.size(), 65'536U);
    const auto atBound = SkillDocumentMetadataReader::readDocument(home.write("b/SKILL.md", exact).string());
    EXPECT_EQ(atBound.metadata.name, "big");
    // A file of exactly the bound is still accepted; the limit is inclusive.
    EXPECT_TRUE(atBound.fingerprint);

    // One byte more, 65,537, is refused. Comparing the whole struct also shows that neither a name
    // nor a fingerprint is kept from a file that was too large.
    const auto over = SkillDocumentMetadataReader::readDocument(home.write("c/SKILL.md", exact + "x").string());
    EXPECT_EQ(over, SkillDocumentMetadata {.readError = SkillDocumentReadError::tooLarge});

    // Linked files are read at their target; binary and Latin-1 files are unreadable, each with its cause.
    home.symlink("d/SKILL.md", home / "a/SKILL.md");
    // A link gives the fingerprint of its target, so linked copies of a skill compare as equal.
    EXPECT_EQ(SkillDocumentMetadataReader::readDocument((home / "d/SKILL.md").string()).fingerprint, sha256Hex(text));
    // The explicit length 3 is needed, because without it the string would end at the zero byte
    // and hold just "a". A zero byte is valid UTF-8, so it needs a check apart from the encoding
    // one.
    EXPECT_EQ(SkillDocumentMetadataReader::readDocument(home.write("e/SKILL.md", std::string("a\0b", 3)).string()),
        SkillDocumentMetadata {.readError = SkillDocumentReadError::binary});
    // 0xE9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte sequence that the end
    // of the file cuts off.
    EXPECT_EQ(SkillDocumentMetadataReader::readDocument(home.write("f/SKILL.md", "caf\xe9").string()),
        SkillDocumentMetadata {.readError = SkillDocumentReadError::invalidUTF8});
    // A file that doesn't exist reports the general unreadable error and has no error of its own.
    EXPECT_EQ(SkillDocumentMetadataReader::readDocument((home / "missing/SKILL.md").string()),
        SkillDocumentMetadata {.readError = SkillDocumentReadError::unreadable});
}
