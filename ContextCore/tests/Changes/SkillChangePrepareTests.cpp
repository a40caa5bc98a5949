/*
 * Checks what a skill change looks like once it is prepared and before it is applied: the plan's
 * title, paths, before and after values, listed file changes and stored fingerprints, or the exact
 * sentence returned when the change is refused. Tests lay out real folders, links and permission
 * bits below a fake home, call the prepare methods of one SkillLibraryManager and compare the
 * results. An accepted plan stays pending in that manager under its id, and a refused request must
 * add none. Preparing must also leave the disk alone, so several tests assert that the history
 * folder or the destination does not exist afterwards.
 */
#include "ContextCore/Changes/SkillConsolidationBoundary.h"
#include "ContextCore/Changes/SkillLibraryManager.h"

#include <gtest/gtest.h>

#include "ContextCore/Support/Process.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/SystemTool.h"

namespace ContextCore {
namespace {

namespace fs = std::filesystem;
using Operation = SkillChangePlan::Operation;
using Testing::FakeHome;
using Testing::systemTool;

// The frontmatter name is "review", yet the tests also create folders called "a" or "0-x" from
// this text and expect success, so a plan does not depend on the two names agreeing.
constexpr std::string_view validSkill = "---\nname: review\ndescription: Reviews code.\n---\nBody\n";
// Must match the product text character for character, because the checkout tests compare whole
// sentences.
constexpr std::string_view independentSentence
    = "Independent repository or worktree copy. Replacing it with an external link would make this checkout "
      "depend on another location. Keep it independent; migrate shared ownership separately.";

// Turns either outcome into a string, so one EXPECT_EQ can cover both. A request that should have
// been refused but was accepted shows up as "<success>" against the expected sentence, and the
// ASSERT lines stream the same text as their explanation.
template <class T> std::string failure(const std::expected<T, SkillLibraryError>& result)
{
    return result ? std::string("<success>") : errorDescription(result.error());
}

// Gives valid frontmatter that differs from validSkill even for the name "review", which lets an
// edit have a real before and after.
std::string skillText(const std::string& name)
{
    return "---\nname: " + name + "\ndescription: Does " + name + ".\n---\n";
}

class SkillChangePrepareTests : public ::testing::Test {
protected:
    // Has to stay above the manager: members are initialised in declaration order, and the
    // manager's constructor arguments are computed from this one. A new fixture is built for each
    // test, so pending plans do not carry over between tests.
    FakeHome home;
    SkillLibraryManager manager {home / "history", home.path()};

    // Writes <relative>/SKILL.md and returns the SKILL.md path.
    fs::path skill(const std::string& relative, std::string_view text = validSkill) const
    {
        return home.write(relative + "/SKILL.md", text);
    }

    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, so
    // the calling test is marked as failed but carries on with its next line.
    void git(const fs::path& folder, std::vector<std::string> arguments) const
    {
        // HOME points at the fake home, so git looks there for user settings instead of in the
        // developer's account. The author and committer values let the commit in the worktree test
        // succeed without any configured identity.
        ProcessRequest request {systemTool("git"), std::move(arguments), folder,
            {{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}, {"GIT_AUTHOR_NAME", "T"},
                {"GIT_AUTHOR_EMAIL", "t@example.invalid"}, {"GIT_COMMITTER_NAME", "T"},
                {"GIT_COMMITTER_EMAIL", "t@example.invalid"}}};
        const auto result = runProcess(request);
        ASSERT_TRUE(result.has_value() && result->exitStatus == 0) << "git failed in " << folder;
    }

    // Nothing but the skills the test wrote: preparing never writes.
    void expectNoHistory() const { EXPECT_FALSE(fs::exists(home / "history")); }
};

// ---- Content changes -----------------------------------------------------------------------------

TEST_F(SkillChangePrepareTests, CreateAcceptsOnlyTheFolderNameRule)
{
    // One sentence answers every bad name, whether the cause is length, case, a forbidden
    // character or a leading hyphen, so the loop below needs just a flag for each name.
    const std::string rule = "Use a skill folder name of 1\u201364 lowercase letters, numbers, or hyphens.";
    // The lengths sit on both sides of the limit: 1 and 64 characters pass, 0 and 65 fail. A digit
    // may come first but a hyphen may not. The name with a trailing newline catches a pattern
    // match whose end anchor also accepts the position before a final newline, and "a/b" would
    // otherwise reach into a subfolder.
    const std::vector<std::pair<std::string, bool>> names = {
        {"a", true},
        {"0-x", true},
        {std::string(64, 'k'), true},
        {"", false},
        {std::string(65, 'k'), false},
        {"-a", false},
        {"My-Skill", false},
        {"a_b", false},
        {"a.b", false},
        {"abc\n", false},
        {"a/b", false},
    };
    for (const auto& [name, accepted] : names) {
        const auto plan = manager.prepareCreate(home / "skills", name, validSkill);
        EXPECT_EQ(failure(plan), accepted ? "<success>" : rule) << name;
    }
}

// The successful plan is examined first, while the skills folder does not exist yet. The refusals
// come afterwards because they need that folder to hold something.
TEST_F(SkillChangePrepareTests, CreatePlansOneNewFileAndWritesNothing)
{
    const auto plan = manager.prepareCreate(home / "skills", "review", validSkill);
    ASSERT_TRUE(plan) << failure(plan);
    EXPECT_EQ(plan->title, "Install local skill");
    EXPECT_EQ(plan->destination, (home / "skills/review").string());
    EXPECT_EQ(
        plan->detail, "1 files \u00B7 1 added \u00B7 0 changed \u00B7 0 removed. Imported scripts are not executed.");
    EXPECT_EQ(plan->before, "");
    EXPECT_EQ(plan->after, validSkill);
    EXPECT_EQ(plan->fileChanges, std::vector<std::string> {"Added: SKILL.md"});
    EXPECT_EQ(plan->operation, Operation::create);
    // Both fingerprints are empty because a new skill has no earlier state that could be compared
    // later.
    EXPECT_EQ(plan->expected, std::nullopt);
    EXPECT_EQ(plan->targetExpected, std::nullopt);
    EXPECT_EQ(plan->files, (SkillFileTree {{"SKILL.md", std::string(validSkill)}}));
    EXPECT_TRUE(plan->permissions.empty());
    // The manager must hold an equal copy under the plan's id, since the id is what a caller uses
    // to find the plan again.
    EXPECT_EQ(manager.pendingPlan(plan->id), *plan);
    // Must run before the writes below, which create the skills folder themselves.
    EXPECT_FALSE(fs::exists(home / "skills"));
    expectNoHistory();

    EXPECT_EQ(failure(manager.prepareCreate(home / "skills", "bad", "---\nname: x\n---\n")),
        "Frontmatter needs a non-empty description field.");
    // Puts a plain file at the destination rather than a folder. The refusal speaks of a skill
    // folder all the same, so anything occupying the name blocks the creation.
    home.write("skills/taken");
    EXPECT_EQ(failure(manager.prepareCreate(home / "skills", "taken", validSkill)),
        "That skill folder already exists. Select it in the library to update it.");
    // The destination's own path check runs first and names a link standing there, dangling or not,
    // for a created and an imported skill alike.
    home.symlink("skills/gone", home / "nowhere");
    // The link's target does not exist, and fs::exists follows links, so it would report this
    // place as free. The expected sentence therefore names the link itself and shows that the path
    // check noticed it.
    const std::string linkSentence = "The path contains a symbolic link at " + (home / "skills/gone").string()
        + ". Select its physical source from the library.";
    EXPECT_EQ(failure(manager.prepareCreate(home / "skills", "gone", validSkill)), linkSentence);
    home.write("incoming/gone/SKILL.md", validSkill);
    // The import is given only the parent folder as destination. It takes the last part of the
    // source path, "gone", as the skill name and so meets the same dangling link.
    EXPECT_EQ(failure(manager.prepareImport(home / "incoming/gone", home / "skills")), linkSentence);
    EXPECT_TRUE(fs::is_symlink(home / "skills/gone"));
    // Five requests were made and one was accepted, so the count of 1 shows that the four refusals
    // left no pending plan behind.
    EXPECT_EQ(manager.pendingPlanCount(), 1u);
}

// An import takes its folder name from the source and records the permission bits of every file
// next to its content, keyed by the path relative to the skill folder.
TEST_F(SkillChangePrepareTests, ImportCopiesTheTreeWithItsBitsUnderTheSourceName)
{
    const fs::path source = skill("incoming/helper").parent_path();
    const fs::path script = home.write("incoming/helper/scripts/run.sh", "echo\n");
    // The two files get different modes, so a plan that applied one fixed mode to everything, or
    // swapped the two, would fail the comparison below.
    fs::permissions(script, fs::perms(0750));
    fs::permissions(source / "SKILL.md", fs::perms(0640));

    const auto plan = manager.prepareImport(source, home / "skills");
    ASSERT_TRUE(plan) << failure(plan);
    EXPECT_EQ(plan->destination, (home / "skills/helper").string());
    EXPECT_EQ(plan->permissions, (SkillFilePermissions {{"SKILL.md", 0640}, {"scripts/run.sh", 0750}}));
    EXPECT_EQ(plan->fileChanges, (std::vector<std::string> {"Added: SKILL.md", "Added: scripts/run.sh"}));
    EXPECT_EQ(
        plan->detail, "2 files \u00B7 2 added \u00B7 0 changed \u00B7 0 removed. Imported scripts are not executed.");

    // The destination was free when the first plan was prepared and is taken now, so the same
    // request has to be refused the second time.
    skill("skills/helper");
    EXPECT_EQ(failure(manager.prepareImport(source, home / "skills")),
        "That skill folder already exists. Select it in the library to update it.");
    // Aims at the unused folder "other", because "skills" is already occupied by now and would
    // give the earlier refusal instead of the one about protected files.
    home.write("incoming/helper/.env", "TOKEN=x");
    EXPECT_EQ(failure(manager.prepareImport(source, home / "other")),
        "This folder includes protected configuration or credential files. Select a self-contained skill folder.");
}

// The installed skill holds SKILL.md, notes.txt and scripts/run.sh, and the incoming one lacks
// notes.txt and has a different script. SKILL.md is the same in both and is left out of the change
// list. The detail line counts the two listed changes as 1 changed and 1 removed, with 0 added.
TEST_F(SkillChangePrepareTests, UpdateListsChangesInPathOrderWithBothPiecesOfEvidence)
{
    const fs::path target = skill("skills/review");
    home.write("skills/review/scripts/run.sh", "echo old\n");
    home.write("skills/review/notes.txt", "notes\n");
    skill("incoming/review");
    home.write("incoming/review/scripts/run.sh", "echo new\n");

    // Both values are read before preparing, as independent evidence of the old state. The tree
    // yields the plan's expected fingerprint, and the folder fingerprint becomes targetExpected.
    const auto oldTree = manager.tree(target.parent_path());
    const auto oldFolder = manager.folderFingerprint(target.parent_path());
    ASSERT_TRUE(oldTree && oldFolder);

    const auto plan = manager.prepareUpdate(target, home / "incoming/review");
    ASSERT_TRUE(plan) << failure(plan);
    EXPECT_EQ(plan->title, "Update from folder");
    EXPECT_EQ(plan->destination, (home / "skills/review").string());
    EXPECT_EQ(plan->fileChanges, (std::vector<std::string> {"Removed: notes.txt", "Modified: scripts/run.sh"}));
    EXPECT_EQ(plan->detail,
        "2 files \u00B7 0 added \u00B7 1 changed \u00B7 1 removed. The previous folder is retained for recovery. "
        "Existing links continue to point here.");
    EXPECT_EQ(plan->before, validSkill);
    EXPECT_EQ(plan->after, validSkill);
    EXPECT_EQ(plan->operation, Operation::update);
    EXPECT_EQ(plan->expected, SkillLibraryManager::fingerprint(*oldTree));
    EXPECT_EQ(plan->targetExpected, *oldFolder);
    EXPECT_EQ(plan->files.at("scripts/run.sh"), "echo new\n");

    // The file name is compared with its exact case. On a file system that ignores case this path
    // would open the real SKILL.md, so the refusal must come from the name and not from a failed
    // read.
    EXPECT_EQ(failure(manager.prepareUpdate(home / "skills/review/skill.md", home / "incoming/review")),
        "Only SKILL.md can be edited.");
    // The folder "incoming" holds a skill one level further down but no SKILL.md of its own, and
    // the search does not descend to find one.
    EXPECT_EQ(
        failure(manager.prepareUpdate(target, home / "incoming")), "Select one skill folder containing SKILL.md.");
}

// Saving unchanged text is still accepted and listed as modified. The evidence is the hash of the
// current SKILL.md text, not a fingerprint of the whole folder as for an update, so it covers the
// edited file alone.
TEST_F(SkillChangePrepareTests, EditKeepsTheCurrentTextAsEvidence)
{
    const fs::path target = skill("skills/review");
    const auto same = manager.prepareEdit(target, validSkill);
    ASSERT_TRUE(same) << failure(same);
    EXPECT_EQ(same->title, "Save skill content");
    EXPECT_EQ(same->destination, target.string());
    EXPECT_EQ(same->before, same->after);
    EXPECT_EQ(same->expected, sha256Hex(validSkill));
    EXPECT_EQ(same->fileChanges, std::vector<std::string> {"Modified: SKILL.md"});
    EXPECT_EQ(same->operation, Operation::edit);
    EXPECT_EQ(same->files, (SkillFileTree {{"SKILL.md", std::string(validSkill)}}));

    const auto other = manager.prepareEdit(target, skillText("review"));
    ASSERT_TRUE(other);
    // Preparing again for the same file gives a new id and does not replace the earlier plan, so
    // both stay pending side by side.
    EXPECT_NE(other->id, same->id);
    EXPECT_EQ(manager.pendingPlanCount(), 2u);

    EXPECT_EQ(
        failure(manager.prepareEdit(home / "skills/review/skill.md", validSkill)), "Only SKILL.md can be edited.");
    EXPECT_EQ(
        failure(manager.prepareEdit(target, "no front matter")), "SKILL.md needs a closed YAML frontmatter block.");
    std::string large(validSkill);
    // Pads the text to a total of 262,145 bytes, one more than 256 * 1024 = 262,144. The filler
    // goes after the frontmatter, which stays valid, so size is the only reason left for a
    // refusal.
    large.append(262'145 - large.size(), 'x');
    const fs::path big = skill("skills/big", large);
    // The replacement text is small here. It is the file already on disk that is too large, so the
    // limit applies to reading the current content as well.
    EXPECT_EQ(failure(manager.prepareEdit(big, validSkill)), "This document exceeds the editable size limit.");
    EXPECT_EQ(failure(manager.prepareEdit(home / "skills/missing/SKILL.md", validSkill)),
        "The file could not be read. It may have moved or become unavailable.");
    expectNoHistory();
}

// ---- Placement changes ---------------------------------------------------------------------------

TEST_F(SkillChangePrepareTests, ArchiveListsEveryFileInPathOrder)
{
    // The expected order is by byte value of the relative path: the capital S of SKILL.md sorts
    // before lower-case letters, then "a/z.txt" comes before "b.txt". Files in subfolders are
    // mixed in by full path and not grouped after the top level.
    const fs::path target = skill("skills/review");
    home.write("skills/review/b.txt", "b");
    home.write("skills/review/a/z.txt", "z");
    const auto plan = manager.prepareArchive(target);
    ASSERT_TRUE(plan) << failure(plan);
    EXPECT_EQ(plan->title, "Archive skill");
    EXPECT_EQ(plan->destination, (home / "skills/review").string());
    EXPECT_EQ(
        plan->fileChanges, (std::vector<std::string> {"Archive: SKILL.md", "Archive: a/z.txt", "Archive: b.txt"}));
    EXPECT_EQ(plan->before, validSkill);
    EXPECT_EQ(plan->after, "");
    EXPECT_EQ(plan->expected, SkillLibraryManager::fingerprint(*manager.tree(target.parent_path())));
    EXPECT_EQ(plan->source, std::nullopt);
}

// The second argument names the parent folder, and the skill's own folder name is added to it.
// Linking into "skills" therefore means "skills/review", which is the source itself and already
// exists.
TEST_F(SkillChangePrepareTests, LinkRefusesOccupiedAndInnerPlaces)
{
    const fs::path target = skill("skills/review");
    EXPECT_EQ(failure(manager.prepareLink(target, home / "skills")),
        "The destination already exists. Nothing will be overwritten.");
    EXPECT_EQ(
        failure(manager.prepareLink(target, home / "skills/review/nested")), "A skill cannot be linked inside itself.");
    // This link dangles, so the destination would look free to a check that follows links. The
    // refusal has to name the link.
    home.symlink("agents/review", home / "nowhere");
    EXPECT_EQ(failure(manager.prepareLink(target, home / "agents")),
        "The path contains a symbolic link at " + (home / "agents/review").string()
            + ". Select its physical source from the library.");

    const auto plan = manager.prepareLink(target, home / "claude/skills");
    ASSERT_TRUE(plan) << failure(plan);
    const std::string folder = (home / "skills/review").string();
    EXPECT_EQ(plan->title, "Share skill by link");
    EXPECT_EQ(plan->destination, (home / "claude/skills/review").string());
    EXPECT_EQ(plan->detail,
        "Creates one directory link to " + folder
            + ". No second copy. Invocation remains governed by the receiving agent.");
    EXPECT_EQ(plan->before, "");
    EXPECT_EQ(plan->after, folder);
    EXPECT_EQ(plan->fileChanges, std::vector<std::string> {"New directory link"});
    // A link plan records the hash of the SKILL.md text, whereas a move records the fingerprint of
    // the complete folder.
    EXPECT_EQ(plan->expected, sha256Hex(validSkill));
    EXPECT_EQ(plan->source, folder);
    EXPECT_EQ(plan->operation, Operation::link);
    EXPECT_FALSE(fs::exists(home / "claude"));
}

// An occupied place and a place inside the skill get the same sentence. Moving to "skills/review"
// means "skills/review/review", which does not exist but lies inside the folder being moved, so a
// check for occupancy alone would let it through.
TEST_F(SkillChangePrepareTests, MoveNeedsAnUnoccupiedPlaceOutsideTheSkill)
{
    const std::string sentence = "Choose an unoccupied destination outside the source skill.";
    const fs::path target = skill("skills/review");
    home.write("taken/review");
    EXPECT_EQ(failure(manager.prepareMove(target, home / "taken")), sentence);
    EXPECT_EQ(failure(manager.prepareMove(target, home / "skills/review")), sentence);
    EXPECT_EQ(failure(manager.prepareMove(target, home / "skills/review/deeper")), sentence);

    const auto plan = manager.prepareMove(target, home / "library");
    ASSERT_TRUE(plan) << failure(plan);
    const std::string folder = (home / "skills/review").string();
    const std::string destination = (home / "library/review").string();
    EXPECT_EQ(plan->title, "Move skill and preserve access");
    EXPECT_EQ(plan->destination, destination);
    // For a move, before and after hold the old and new folder paths, not the SKILL.md texts that
    // an update or edit puts there.
    EXPECT_EQ(plan->before, folder);
    EXPECT_EQ(plan->after, destination);
    EXPECT_EQ(plan->fileChanges,
        (std::vector<std::string> {
            "Move complete folder to: " + destination, "Keep original access through a link: " + folder}));
    // Taking the fingerprint after preparing gives the same value, because preparing has not
    // touched the folder.
    EXPECT_EQ(plan->expected, *manager.folderFingerprint(folder));
    EXPECT_EQ(plan->source, folder);
    EXPECT_EQ(plan->operation, Operation::move);
}

// The first argument is the copy to be replaced by a link and the second is the source that stays.
// Swapping them would archive the wrong folder, which is why the destination, source and both
// listed lines are checked.
TEST_F(SkillChangePrepareTests, ConsolidationNeedsTwoSeparateIdenticalFolders)
{
    const fs::path duplicate = skill("a/review");
    const fs::path canonical = skill("b/review");
    const fs::path nested = skill("a/review/inner");

    EXPECT_EQ(
        failure(manager.prepareConsolidation(duplicate, duplicate)), "Choose two separate physical skill folders.");
    // The nested skill lies inside the other folder, so archiving one would affect the other. The
    // two paths differ, but they do not count as separate.
    EXPECT_EQ(failure(manager.prepareConsolidation(nested, duplicate)), "Choose two separate physical skill folders.");
    EXPECT_EQ(
        failure(manager.prepareConsolidation(home / "a/review/README.md", canonical)), "Only SKILL.md can be edited.");

    // The nested skill makes the first copy differ; a twin without it is identical.
    const fs::path twin = skill("c/review");
    const auto plan = manager.prepareConsolidation(twin, canonical);
    ASSERT_TRUE(plan) << failure(plan);
    const std::string twinFolder = (home / "c/review").string();
    const std::string canonicalFolder = (home / "b/review").string();
    EXPECT_EQ(plan->title, "Consolidate identical skill folder");
    EXPECT_EQ(plan->destination, twinFolder);
    EXPECT_EQ(plan->before, twinFolder);
    EXPECT_EQ(plan->after, canonicalFolder);
    EXPECT_EQ(plan->fileChanges,
        (std::vector<std::string> {
            "Keep source: " + canonicalFolder, "Archive copy and replace with link: " + twinFolder}));
    EXPECT_EQ(plan->expected, *manager.folderFingerprint(canonicalFolder));
    // The copies are identical, so the fingerprint of the kept source and that of the folder to be
    // replaced are the same value.
    EXPECT_EQ(plan->targetExpected, plan->expected);
    EXPECT_EQ(plan->source, canonicalFolder);
    EXPECT_EQ(plan->operation, Operation::consolidate);

    // Copies differing only in one file's bits are not identical.
    const fs::path script = home.write("c/review/run.sh", "echo\n");
    home.write("b/review/run.sh", "echo\n");
    // The scripts have the same bytes and differ in mode alone, 0755 against 0644. This shows that
    // the comparison includes permission bits and not just names and contents.
    fs::permissions(script, fs::perms(0755));
    fs::permissions(home / "b/review/run.sh", fs::perms(0644));
    EXPECT_EQ(failure(manager.prepareConsolidation(twin, canonical)),
        "Complete folders differ: instructions, support files, directory structure, or permissions. Review the "
        "differences before merging.");
}

// What matters is the direction of the resulting link. A copy inside a checkout must not become a
// link that leaves it, while a copy outside may point into a checkout, and two copies within one
// checkout may be merged.
TEST_F(SkillChangePrepareTests, ACopyInsideACheckoutStaysIndependent)
{
    const fs::path repository = home.mkdir("repo");
    git(repository, {"init", "-q"});
    const fs::path inRepository = skill("repo/skills/review");
    const fs::path outside = skill("library/review");
    const fs::path alsoInRepository = skill("repo/other/review");

    EXPECT_EQ(SkillConsolidationBoundary::repositoryRoot(inRepository.string()), repository.string());
    EXPECT_EQ(SkillConsolidationBoundary::repositoryRoot(outside.string()), std::nullopt);
    EXPECT_EQ(failure(manager.prepareConsolidation(inRepository, outside)), independentSentence);
    EXPECT_TRUE(manager.prepareConsolidation(outside, inRepository));
    EXPECT_TRUE(manager.prepareConsolidation(inRepository, alsoInRepository));

    // A linked worktree has a ".git" file, and is a checkout of its own.
    git(repository, {"add", "."});
    // The worktree gets its files from a commit, so the skills have to be committed before it is
    // added. Otherwise it would contain no copy to compare.
    git(repository, {"commit", "-q", "-m", "skills"});
    git(repository, {"worktree", "add", "-q", (home / "worktree").string()});
    ASSERT_TRUE(fs::is_regular_file(home / "worktree/.git"));
    const fs::path inWorktree = home / "worktree/skills/review/SKILL.md";
    EXPECT_EQ(SkillConsolidationBoundary::repositoryRoot(inWorktree.string()), (home / "worktree").string());
    // Both folders belong to the same repository history but have different checkout roots, so a
    // link from one to the other still crosses a boundary.
    EXPECT_EQ(SkillConsolidationBoundary::reason(inWorktree.string(), inRepository.string()), independentSentence);
    EXPECT_EQ(failure(manager.prepareConsolidation(inWorktree, inRepository)), independentSentence);
}

// The link text is relative: from "claude/skills", two steps up lead to the home, and from there
// to "skills/review". The plan must keep this raw text as its evidence and not the resolved path.
TEST_F(SkillChangePrepareTests, UnlinkTakesOnlyLinksAndLeavesAgentConfigLinksAlone)
{
    skill("skills/review");
    home.mkdir("claude/skills");
    const fs::path link = home.symlink("claude/skills/review", "../../skills/review");

    const auto plan = manager.prepareUnlink(link);
    ASSERT_TRUE(plan) << failure(plan);
    EXPECT_EQ(plan->title, "Remove exposure link");
    EXPECT_EQ(plan->destination, link.string());
    EXPECT_EQ(plan->before, "../../skills/review");
    EXPECT_EQ(plan->expected, "../../skills/review");
    EXPECT_EQ(plan->after, "");
    EXPECT_EQ(plan->fileChanges, std::vector<std::string> {"Remove directory link only"});
    EXPECT_EQ(plan->operation, Operation::unlink);

    EXPECT_EQ(failure(manager.prepareUnlink(home / "skills/review")),
        "Only a directory link can be removed here. The physical source is never removed by this action.");

    // Checked before anything else, even for a path that does not exist or sits under a protected name.
    const std::string managed
        = "This link is maintained by agent-config. Change its registered targets through that manager.";
    EXPECT_EQ(failure(manager.prepareUnlink(home / ".local/share/agent-config/skills/x/.env")), managed);
    home.mkdir(".local/share/agent-config/src/tool");
    // This link itself stands outside the managed folder and just points into it, so the target
    // has to be examined as well as the link's own path.
    const fs::path managedLink = home.symlink("claude/skills/tool", home / ".local/share/agent-config/src/tool");
    EXPECT_EQ(failure(manager.prepareUnlink(managedLink)), managed);
    // Of the four requests, the first alone produced a plan.
    EXPECT_EQ(manager.pendingPlanCount(), 1u);
    expectNoHistory();
}

} // namespace
} // namespace ContextCore
