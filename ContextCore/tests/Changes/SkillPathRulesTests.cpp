#include "ContextCore/Changes/SkillPathRules.h"

#include <gtest/gtest.h>

#include "ContextCore/Audits/ManagedSkillHealth.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <utility>
#include <vector>

namespace ContextCore {
namespace {

namespace fs = std::filesystem;
using Testing::FakeHome;
using namespace std::string_literals;

constexpr std::string_view protectedSentence
    = "This folder includes protected configuration or credential files. Select a self-contained skill folder.";

std::string failure(const SkillLibraryResult<void>& result)
{
    return result ? std::string("<success>") : errorDescription(result.error());
}

class SkillPathRulesTests : public ::testing::Test {
protected:
    FakeHome home;

    SkillLibraryResult<void> safePath(const fs::path& path) const
    {
        return SkillPathRules::safePath(path, home.path().native());
    }
    SkillLibraryResult<void> writable(const fs::path& path) const
    {
        return SkillPathRules::writable(path, home.path().native());
    }
};

TEST_F(SkillPathRulesTests, SafePathLetsMissingPlacesPassAndTrustsOnlyLinksAboveTheHome)
{
    EXPECT_TRUE(safePath(home / "skills/not/yet/there"));
    EXPECT_TRUE(safePath("/"));
    EXPECT_EQ(failure(safePath(home / "skills/./a")), "Use a normalized absolute path.");

    // /home → /var/home: a home reached through a link still works, and the link is refused for
    // paths elsewhere.
    home.mkdir("var-home/al/skills/a");
    home.symlink("linked-home", home / "var-home");
    const fs::path linkedHome = home / "linked-home/al";
    EXPECT_TRUE(SkillPathRules::safePath(linkedHome / "skills/a", linkedHome.native()));
    EXPECT_EQ(failure(SkillPathRules::safePath(home / "linked-home", linkedHome.native())),
        "The path contains a symbolic link at " + (home / "linked-home").string()
            + ". Select its physical source from the library.");
    home.symlink("var-home/al/skills/b", home / "var-home/al/skills/a");
    EXPECT_EQ(failure(SkillPathRules::safePath(linkedHome / "skills/b/SKILL.md", linkedHome.native())),
        "The path contains a symbolic link at " + (linkedHome / "skills/b").string()
            + ". Select its physical source from the library.");
}

TEST_F(SkillPathRulesTests, WritableRefusesOutsideOwnersBeforeThePathChecks)
{
    const std::string managed = "This definition is maintained by agent-config. Change its canonical source or "
                                "patch and run agent-config sync; do not edit its installed copy here.";
    const std::string owned = "This skill is managed by its plugin or system owner. Use that owner to change it.";
    EXPECT_EQ(failure(writable(home / ".local/share/agent-config/skills/x/SKILL.md")), managed);
    EXPECT_EQ(failure(writable(home / ".local/share/agent-config/src/x/.env")), managed);
    EXPECT_EQ(failure(writable(home / ".claude/plugins/cache/p/skills/x/SKILL.md")), owned);
    EXPECT_EQ(failure(writable("/usr/share/skills/x/SKILL.md")), owned);
    EXPECT_EQ(failure(writable(home / "skills/.ssh/x")), protectedSentence);
    EXPECT_TRUE(writable(home / "skills/x/SKILL.md"));

    // A link that resolves into the managed area counts too.
    home.mkdir(".local/share/agent-config/skills/tool");
    home.symlink("skills/tool", home / ".local/share/agent-config/skills/tool");
    EXPECT_TRUE(ManagedSkillHealth::isManagedPath((home / "skills/tool/SKILL.md").string()));
    EXPECT_FALSE(ManagedSkillHealth::isManagedPath((home / ".local/share/agent-config/skills").string()));
    EXPECT_TRUE(ManagedSkillHealth::isManagedPath("/h/x/../.local/share/agent-config/src/a"));
}

TEST(SkillPathRulesValidateTests, FrontMatterRules)
{
    const std::string name = "Frontmatter needs a non-empty name field.";
    const std::string description = "Frontmatter needs a non-empty description field.";
    const std::string block = "SKILL.md needs a closed YAML frontmatter block.";
    const std::string size = "Skill content must be UTF-8 text under 256 KiB.";
    std::string largest = "---\nname: a\ndescription: b\n---\n";
    largest.append(262'144 - largest.size(), 'x');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"---\nname: a\ndescription: b\n---\n", ""},
        {"---\r\nname: a\r\ndescription: b\r\n---\r\nbody", ""},
        {"---\u2028name: a\u2029description: b\u0085---", ""},
        {"---\nname:\t a \ndescription: \u3000\ndescription: later\n---", ""},
        {largest, ""},
        {largest + "x", size},
        {"---\nname: a\ndescription: b\n---\n\0"s, size},
        {"---\nname: \xff\n---", size},
        {"", block},
        {"---\nname: a\ndescription: b\n", block},
        {"\n---\nname: a\ndescription: b\n---", block},
        {"--- \nname: a\ndescription: b\n---", block},
        {"---\n name: x\ndescription: b\n---", name},
        {"---\nName: x\ndescription: b\n---", name},
        {"---\nname: \t\ndescription: b\n---", name},
        {"---\nname: a\n---\ndescription: b\n", description},
        {"---\nname: a\ndescription:   \n---", description},
        {"\xEF\xBB\xBF---\nname: a\ndescription: b\n---", ""},
    };
    for (const auto& [text, expected] : cases) {
        const auto result = SkillPathRules::validate(text);
        EXPECT_EQ(result ? std::string() : errorDescription(result.error()), expected) << text;
    }
}

} // namespace
} // namespace ContextCore
