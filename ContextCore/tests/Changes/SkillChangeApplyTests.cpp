/*
 * Applies and restores skill changes of nine kinds in a throwaway home and checks what is left on
 * disk, in the history folder and in the receipts. A `Scene` prepares a plan for a kind and names
 * the places it alters; a test records the state of those places as strings, applies or restores
 * by id, and compares. Prepare must come before apply, and apply before restore. Interference
 * comes from edits between these calls, a child process killed at a chosen step, a failing folder
 * sync, a file size limit and a second manager over the same history.
 */
#include "ContextCore/Changes/SkillLibraryManager.h"

#include <gtest/gtest.h>

#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/Process.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/KilledSave.h"
#include "ContextCore/tests/TestSupport/SystemTool.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ContextCore {
namespace {

namespace fs = std::filesystem;
using Operation = SkillChangePlan::Operation;
using Testing::FakeHome;

constexpr std::string_view validSkill = "---\nname: review\ndescription: Reviews code.\n---\nBody\n";
constexpr std::string_view newSkill = "---\nname: review\ndescription: Reviews code better.\n---\nNew body\n";

// Turns either outcome into one string, so an expectation can compare it with a sentence and a
// mismatch prints the real reason. `<success>` is what a test sees when a refusal was expected but
// the call went through.
template <class T> std::string failure(const std::expected<T, SkillLibraryError>& result)
{
    return result ? std::string("<success>") : errorDescription(result.error());
}

// Stops the process with SIGKILL after the given number of file-system steps: what a crash leaves.
class KillingManager : public SkillLibraryManager {
public:
    using SkillLibraryManager::SkillLibraryManager;
    // Minus one turns killing off. The count runs just while this is zero or more, because the
    // condition in `didChangeFileSystem` stops before the increment otherwise: an apply done
    // beforehand in the parent uses up no steps, and a restore killed later counts from 1. Zero
    // would not kill either, as the count is already 1 when first compared.
    int killAfter = -1;

protected:
    void didChangeFileSystem() const override
    {
        // SIGKILL cannot be caught, so no destructor, buffer flush or cleanup code runs after it
        // and the disk stays as the last step left it.
        if (killAfter >= 0 && ++steps_ == killAfter)
            ::kill(::getpid(), SIGKILL);
    }

private:
    // Mutable because the hook is const. A forked child advances its own copy, so the parent's
    // count stays as it was.
    mutable int steps_ = 0;
};

// Calls `onStep` with the step's number after every file-system step of apply and restore.
class SteppingManager : public SkillLibraryManager {
public:
    using SkillLibraryManager::SkillLibraryManager;
    std::function<void(int)> onStep;

protected:
    void didChangeFileSystem() const override
    {
        ++steps_;
        if (onStep)
            onStep(steps_);
    }

private:
    mutable int steps_ = 0;
};

// What stands at a place: nothing, a link and its target, a folder's fingerprint or a file's digest
// and bits.
std::string describe(const SkillLibraryManager& manager, const fs::path& path)
{
    struct stat status { };
    // `lstat` looks at the link itself, so a link to a folder is described as a link and a
    // dangling one is not taken for absent.
    if (::lstat(path.c_str(), &status) != 0)
        return "absent";
    if (S_ISLNK(status.st_mode))
        return "link:" + fs::read_symlink(path).string();
    if (S_ISDIR(status.st_mode)) {
        // The fingerprint stands for the folder's content wherever it lies, so a folder that was
        // moved compares equal to its earlier description; tests use this to find a replaced
        // folder in the history.
        const auto print = manager.folderFingerprint(path);
        return print ? "folder:" + *print : "unreadable folder";
    }
    // The mask keeps the permission, set-id and sticky bits and drops the file type, so a change
    // of mode alone gives a different description.
    return "file:" + SkillLibraryManager::digest(Testing::readFile(path)) + ":"
        + std::to_string(status.st_mode & 07777);
}

// The description of every item directly in the history folder except receipts.
std::multiset<std::string> historyItems(const SkillLibraryManager& manager)
{
    // A multiset, because two parked items may have the same content and both must be counted.
    // With the error code passed in, a history folder that does not exist yet gives an empty set
    // instead of throwing.
    std::multiset<std::string> items;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(manager.storage(), error)) {
        if (entry.path().extension() != ".json")
            items.insert(describe(manager, entry.path()));
    }
    return items;
}

// A policy plan as the invocation editor makes it: the folder's files with SKILL.md rewritten.
std::optional<UUID> preparePolicy(SkillLibraryManager& manager, const fs::path& folder, std::string_view text)
{
    const auto files = manager.tree(folder);
    if (!files)
        return std::nullopt;
    SkillChangePlan plan;
    plan.id = UUID::random();
    plan.title = "Set Claude invocation";
    plan.destination = folder.string();
    plan.operation = Operation::policy;
    // Describes the folder as it stands now, not the result, so it is taken from the unmodified
    // tree before the text of SKILL.md is replaced below.
    plan.expected = SkillLibraryManager::fingerprint(*files);
    plan.files = *files;
    plan.files["SKILL.md"] = std::string(text);
    // Hands the plan to the manager's pending plans; apply is later given just the id, which is
    // why the id is what callers get back.
    return manager.remember(plan).id;
}

// One home with a skill ready for each kind of change; `prepare` gives the plan and the places whose
// state the change alters.
struct Scene {
    // Declared ahead of the manager, whose initialiser reads its path; members are built in this
    // order and torn down in reverse.
    FakeHome home;
    KillingManager manager {home / "history", home.path()};

    fs::path skill(const std::string& relative, std::string_view text = validSkill) const
    {
        // Gives each skill a nested script beside SKILL.md, so folder comparisons cover more than
        // one file. The returned path is that of SKILL.md; callers take its parent for the folder.
        home.write(relative + "/scripts/run.sh", "echo run\n");
        return home.write(relative + "/SKILL.md", text);
    }

    struct Prepared {
        std::optional<UUID> id;
        // Main place first. The crash tests rely on that order: for a move or a consolidation, the
        // second place is what the link left at the first one points to.
        std::vector<fs::path> places;
        std::string failure;
    };

    Prepared prepare(Operation operation)
    {
        // Keeps the error sentence when preparing failed, so a test's first assertion can print
        // it; the id is then empty and no places are given.
        const auto take
            = [](const std::expected<SkillChangePlan, SkillLibraryError>& plan, std::vector<fs::path> places) {
                  return plan ? Prepared {plan->id, std::move(places), {}}
                              : Prepared {std::nullopt, {}, errorDescription(plan.error())};
              };
        switch (operation) {
        case Operation::create:
            return take(manager.prepareCreate(home / "skills", "fresh", validSkill), {home / "skills/fresh"});
        case Operation::edit: {
            const fs::path file = skill("skills/review");
            // Tighter than the mode a new file normally gets, so a rewrite that lost the mode
            // would show.
            fs::permissions(file, fs::perms(0600));
            return take(manager.prepareEdit(file, newSkill), {file});
        }
        case Operation::update: {
            const fs::path file = skill("skills/review");
            // The incoming copy has no scripts folder but brings `notes.md`, so the two trees
            // differ in more than the text of SKILL.md.
            home.write("incoming/review/SKILL.md", newSkill);
            home.write("incoming/review/notes.md", "notes\n");
            return take(manager.prepareUpdate(file, home / "incoming/review"), {file.parent_path()});
        }
        case Operation::archive: {
            const fs::path file = skill("skills/review");
            return take(manager.prepareArchive(file), {file.parent_path()});
        }
        case Operation::link: {
            const fs::path file = skill("skills/review");
            return take(manager.prepareLink(file, home / "other"), {home / "other/review"});
        }
        case Operation::unlink: {
            skill("skills/review");
            const fs::path link = home.symlink("other/review", home / "skills/review");
            // The link's target is watched too, so an unlink that reached through the link and
            // disturbed the real folder would fail the comparison after restore.
            return take(manager.prepareUnlink(link), {link, home / "skills/review"});
        }
        case Operation::move: {
            const fs::path file = skill("skills/review");
            return take(manager.prepareMove(file, home / "moved"), {file.parent_path(), home / "moved/review"});
        }
        case Operation::consolidate: {
            const fs::path duplicate = skill("a/review");
            const fs::path canonical = skill("b/review");
            return take(
                manager.prepareConsolidation(duplicate, canonical), {duplicate.parent_path(), canonical.parent_path()});
        }
        case Operation::policy: {
            skill("skills/review");
            const auto id = preparePolicy(manager, home / "skills/review", newSkill);
            return Prepared {id, {home / "skills/review"}, id ? "" : "tree failed"};
        }
        }
        return {};
    }

    std::vector<std::string> states(const std::vector<fs::path>& places) const
    {
        std::vector<std::string> result;
        for (const fs::path& place : places)
            result.push_back(describe(manager, place));
        return result;
    }
};

// The loops over kinds draw on this list. A new kind needs an entry here, a case in
// `Scene::prepare` and a row in the round-trip table, whose `at` throws for a missing key.
constexpr std::array allOperations = {Operation::create, Operation::edit, Operation::update, Operation::archive,
    Operation::link, Operation::unlink, Operation::move, Operation::consolidate, Operation::policy};

// ---- Round trips --------------------------------------------------------------------------------

TEST(SkillChangeApplyTests, EveryKindAppliesOnceAndRestoresThePriorState)
{
    // What the receipt of a finished change must carry: a backup path, a fingerprint of the
    // result, and a fingerprint of a whole resulting folder.
    struct Expectation {
        bool backup;
        bool resulting;
        bool folderPrint;
    };
    // The rows follow from what is left at the place. Create, update and policy leave a real
    // folder, so they have a folder fingerprint. Link, move and consolidate leave a link, and edit
    // changes one file, so these have a plain result fingerprint. Archive and unlink leave nothing
    // to fingerprint. Create, link and move discard no earlier content, so they have no backup.
    const std::map<Operation, Expectation> table = {
        {Operation::create, {false, true, true}},
        {Operation::edit, {true, true, false}},
        {Operation::update, {true, true, true}},
        {Operation::archive, {true, false, false}},
        {Operation::link, {false, true, false}},
        {Operation::unlink, {true, false, false}},
        {Operation::move, {false, true, false}},
        {Operation::consolidate, {true, true, false}},
        {Operation::policy, {true, true, true}},
    };
    for (const Operation operation : allOperations) {
        SCOPED_TRACE(std::string(toString(operation)));
        Scene scene;
        const auto prepared = scene.prepare(operation);
        ASSERT_TRUE(prepared.id) << prepared.failure;
        const auto before = scene.states(prepared.places);

        const auto receipt = scene.manager.apply(*prepared.id);
        ASSERT_TRUE(receipt) << failure(receipt);
        EXPECT_TRUE(receipt->completed);
        EXPECT_FALSE(receipt->restored);
        EXPECT_EQ(receipt->kind, toString(operation));
        const Expectation& expected = table.at(operation);
        EXPECT_EQ(receipt->backupPath.has_value(), expected.backup);
        if (receipt->backupPath) {
            // The backup sits directly in the history folder under the receipt's id; restore
            // refuses other locations, as a later test shows.
            EXPECT_EQ(*receipt->backupPath, (scene.manager.storage() / receipt->id.uuidString()).string());
        }
        EXPECT_EQ(receipt->resultingFingerprint.has_value(), expected.resulting);
        EXPECT_EQ(receipt->resultingFolderFingerprint.has_value(), expected.folderPrint);
        // Without this check a change that did nothing would pass the comparison after restore.
        EXPECT_NE(scene.states(prepared.places), before);
        EXPECT_EQ(failure(scene.manager.apply(*prepared.id)), "This preview has expired. Prepare it again.");

        const auto stored = scene.manager.history();
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->receipts.size(), 1u);
        EXPECT_EQ(stored->receipts.front().id, receipt->id);
        EXPECT_TRUE(stored->receipts.front().completed);

        const auto restored = scene.manager.restore(receipt->id);
        ASSERT_TRUE(restored) << failure(restored);
        EXPECT_EQ(scene.states(prepared.places), before);
        const auto after = scene.manager.history();
        ASSERT_TRUE(after);
        // Restore rewrites the existing receipt instead of adding one, and keeps its date, so the
        // entry still tells when the change was made.
        ASSERT_EQ(after->receipts.size(), 1u);
        EXPECT_TRUE(after->receipts.front().restored);
        EXPECT_EQ(after->receipts.front().date, stored->receipts.front().date);
        EXPECT_EQ(failure(scene.manager.restore(receipt->id)), "This change is no longer available to restore.");
    }
}

TEST(SkillChangeApplyTests, EditKeepsTheFileModeAndTheExactPreviousFile)
{
    Scene scene;
    const auto prepared = scene.prepare(Operation::edit);
    ASSERT_TRUE(prepared.id);
    const auto receipt = scene.manager.apply(*prepared.id);
    ASSERT_TRUE(receipt) << failure(receipt);
    EXPECT_EQ(fs::status(prepared.places.front()).permissions(), fs::perms(0600));
    EXPECT_EQ(Testing::readFile(prepared.places.front()), newSkill);
    ASSERT_TRUE(receipt->backupPath);
    // For an edit the backup is the earlier file itself, not a folder, and the result fingerprint
    // is the digest of the new text.
    EXPECT_EQ(Testing::readFile(*receipt->backupPath), validSkill);
    EXPECT_EQ(receipt->resultingFingerprint, SkillLibraryManager::digest(newSkill));
}

// Files whose names look like temporaries are the user's or another program's: only what the
// app's own writer left is taken away.
TEST(SkillChangeApplyTests, UserFilesShapedLikeTemporariesSurviveEveryChangeAndAreCopied)
{
    const std::vector<std::string> userFiles = {".notes.abcdefgh.tmp", ".bashrc.20240101.tmp",
        "scripts/deep/er/.x.12345678.tmp", ".CLAUDE.md.abcdefgh.tmp", ".SKILL.md.ab12cd34.tmp", ".draft.20250101.tmp"};
    // An age of 400 days rules out that the files survive merely for being recent.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    Scene scene;
    const fs::path file = scene.skill("skills/review");
    const fs::path folder = file.parent_path();
    for (const std::string& name : userFiles)
        fs::last_write_time(scene.home.write("skills/review/" + name, "the user's " + name), old);
    // A genuine leftover, made by stopping the app's writer during a save of this same SKILL.md.
    // It lies beside the user's `.SKILL.md.ab12cd34.tmp`, which has the same kind of name, so a
    // rule based on the name's shape alone would fail one of the two checks.
    const auto leftover = Testing::temporaryLeftByKilledSave(file);
    ASSERT_TRUE(leftover);
    const auto present = [&](const fs::path& root) {
        for (const std::string& name : userFiles)
            EXPECT_EQ(Testing::readFile(root / name), "the user's " + name) << root / name;
    };

    // The tree holds every user file, and no temporary the app's writer left.
    const auto files = scene.manager.tree(folder);
    ASSERT_TRUE(files) << failure(files);
    for (const std::string& name : userFiles)
        EXPECT_TRUE(files->contains(name)) << name;
    EXPECT_FALSE(files->contains(*leftover));

    // An edit removes only the writer's leftover.
    const auto edit = scene.manager.prepareEdit(file, newSkill);
    ASSERT_TRUE(edit) << failure(edit);
    ASSERT_TRUE(scene.manager.apply(edit->id));
    present(folder);
    EXPECT_FALSE(fs::exists(folder / *leftover));

    // A share by link, a copy into another folder and an update from that copy keep them all.
    const auto link = scene.manager.prepareLink(file, scene.home / "other");
    ASSERT_TRUE(link) << failure(link);
    ASSERT_TRUE(scene.manager.apply(link->id));
    present(scene.home / "other/review");
    const auto copy = scene.manager.prepareImport(folder, scene.home / "copies");
    ASSERT_TRUE(copy) << failure(copy);
    ASSERT_TRUE(scene.manager.apply(copy->id));
    present(scene.home / "copies/review");
    // The copy was made after the edit and so holds the new text, the same as the installed skill.
    // Writing the old text gives the update something to change, and the last check can tell that
    // it came from the copy.
    scene.home.write("copies/review/SKILL.md", validSkill);
    const auto update = scene.manager.prepareUpdate(file, scene.home / "copies/review");
    ASSERT_TRUE(update) << failure(update);
    const auto updated = scene.manager.apply(update->id);
    ASSERT_TRUE(updated) << failure(updated);
    present(folder);
    present(*updated->backupPath);
    EXPECT_EQ(Testing::readFile(file), validSkill);
}

// A receipt save stopped before its rename leaves the writer's temporary in the history folder; the
// next load takes it away, and nothing else.
TEST(SkillChangeApplyTests, LoadingTheHistoryRemovesOnlyTheReceiptWritersLeftovers)
{
    Scene scene;
    const auto prepared = scene.prepare(Operation::archive);
    ASSERT_TRUE(prepared.id) << prepared.failure;
    const auto receipt = scene.manager.apply(*prepared.id);
    ASSERT_TRUE(receipt) << failure(receipt);
    const fs::path file = scene.manager.storage() / receipt->id.uuidString();
    const auto leftover = Testing::temporaryLeftByKilledSave(file.string() + ".json");
    ASSERT_TRUE(leftover);
    const fs::path user = scene.home.write("history/." + receipt->id.uuidString() + ".json.abcdefgh.tmp", "kept");
    ASSERT_TRUE(scene.manager.history());
    EXPECT_FALSE(fs::exists(scene.manager.storage() / *leftover));
    EXPECT_TRUE(fs::exists(user));
}

TEST(SkillChangeApplyTests, PolicyRewritesOnlyChangedFilesWithUnmaskedBits)
{
    Scene scene;
    scene.skill("skills/review");
    const fs::path script = scene.home / "skills/review/scripts/run.sh";
    fs::permissions(script, fs::perms(0750));
    auto files = scene.manager.tree(scene.home / "skills/review");
    ASSERT_TRUE(files);
    SkillChangePlan plan;
    plan.id = UUID::random();
    plan.destination = (scene.home / "skills/review").string();
    plan.operation = Operation::policy;
    plan.expected = SkillLibraryManager::fingerprint(*files);
    // The plan names two files and leaves out `run.sh`. A policy change takes this as leaving the
    // script alone, so its text and 0750 mode must survive; the map is not a list of what the
    // folder should hold in full.
    plan.files = {{"SKILL.md", std::string(newSkill)}, {"agents/openai.yaml", "policy: {}\n"}};
    // With a common umask of 022 a file created as 0666 ends up as 0644, so finding 0666 below
    // shows that apply sets the planned bits itself.
    plan.permissions = {{"agents/openai.yaml", 0666}};
    scene.manager.remember(plan);
    const auto receipt = scene.manager.apply(plan.id);
    ASSERT_TRUE(receipt) << failure(receipt);
    EXPECT_EQ(fs::status(script).permissions(), fs::perms(0750));
    EXPECT_EQ(Testing::readFile(script), "echo run\n");
    EXPECT_EQ(fs::status(scene.home / "skills/review/agents/openai.yaml").permissions(), fs::perms(0666));
    EXPECT_EQ(Testing::readFile(scene.home / "skills/review/SKILL.md"), newSkill);
}

// ---- Refusals -----------------------------------------------------------------------------------

TEST(SkillChangeApplyTests, ChangesAfterPreviewAreRefusedAndLeaveAJournal)
{
    Scene scene;
    const auto prepared = scene.prepare(Operation::edit);
    ASSERT_TRUE(prepared.id);
    scene.home.write("skills/review/SKILL.md", "---\nname: review\ndescription: Edited by hand.\n---\n");
    EXPECT_EQ(failure(scene.manager.apply(*prepared.id)), "The skill changed since preview. Reload before saving.");
    const auto stored = scene.manager.history();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->receipts.size(), 1u);
    // The journal receipt is written before the text is checked, so a refused edit still leaves
    // one entry. Not completed and without a result fingerprint, it cannot be restored; there is
    // nothing of it to undo.
    EXPECT_FALSE(stored->receipts.front().completed);
    EXPECT_FALSE(stored->receipts.front().resultingFingerprint);
    EXPECT_EQ(failure(scene.manager.restore(*prepared.id)), "This change is no longer available to restore.");
    EXPECT_EQ(Testing::readFile(scene.home / "skills/review/SKILL.md"),
        "---\nname: review\ndescription: Edited by hand.\n---\n");
}

TEST(SkillChangeApplyTests, ApplyRechecksEveryKindsEvidence)
{
    struct Case {
        Operation operation;
        std::function<void(Scene&)> change;
        std::string sentence;
    };
    // Some pairs tell close checks apart. A folder and an empty file at the create destination
    // both block it. For an update, an extra file and a mere mode change on the script give
    // different sentences, and the mode change is caught although no text differs.
    const std::vector<Case> cases = {
        {Operation::create, [](Scene& s) { s.home.mkdir("skills/fresh"); },
            "The destination appeared after preview. Nothing was overwritten."},
        {Operation::create, [](Scene& s) { s.home.write("skills/fresh", ""); },
            "The destination appeared after preview. Nothing was overwritten."},
        {Operation::update, [](Scene& s) { s.home.write("skills/review/extra.md", "x"); },
            "The folder changed since preview. Review the update again."},
        {Operation::update, [](Scene& s) { fs::permissions(s.home / "skills/review/scripts/run.sh", fs::perms(0700)); },
            "The folder structure or permissions changed since preview. Review the update again."},
        {Operation::archive, [](Scene& s) { s.home.write("skills/review/extra.md", "x"); },
            "The folder changed since preview. Review it again."},
        {Operation::link, [](Scene& s) { s.home.write("skills/review/SKILL.md", newSkill); },
            "The source changed since preview."},
        {Operation::link, [](Scene& s) { s.home.mkdir("other/review"); }, "The destination already exists."},
        {Operation::unlink,
            [](Scene& s) {
                // The replacement is still a link at the same path and differs just in its target,
                // so checking that a link exists is not enough.
                fs::remove(s.home / "other/review");
                s.home.symlink("other/review", s.home / "elsewhere");
            },
            "The link changed since preview."},
        {Operation::move, [](Scene& s) { s.home.mkdir("moved/review"); },
            "The source or destination changed since preview. Review the move again."},
        {Operation::move, [](Scene& s) { s.home.write("skills/review/extra.md", "x"); },
            "The source or destination changed since preview. Review the move again."},
        {Operation::consolidate, [](Scene& s) { s.home.write("b/review/extra.md", "x"); },
            "A skill folder changed since preview. Compare the copies again."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sentence);
        Scene scene;
        const auto prepared = scene.prepare(test.operation);
        ASSERT_TRUE(prepared.id) << prepared.failure;
        test.change(scene);
        // Recorded after the interference, not before it: the refused apply must leave that newer
        // change alone.
        const auto before = scene.states(prepared.places);
        EXPECT_EQ(failure(scene.manager.apply(*prepared.id)), test.sentence);
        EXPECT_EQ(scene.states(prepared.places), before);
        // Receipts are not counted here, so the journal may remain; a staging folder, backup or
        // parked item may not.
        EXPECT_EQ(historyItems(scene.manager).size(), 0u);
    }
}

// Apply looks for the checkout boundary again, though the skill folders themselves are unchanged.
// The `.git` entry sits one level above the duplicate, and being a file with a `gitdir:` line it
// marks a linked worktree, in the form git writes it.
TEST(SkillChangeApplyTests, ConsolidationRechecksTheCheckoutBoundary)
{
    Scene scene;
    const auto prepared = scene.prepare(Operation::consolidate);
    ASSERT_TRUE(prepared.id);
    // The duplicate's folder became a linked worktree after the preview.
    scene.home.write("a/.git", "gitdir: /elsewhere/.git/worktrees/a\n");
    const auto before = scene.states(prepared.places);
    EXPECT_EQ(failure(scene.manager.apply(*prepared.id)),
        "Independent repository or worktree copy. Replacing it with an external link would make this checkout "
        "depend on another location. Keep it independent; migrate shared ownership separately.");
    EXPECT_EQ(scene.states(prepared.places), before);
}

TEST(SkillChangeApplyTests, ConsolidationRefusesACopyInARealWorktreeMadeAfterPreview)
{
    Scene scene;
    // HOME points into the fake home, so per-user git settings are not read from the real one, and
    // the identity variables are there because `git commit` refuses without a name and address.
    // False covers both a run that gave no result and a non-zero exit.
    const auto git = [&](const fs::path& folder, std::vector<std::string> arguments) {
        ProcessRequest request {Testing::systemTool("git"), std::move(arguments), folder,
            {{"HOME", scene.home.path().string()}, {"PATH", "/usr/bin:/bin"}, {"GIT_AUTHOR_NAME", "T"},
                {"GIT_AUTHOR_EMAIL", "t@example.invalid"}, {"GIT_COMMITTER_NAME", "T"},
                {"GIT_COMMITTER_EMAIL", "t@example.invalid"}}};
        const auto result = runProcess(request);
        return result.has_value() && result->exitStatus == 0;
    };
    const fs::path repository = scene.home.mkdir("repo");
    ASSERT_TRUE(git(repository, {"init", "-q"}));
    scene.home.write("repo/README", "x\n");
    ASSERT_TRUE(git(repository, {"add", "README"}));
    // `worktree add` below needs a commit to check out.
    ASSERT_TRUE(git(repository, {"commit", "-qm", "first"}));
    const fs::path duplicate = scene.skill("wt/skills/review");
    const fs::path canonical = scene.skill("shared/review");
    const auto plan = scene.manager.prepareConsolidation(duplicate, canonical);
    ASSERT_TRUE(plan) << failure(plan);
    // The duplicate's folder becomes a linked worktree of the repository after the preview.
    fs::rename(scene.home / "wt", scene.home / "wt-kept");
    // The folder was moved aside first because git will not add a worktree over a folder that has
    // content. Moving `skills` back then puts the same files at the same path, so the new boundary
    // is the one difference apply can find.
    ASSERT_TRUE(git(repository, {"worktree", "add", "-q", (scene.home / "wt").string()}));
    fs::rename(scene.home / "wt-kept/skills", scene.home / "wt/skills");
    const auto before = describe(scene.manager, duplicate.parent_path());
    EXPECT_EQ(failure(scene.manager.apply(plan->id)),
        "Independent repository or worktree copy. Replacing it with an external link would make this checkout "
        "depend on another location. Keep it independent; migrate shared ownership separately.");
    EXPECT_EQ(describe(scene.manager, duplicate.parent_path()), before);
}

TEST(SkillChangeApplyTests, RestoreRefusesToOverwriteNewerWork)
{
    struct Case {
        Operation operation;
        std::function<void(Scene&, const SkillChangeReceipt&)> change;
        std::string sentence;
    };
    // The first case writes back the very text a restore would bring, and is still refused: what
    // counts is that the place holds the change's recorded result, not whether anything would be
    // lost. The cases near the end alter the saved receipt instead of the files.
    const std::vector<Case> cases = {
        {Operation::edit, [](Scene& s, const auto&) { s.home.write("skills/review/SKILL.md", validSkill); },
            "The skill changed after this action. Restore would overwrite newer work."},
        {Operation::update, [](Scene& s, const auto&) { s.home.write("skills/review/notes.md", "newer\n"); },
            "The folder structure or permissions changed after this action. Restore would overwrite newer work."},
        {Operation::create,
            [](Scene& s, const auto&) { fs::permissions(s.home / "skills/fresh/SKILL.md", fs::perms(0600)); },
            "The folder structure or permissions changed after this action. Restore would overwrite newer work."},
        {Operation::consolidate, [](Scene& s, const auto&) { s.home.write("b/review/extra.md", "x"); },
            "The shared source changed after consolidation. Restore would hide newer work at this location."},
        {Operation::link,
            [](Scene& s, const auto&) {
                fs::remove(s.home / "other/review");
                s.home.symlink("other/review", s.home / "elsewhere");
            },
            "The link changed after this action."},
        {Operation::archive, [](Scene& s, const auto&) { s.home.mkdir("skills/review"); },
            "The original location is occupied. Move that item before restoring."},
        {Operation::unlink, [](Scene& s, const auto&) { s.home.mkdir("other/review"); },
            "The original location is occupied. Move that item before restoring."},
        {Operation::move, [](Scene& s, const auto&) { s.home.write("moved/review/extra.md", "x"); },
            "The moved skill or its original link changed. Restore would overwrite newer work."},
        {Operation::move,
            [](Scene& s, const SkillChangeReceipt&) {
                fs::remove(s.home / "skills/review");
                s.home.symlink("skills/review", s.home / "elsewhere");
            },
            "The moved skill or its original link changed. Restore would overwrite newer work."},
        {Operation::archive,
            [](Scene& s, SkillChangeReceipt receipt) {
                // The receipt is taken by value so it can be altered and saved under its own id.
                // This backup path lies outside the history, and the update case below uses a
                // subfolder of the history. Both are refused, so being somewhere under the history
                // folder is not enough.
                receipt.backupPath = (s.home / "elsewhere" / receipt.id.uuidString()).string();
                ASSERT_TRUE(s.manager.save(receipt));
            },
            "Invalid recovery location."},
        {Operation::update,
            [](Scene& s, SkillChangeReceipt receipt) {
                receipt.backupPath = (s.home / "history/inner" / receipt.id.uuidString()).string();
                ASSERT_TRUE(s.manager.save(receipt));
            },
            "Invalid recovery location."},
        {Operation::move,
            [](Scene& s, SkillChangeReceipt receipt) {
                // A move's restore has to know where the folder came from, and refuses when the
                // receipt does not say.
                receipt.sourcePath.reset();
                ASSERT_TRUE(s.manager.save(receipt));
            },
            "Missing original move location."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.sentence);
        Scene scene;
        const auto prepared = scene.prepare(test.operation);
        ASSERT_TRUE(prepared.id) << prepared.failure;
        const auto receipt = scene.manager.apply(*prepared.id);
        ASSERT_TRUE(receipt) << failure(receipt);
        test.change(scene, *receipt);
        const auto before = scene.states(prepared.places);
        const auto items = historyItems(scene.manager);
        EXPECT_EQ(failure(scene.manager.restore(receipt->id)), test.sentence);
        EXPECT_EQ(scene.states(prepared.places), before);
        // The backup must still be there after a refusal, so that the change can be restored once
        // the obstacle is gone.
        EXPECT_EQ(historyItems(scene.manager), items);
        const auto stored = scene.manager.history();
        ASSERT_TRUE(stored);
        EXPECT_FALSE(stored->receipts.front().restored);
    }
}

fs::path writeAt(const fs::path& path, std::string_view text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Skills are changed only in the home folder and the folders discovery reports or the user added:
// a change elsewhere is refused when prepared, and a receipt pointing elsewhere restores nothing.
TEST(SkillChangeApplyTests, ChangesAreMadeOnlyInTheHomeAndTheChangeableFolders)
{
    Scene scene;
    // Beside the home, on the same file system, so only the rule can stop a move.
    auto outside = PrivateTemporaryFolder::make(scene.home.path().parent_path());
    ASSERT_TRUE(outside);
    const fs::path shared = outside->path() / "team/shared-skills";
    const auto sharedSkill = [&](const std::string& name) {
        writeAt(shared / name / "scripts/run.sh", "echo run\n");
        return writeAt(shared / name / "SKILL.md", validSkill);
    };
    const fs::path lint = sharedSkill("lint");
    const fs::path home = scene.skill("skills/review");
    fs::create_symlink(home.parent_path(), shared / "exposed");
    scene.home.write("incoming/lint/SKILL.md", newSkill);
    const std::string outsideSentence = "\u201C" + shared.string()
        + "\u201D is outside your home folder and every skill folder. Nothing will be changed there.";

    // Nothing outside the home is changed until the user adds the folder.
    struct Preparation {
        std::string name;
        std::function<SkillLibraryManager::Result<SkillChangePlan>()> prepare;
    };
    auto& manager = scene.manager;
    // A change is judged by the places it alters, not by where its content comes from: the import,
    // the link and the inward move start in the home and are refused for their destination.
    // `exposed` points into the home, yet unlinking it is refused because the link itself stands
    // outside.
    const std::vector<Preparation> preparations = {
        {"edit", [&] { return manager.prepareEdit(lint, newSkill); }},
        {"create", [&] { return manager.prepareCreate(shared, "fresh", validSkill); }},
        {"import", [&] { return manager.prepareImport(scene.home / "incoming/lint", shared / "copy"); }},
        {"update", [&] { return manager.prepareUpdate(lint, scene.home / "incoming/lint"); }},
        {"policy", [&] { return manager.prepareInvocation(lint, AgentRuntime::claude, false); }},
        {"archive", [&] { return manager.prepareArchive(lint); }},
        {"link", [&] { return manager.prepareLink(home, shared); }},
        {"unlink", [&] { return manager.prepareUnlink(shared / "exposed"); }},
        {"move", [&] { return manager.prepareMove(lint, scene.home / "moved"); }},
        {"move in", [&] { return manager.prepareMove(home, shared); }},
        {"consolidate", [&] { return manager.prepareConsolidation(lint, sharedSkill("lint-copy")); }},
    };
    for (const Preparation& preparation : preparations) {
        SCOPED_TRACE(preparation.name);
        const auto plan = preparation.prepare();
        const std::string sentence = failure(plan);
        EXPECT_TRUE(
            sentence.ends_with("is outside your home folder and every skill folder. Nothing will be changed there."))
            << sentence;
    }
    // The sentence names the folder that holds the skill folder, here `shared-skills`, which is
    // also the one that is added below.
    EXPECT_EQ(failure(manager.prepareArchive(lint)), outsideSentence);

    // Added, the folder's skills can be changed and every change restored.
    manager.setChangeableFolders({shared});
    // Stored as functions, since a plan must be prepared from the state the previous restore
    // brought back. Each round ends with the old text at `lint`, which the next one starts from.
    const std::vector<std::function<SkillLibraryManager::Result<SkillChangePlan>()>> changes
        = {[&] { return manager.prepareArchive(lint); }, [&] { return manager.prepareUnlink(shared / "exposed"); },
            [&] { return manager.prepareEdit(lint, newSkill); },
            [&] { return manager.prepareMove(lint, scene.home / "moved"); }};
    for (std::size_t index = 0; index < changes.size(); ++index) {
        SCOPED_TRACE(index);
        const auto plan = changes[index]();
        ASSERT_TRUE(plan) << failure(plan);
        const auto receipt = manager.apply(plan->id);
        ASSERT_TRUE(receipt) << failure(receipt);
        const auto restored = manager.restore(receipt->id);
        EXPECT_TRUE(restored) << failure(restored);
        EXPECT_EQ(Testing::readFile(lint), validSkill);
    }

    // A folder that left the set since keeps what the history holds, and the sentence names it.
    const auto plan = manager.prepareArchive(lint);
    ASSERT_TRUE(plan) << failure(plan);
    const auto receipt = manager.apply(plan->id);
    ASSERT_TRUE(receipt) << failure(receipt);
    manager.setChangeableFolders({});
    const auto items = historyItems(manager);
    EXPECT_EQ(failure(manager.restore(receipt->id)),
        "The recorded location \u201C" + shared.string()
            + "\u201D is outside your home folder and every skill folder. Nothing was restored.");
    // The skill stays archived and its backup stays in the history. Adding the folder again makes
    // the same receipt usable, so the refusal does not use it up.
    EXPECT_FALSE(SkillLibraryManager::exists(lint.parent_path()));
    EXPECT_EQ(historyItems(manager), items);
    manager.setChangeableFolders({shared});
    // The streamed message is evaluated just when the expectation fails, so on success no second
    // restore is run.
    EXPECT_TRUE(manager.restore(receipt->id)) << failure(manager.restore(receipt->id));

    // Receipts edited to point elsewhere: an agent's skills folder outside every known one, or a
    // document outside the home that holds exactly the edit's result.
    manager.setChangeableFolders({});
    const auto edit = manager.prepareEdit(home, newSkill);
    ASSERT_TRUE(edit) << failure(edit);
    auto edited = manager.apply(edit->id);
    ASSERT_TRUE(edited) << failure(edited);
    const fs::path stranger = writeAt(outside->path() / "other/SKILL.md", newSkill);
    edited->destination = stranger.string();
    ASSERT_TRUE(manager.save(*edited));
    EXPECT_TRUE(failure(manager.restore(edited->id))
                    .starts_with("The recorded location \u201C" + stranger.parent_path().string()));
    EXPECT_EQ(Testing::readFile(stranger), newSkill);
    const auto archive = scene.prepare(Operation::archive);
    ASSERT_TRUE(archive.id);
    auto archived = manager.apply(*archive.id);
    ASSERT_TRUE(archived) << failure(archived);
    archived->destination = (outside->path() / "project/.claude/skills/review").string();
    ASSERT_TRUE(manager.save(*archived));
    EXPECT_TRUE(failure(manager.restore(archived->id)).ends_with("Nothing was restored."));
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside->path() / "project/.claude/skills/review")));
}

TEST(SkillChangeApplyTests, RestoringACreationParksTheFolderInTheHistory)
{
    Scene scene;
    const auto prepared = scene.prepare(Operation::create);
    ASSERT_TRUE(prepared.id);
    const auto receipt = scene.manager.apply(*prepared.id);
    ASSERT_TRUE(receipt);
    // Described before the restore, since the folder is gone from its place afterwards. Finding
    // the same description in the history shows that undoing a creation moves the folder there
    // whole instead of deleting it.
    const std::string created = describe(scene.manager, prepared.places.front());
    ASSERT_TRUE(scene.manager.restore(receipt->id));
    EXPECT_FALSE(SkillLibraryManager::exists(prepared.places.front()));
    EXPECT_EQ(historyItems(scene.manager), std::multiset<std::string> {created});
    bool parked = false;
    for (const auto& entry : fs::directory_iterator(scene.manager.storage()))
        parked = parked || entry.path().filename().string().starts_with("replaced-");
    EXPECT_TRUE(parked);
}

// The history on one file system and the skills on another: nothing is copied across.
TEST(SkillChangeApplyTests, ItemsAreNeverMovedBetweenFileSystems)
{
    // `mkdtemp` replaces the six X's in this string in place, so `scratch` has to be taken from it
    // afterwards.
    std::string pattern = (fs::path(FERROWIND_SOURCE_DIR) / ".volume-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        GTEST_SKIP() << "no scratch folder beside the sources";
    const fs::path scratch = pattern;
    // Skips and fatal assertions return from the test early; the destructor still removes the
    // folder then. The error code keeps a failed removal from throwing a file-system error out of
    // a destructor.
    struct Cleanup {
        fs::path path;
        ~Cleanup()
        {
            std::error_code error;
            fs::remove_all(path, error);
        }
    } cleanup {scratch};
    FakeHome home;
    struct stat first { };
    struct stat second { };
    ASSERT_EQ(::stat(scratch.c_str(), &first), 0);
    ASSERT_EQ(::stat(home.path().c_str(), &second), 0);
    // Equal device numbers mean an ordinary rename would work, and the refusal could not be seen.
    if (first.st_dev == second.st_dev)
        GTEST_SKIP() << "the sources and the fake home share a file system";

    SkillLibraryManager manager(home / "history", home.path());
    // The scratch folder is outside the fake home, so without this the location rule would refuse
    // first and hide the one under test.
    manager.setChangeableFolders({scratch});
    fs::create_directories(scratch / "skills/review");
    {
        const auto written = writeFileAtomically(scratch / "skills/review/SKILL.md", validSkill);
        ASSERT_TRUE(written);
    }
    const auto plan = manager.prepareArchive(scratch / "skills/review/SKILL.md");
    ASSERT_TRUE(plan) << failure(plan);
    EXPECT_EQ(failure(manager.apply(plan->id)),
        "The skill folder and the skill history are on different file systems. Nothing was moved.");
    EXPECT_EQ(Testing::readFile(scratch / "skills/review/SKILL.md"), validSkill);
}

// ---- Crashes ------------------------------------------------------------------------------------

// Runs `body` in a child that the manager kills after `step` file-system steps. True when the child
// was killed, false when it ran to the end.
bool killedAfter(KillingManager& manager, int step, const std::function<bool()>& body)
{
    // Set before the fork, so the child inherits it, and cleared straight after in the parent,
    // whose own calls on this manager must not be killed.
    manager.killAfter = step;
    const pid_t child = ::fork();
    // `_exit` leaves without running exit handlers or flushing buffers copied from the parent, and
    // keeps the child from going on into the rest of the test. Code 3 marks a body that returned
    // false.
    if (child == 0)
        ::_exit(body() ? 0 : 3);
    manager.killAfter = -1;
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // Killed means the chosen step was reached. A clean exit means the change took fewer steps,
    // which is how callers find the end of their loop.
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the change failed in the child";
    return false;
}

// After any crash, each place holds its old or its new state, and for the main place the state that
// is not there is in the history folder.
void expectOneStateOrTheOther(const Scene& scene, const std::vector<fs::path>& places,
    const std::vector<std::string>& oldStates, const std::vector<std::string>& newStates, Operation operation)
{
    // Old and new are relative to the interrupted call: callers swap the two lists for a restore,
    // whose starting point is the applied state.
    const auto now = scene.states(places);
    const auto items = historyItems(scene.manager);
    if (operation == Operation::move) {
        // The folder is whole at one of its two places.
        const std::string folder = oldStates[0].starts_with("folder:") ? oldStates[0] : newStates[0];
        // For a move one of the two states at the first place is the folder and the other a link,
        // so `folder` picks the right one whichever way the call went. Its fingerprint must turn
        // up at one end; a partial folder would match at neither.
        EXPECT_TRUE(now[0] == folder || now[1] == folder) << now[0] << " / " << now[1];
        return;
    }
    const std::string& place = now[0];
    // Still the old state, so nothing was replaced yet. Staging folders or receipts may remain and
    // are not judged here.
    if (place == oldStates[0]) {
        return;
    }
    ASSERT_EQ(place, newStates[0]);
    // The new state is in, so the old one must have a copy with the same description in the
    // history; otherwise the crash would have lost it.
    EXPECT_TRUE(items.contains(oldStates[0])) << "the old state is not in the history";
}

TEST(SkillChangeApplyTests, ACrashAtAnyStepLeavesTheOldOrTheNewState)
{
    for (const Operation operation : {Operation::update, Operation::policy, Operation::consolidate, Operation::move}) {
        // The state a finished apply leaves at the main place; folder fingerprints do not depend on
        // where the home is.
        std::string applied;
        {
            // A full apply in a separate home gives the expected folder description for update and
            // policy. The two kinds that leave a link do not use it, since the link's target
            // contains the home's path.
            Scene reference;
            const auto prepared = reference.prepare(operation);
            ASSERT_TRUE(prepared.id) << prepared.failure;
            ASSERT_TRUE(reference.manager.apply(*prepared.id));
            applied = describe(reference.manager, prepared.places[0]);
        }
        for (const bool restoring : {false, true}) {
            // Declared outside the loop because the checks after it read the final value: the
            // first step number the call did not reach. Three, for instance, means two steps took
            // place.
            int step = 1;
            for (; step < 20; ++step) {
                SCOPED_TRACE(std::string(toString(operation)) + (restoring ? " restore" : " apply") + " step "
                    + std::to_string(step));
                Scene scene;
                const auto prepared = scene.prepare(operation);
                ASSERT_TRUE(prepared.id) << prepared.failure;
                auto before = scene.states(prepared.places);
                auto after = before;
                after[0] = operation == Operation::consolidate || operation == Operation::move
                    ? "link:" + prepared.places[1].string()
                    : applied;
                std::optional<UUID> receipt;
                if (restoring) {
                    const auto done = scene.manager.apply(*prepared.id);
                    ASSERT_TRUE(done) << failure(done);
                    receipt = done->id;
                    ASSERT_EQ(scene.states(prepared.places)[0], after[0]);
                }
                const bool killed = killedAfter(scene.manager, step, [&] {
                    return restoring ? scene.manager.restore(*receipt).has_value()
                                     : scene.manager.apply(*prepared.id).has_value();
                });
                if (!killed) {
                    EXPECT_EQ(scene.states(prepared.places)[0], restoring ? before[0] : after[0]);
                    break;
                }
                if (restoring)
                    expectOneStateOrTheOther(scene, prepared.places, after, before, operation);
                else
                    expectOneStateOrTheOther(scene, prepared.places, before, after, operation);
            }
            EXPECT_GT(step, 2) << toString(operation);
            // Twenty is a ceiling against an endless loop; reaching it would mean the call was not
            // seen to finish.
            EXPECT_LT(step, 20) << toString(operation);
        }
    }
}

// A restore stopped at any step, of any kind: the next window finishes what it left, says the change
// was already undone when it was, and the place holds its state from before the change.
TEST(SkillChangeApplyTests, ARestoreStoppedAtAnyStepIsFinishedByTheNextOne)
{
    for (const Operation operation : allOperations) {
        int step = 1;
        for (; step < 20; ++step) {
            SCOPED_TRACE(std::string(toString(operation)) + " restore killed after step " + std::to_string(step));
            Scene scene;
            const auto prepared = scene.prepare(operation);
            ASSERT_TRUE(prepared.id) << prepared.failure;
            const auto before = scene.states(prepared.places);
            const auto receipt = scene.manager.apply(*prepared.id);
            ASSERT_TRUE(receipt) << failure(receipt);
            const auto made = scene.states(prepared.places);
            const bool killed
                = killedAfter(scene.manager, step, [&] { return scene.manager.restore(receipt->id).has_value(); });
            if (!killed) {
                EXPECT_EQ(scene.states(prepared.places), before);
                break;
            }
            // A fresh manager has no pending plans, as after a restart, so it has to go by the
            // history folder alone.
            SkillLibraryManager later(scene.manager.storage(), scene.home.path());
            const auto loaded = later.history();
            ASSERT_TRUE(loaded) << failure(loaded);
            const std::string sentence = failure(later.restore(receipt->id));
            // Read from the history loaded before this restore. If the first restore had already
            // marked the receipt, the second must refuse; otherwise it either does the work or
            // finds it done and just completes the record.
            const bool markedBefore = loaded->receipts.front().restored;
            if (markedBefore)
                EXPECT_EQ(sentence, "This change is no longer available to restore.");
            else
                EXPECT_TRUE(sentence == "<success>" || sentence == "This change was already undone.") << sentence;
            // Holds in each of the three outcomes, since a refusal here means the stopped process
            // had already put the places back.
            EXPECT_EQ(scene.states(prepared.places), before);
            const auto stored = later.history();
            ASSERT_TRUE(stored) << failure(stored);
            EXPECT_TRUE(stored->receipts.front().restored);
            EXPECT_EQ(failure(later.restore(receipt->id)), "This change is no longer available to restore.");
            // Nothing the change made is lost: it is parked in the history (an archived folder or a
            // removed link comes back whole instead).
            if (operation != Operation::archive && operation != Operation::unlink) {
                EXPECT_TRUE(historyItems(later).contains(made[0])) << made[0];
            }
        }
        EXPECT_LT(step, 20) << toString(operation);
    }
}

// The sync hook is a plain function without captures, so its counter and the number of the call to
// fail live here. `withFailedSync` sets both before each run.
int syncCalls = 0;
int failingSync = 0;
int failNthSync(const fs::path&)
{
    // One call fails with an input/output error and those after it succeed, so the code that
    // carries on after the failure is exercised too.
    return ++syncCalls == failingSync ? EIO : 0;
}

// Fails the `nth` folder sync during `body`; false when `body` made fewer syncs than that.
bool withFailedSync(int nth, const std::function<void()>& body)
{
    syncCalls = 0;
    failingSync = nth;
    setFolderSyncForTesting(failNthSync);
    body();
    setFolderSyncForTesting(nullptr);
    // The count includes the failing call. With `nth` at 4 and three syncs made, nothing failed
    // and the result is false.
    return syncCalls >= nth;
}

// A folder sync that fails after a move, a swap or a write has happened does not undo it: the
// change is finished, its receipt completed, and the sentence says the disk did not confirm it. A
// sync that fails before the change began changes nothing.
TEST(SkillChangeApplyTests, AFailedFolderSyncAtAnyPointFinishesTheChangeAndSaysSo)
{
    const std::string notConfirmed = "The change was made, but the disk did not confirm it was saved.";
    for (const Operation operation : allOperations) {
        int nth = 1;
        for (; nth < 30; ++nth) {
            SCOPED_TRACE(std::string(toString(operation)) + " apply, sync " + std::to_string(nth) + " fails");
            Scene scene;
            const auto prepared = scene.prepare(operation);
            ASSERT_TRUE(prepared.id) << prepared.failure;
            const auto before = scene.states(prepared.places);
            fs::create_directories(scene.manager.storage());
            std::string sentence;
            bool inPlace = false;
            if (!withFailedSync(nth, [&] {
                    const auto applied = scene.manager.apply(*prepared.id);
                    sentence = failure(applied);
                    inPlace = !applied && applied.error().changeInPlace;
                })) {
                EXPECT_EQ(sentence, "<success>");
                break;
            }
            // Screens read this, not the sentence, to know they must rescan.
            EXPECT_EQ(inPlace, sentence == notConfirmed) << sentence;
            const auto stored = scene.manager.history();
            ASSERT_TRUE(stored) << failure(stored);
            ASSERT_EQ(stored->receipts.size(), 1u);
            // Two outcomes are allowed. Here the failure came before the places were touched: they
            // are unchanged, the receipt is an open journal, and restore has nothing to do.
            // `continue` then tries the next sync.
            if (sentence != notConfirmed) {
                // The journal, the staging copy and the backup copy come before the change.
                EXPECT_TRUE(sentence.ends_with("couldn't be saved: Input/output error.")) << sentence;
                EXPECT_EQ(scene.states(prepared.places), before);
                EXPECT_FALSE(stored->receipts.front().completed);
                EXPECT_EQ(
                    failure(scene.manager.restore(*prepared.id)), "This change is no longer available to restore.");
                continue;
            }
            EXPECT_NE(scene.states(prepared.places), before);
            EXPECT_TRUE(stored->receipts.front().completed);
            // Though apply returned an error, the change counts as made, so it must restore like
            // one that succeeded.
            const auto restored = scene.manager.restore(*prepared.id);
            EXPECT_TRUE(restored) << failure(restored);
            EXPECT_EQ(scene.states(prepared.places), before);
        }
        // Above 2 means at least two sync failures were tried; below 30 means the loop ended
        // because the apply ran out of syncs.
        EXPECT_GT(nth, 2) << toString(operation);
        EXPECT_LT(nth, 30) << toString(operation);

        for (nth = 1; nth < 30; ++nth) {
            SCOPED_TRACE(std::string(toString(operation)) + " restore, sync " + std::to_string(nth) + " fails");
            Scene scene;
            const auto prepared = scene.prepare(operation);
            ASSERT_TRUE(prepared.id) << prepared.failure;
            const auto before = scene.states(prepared.places);
            const auto receipt = scene.manager.apply(*prepared.id);
            ASSERT_TRUE(receipt) << failure(receipt);
            std::string sentence;
            bool inPlace = false;
            if (!withFailedSync(nth, [&] {
                    const auto restored = scene.manager.restore(receipt->id);
                    sentence = failure(restored);
                    inPlace = !restored && restored.error().changeInPlace;
                })) {
                EXPECT_EQ(sentence, "<success>");
                break;
            }
            // Unlike apply, a restore is expected to finish whichever sync fails: there is no
            // branch for a failure before the change.
            EXPECT_EQ(sentence, "The change was undone, but the disk did not confirm it was saved.");
            EXPECT_TRUE(inPlace);
            EXPECT_EQ(scene.states(prepared.places), before);
            const auto stored = scene.manager.history();
            ASSERT_TRUE(stored) << failure(stored);
            EXPECT_TRUE(stored->receipts.front().restored);
        }
        EXPECT_GT(nth, 1) << toString(operation);
    }
}

// ---- Leftover staging folders --------------------------------------------------------------------

bool hasStage(const Scene& scene, const UUID& id)
{
    // For a consolidation the staged item is a link; checking without following it finds the link
    // even if its target is missing.
    return fs::symlink_status(scene.manager.storage() / ("stage-" + id.uuidString())).type()
        != fs::file_type::not_found;
}

TEST(SkillChangeApplyTests, LoadingTheHistoryRemovesStagingFoldersThatHoldNothingNeeded)
{
    // The step numbers depend on the order in which apply reports its steps, so a new or reordered
    // step there calls for new numbers here.
    struct Case {
        Operation operation;
        int killAfter; // file-system steps before the crash
        bool kept; // the staging folder holds the only copy of the replaced item
    };
    // create: journal, staged. update and policy: journal, staged, swapped. consolidate: journal,
    // link staged, swapped.
    const std::vector<Case> cases {
        {Operation::create, 2, false},
        {Operation::update, 2, false},
        {Operation::update, 3, true},
        {Operation::policy, 3, true},
        {Operation::consolidate, 2, false},
        {Operation::consolidate, 3, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(
            std::string(toString(testCase.operation)) + " killed after step " + std::to_string(testCase.killAfter));
        Scene scene;
        const auto prepared = scene.prepare(testCase.operation);
        ASSERT_TRUE(prepared.id) << prepared.failure;
        ASSERT_TRUE(killedAfter(
            scene.manager, testCase.killAfter, [&] { return scene.manager.apply(*prepared.id).has_value(); }));
        ASSERT_TRUE(hasStage(scene, *prepared.id));
        const auto itemsBefore = historyItems(scene.manager);

        // A later session: nothing is pending any more. While another window holds the history it
        // may still be applying the change, however long ago it began, and nothing is touched.
        SkillLibraryManager later(scene.manager.storage(), scene.home.path());
        {
            // Stands in for another window. The history still loads while the lock is held, but
            // nothing is cleared away; the lock is released at the end of this block, before the
            // load that may tidy up.
            const auto other = FolderLock::take(scene.manager.storage());
            ASSERT_TRUE(other);
            ASSERT_TRUE(later.history());
            EXPECT_TRUE(hasStage(scene, *prepared.id));
            EXPECT_EQ(historyItems(scene.manager), itemsBefore);
        }
        const auto stored = later.history();
        ASSERT_TRUE(stored) << failure(stored);
        ASSERT_EQ(stored->receipts.size(), 1u);
        EXPECT_FALSE(stored->receipts.front().completed);
        // Before the swap the stage holds the new content, which can be made again, so it goes and
        // the history has one item fewer. After the swap it holds the replaced item and stays,
        // though the receipt is not completed.
        EXPECT_EQ(hasStage(scene, *prepared.id), testCase.kept);
        if (testCase.kept)
            EXPECT_EQ(historyItems(scene.manager), itemsBefore);
        else
            EXPECT_EQ(historyItems(scene.manager).size() + 1, itemsBefore.size());
    }
}

// Window A swaps a new tree in while window B, over the same history, loads it and tries changes of
// its own: B waits its turn and touches nothing of A's, even when A's change looks long begun.
TEST(SkillChangeApplyTests, AChangeUnderWayInAnotherWindowIsNeverTouched)
{
    for (const Operation operation : {Operation::update, Operation::policy, Operation::consolidate}) {
        SCOPED_TRACE(toString(operation));
        Scene scene;
        SteppingManager windowA(scene.manager.storage(), scene.home.path());
        KillingManager& windowB = scene.manager;
        // The callback below runs inside A's apply, on the same thread, while A holds the history.
        // A cannot go on until it returns, so a wait by B would just be lost time; zero makes B
        // give its refusal at once.
        windowB.setHistoryLockWait(std::chrono::milliseconds(0));
        // A's plan, made through A; the places are those the scene prepared through B.
        const auto prepared = scene.prepare(operation);
        ASSERT_TRUE(prepared.id) << prepared.failure;
        const auto plan = windowB.pendingPlan(*prepared.id);
        ASSERT_TRUE(plan);
        // A gets the plan under the same id, so the names of its stage and journal are known in
        // advance.
        windowA.remember(*plan);
        scene.home.write("second/review/SKILL.md", validSkill);
        // An unrelated change for B to attempt, on a folder A does not alter, so the busy history
        // is what refuses it.
        const auto other = windowB.prepareArchive(scene.home / "second/review/SKILL.md");
        ASSERT_TRUE(other) << failure(other);

        const fs::path stage = scene.manager.storage() / ("stage-" + plan->id.uuidString());
        bool checked = false;
        windowA.onStep = [&](int step) {
            // By step 2 the journal is written and the stage filled, but the swap is still to
            // come, so a cleanup by B would destroy A's new content. The flag keeps these checks
            // from running twice and later shows that they ran at all.
            if (step != 2 || checked)
                return;
            checked = true;
            ASSERT_TRUE(SkillLibraryManager::exists(stage));
            // A's clock, or its slow disk, makes its journal look begun eleven minutes ago.
            auto journal = windowB.history()->receipts.front();
            journal.date -= std::chrono::minutes(11);
            ASSERT_TRUE(windowB.save(journal));
            const auto seen = windowB.history();
            ASSERT_TRUE(seen) << failure(seen);
            EXPECT_TRUE(SkillLibraryManager::exists(stage));
            const std::string busy
                = "Another Ferrowind window is changing this history. Try again when it has finished.";
            EXPECT_EQ(failure(windowB.apply(other->id)), busy);
            // A refusal because the history is busy keeps the plan pending, unlike a finished
            // apply; the last check of this test applies it.
            EXPECT_TRUE(windowB.isPending(other->id));
            EXPECT_EQ(failure(windowB.restore(plan->id)), busy);
        };
        const auto receipt = windowA.apply(plan->id);
        ASSERT_TRUE(checked);
        ASSERT_TRUE(receipt) << failure(receipt);
        EXPECT_NE(describe(windowA, prepared.places[0]), "unreadable folder");
        ASSERT_TRUE(windowA.restore(receipt->id)) << failure(windowA.restore(receipt->id));
        // Once A is done, B's preview is still there to apply.
        EXPECT_TRUE(windowB.apply(other->id)) << failure(windowB.apply(other->id));
    }
}

TEST(SkillChangeApplyTests, StagingFoldersOfPendingPlansAndUnknownIdsAreTreatedApart)
{
    Scene scene;
    const auto prepared = scene.prepare(Operation::update);
    ASSERT_TRUE(prepared.id) << prepared.failure;
    // Four stages, told apart by what else refers to their id: nothing for `stray`, an unreadable
    // receipt for `starting`, a pending plan for the prepared one, and no valid id in the last
    // name. Just the first may be removed.
    const UUID stray = UUID::random();
    scene.home.write("history/stage-" + stray.uuidString() + "/SKILL.md", "partial");
    // A receipt that cannot be read may still need it.
    const UUID starting = UUID::random();
    scene.home.write("history/stage-" + starting.uuidString() + "/SKILL.md", "partial");
    scene.home.write("history/" + starting.uuidString() + ".json", "being written");
    scene.home.write("history/stage-" + prepared.id->uuidString() + "/SKILL.md", "partial");
    scene.home.write("history/stage-not-an-id/SKILL.md", "kept");
    const auto stored = scene.manager.history();
    ASSERT_TRUE(stored) << failure(stored);
    EXPECT_FALSE(hasStage(scene, stray)); // no plan and no receipt refer to it
    EXPECT_TRUE(hasStage(scene, starting));
    EXPECT_TRUE(hasStage(scene, *prepared.id));
    EXPECT_TRUE(fs::exists(scene.home / "history/stage-not-an-id/SKILL.md"));
}

TEST(SkillChangeApplyTests, AFailedPolicyChangeLeavesNoStagingFolder)
{
    Scene scene;
    scene.skill("skills/review");
    const auto files = scene.manager.tree(scene.home / "skills/review");
    ASSERT_TRUE(files) << failure(files);
    SkillChangePlan plan;
    plan.id = UUID::random();
    plan.title = "Set Claude invocation";
    plan.destination = (scene.home / "skills/review").string();
    plan.operation = Operation::policy;
    plan.expected = SkillLibraryManager::fingerprint(*files);
    plan.files = *files;
    plan.files["SKILL.md"] = std::string(newSkill);
    // SKILL.md is a file, so nothing can be written below it: the staging copy fails part way.
    plan.files["SKILL.md/extra"] = "x";
    scene.manager.remember(plan);
    // The failure is an ordinary error with no crash, so apply has to clean up before it returns;
    // nothing is left for a later load to do.
    EXPECT_FALSE(scene.manager.apply(plan.id));
    EXPECT_FALSE(hasStage(scene, plan.id));
    EXPECT_EQ(Testing::readFile(scene.home / "skills/review/SKILL.md"), validSkill);
}

// Runs `body` in a child whose files may not grow past `limit` bytes, as on a full disk, and returns
// the sentence it gave.
std::string withFileSizeLimit(rlim_t limit, const std::function<std::string()>& body)
{
    // The child's answer comes back through this pipe, because its memory is not shared with the
    // parent after the fork.
    int ends[2] {};
    EXPECT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // Past the limit the kernel sends SIGXFSZ, which would end the child; with the signal
        // ignored as above, the write fails with an error that the code can report. The limit
        // binds the child alone and cannot disturb the test process.
        const rlimit bound {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &bound);
        const std::string text = body();
        [[maybe_unused]] const auto written = ::write(ends[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[512];
    ssize_t count = 0;
    // Reading ends when no write end is open any more. That is why the parent closed its own copy
    // first; otherwise `read` would go on waiting after the child had left.
    while ((count = ::read(ends[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(ends[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    return text;
}

TEST(SkillChangeApplyTests, AFullDiskWhileStagingIsReportedAlikeForUpdatesAndPolicies)
{
    // 64 KiB against a limit of 16 KiB: the receipt and the small text files fit, and the staged
    // copy of `big.bin` does not.
    const std::string big(64 * 1024, 'b');
    for (const Operation operation : {Operation::update, Operation::policy}) {
        SCOPED_TRACE(toString(operation));
        Scene scene;
        const fs::path file = scene.skill("skills/review");
        std::optional<UUID> id;
        if (operation == Operation::update) {
            scene.home.write("incoming/review/SKILL.md", newSkill);
            scene.home.write("incoming/review/refs/big.bin", big);
            const auto plan = scene.manager.prepareUpdate(file, scene.home / "incoming/review");
            ASSERT_TRUE(plan) << failure(plan);
            id = plan->id;
        } else {
            // A policy plan made by the helper carries the folder's existing files, so here the
            // large file must already be part of the skill. It is written before the plan is made,
            // so that the plan includes it.
            scene.home.write("skills/review/refs/big.bin", big);
            id = preparePolicy(scene.manager, file.parent_path(), newSkill);
            ASSERT_TRUE(id);
        }
        EXPECT_EQ(withFileSizeLimit(16 * 1024, [&] { return failure(scene.manager.apply(*id)); }),
            "There isn't enough space to save \u201Cbig.bin\u201D.");
        EXPECT_EQ(Testing::readFile(file), validSkill);
    }
}

// The change is made but the disk is too full for its completed receipt: the sentence says the
// change was made.
TEST(SkillChangeApplyTests, AFailedCompletedReceiptSaysTheChangeWasMade)
{
    // Size of the receipt as first written. A reference apply killed after its first step has
    // saved the journal and gone no further, so the file can be measured.
    std::uintmax_t journal = 0;
    {
        Scene reference;
        const auto prepared = reference.prepare(Operation::edit);
        ASSERT_TRUE(prepared.id) << prepared.failure;
        ASSERT_TRUE(
            killedAfter(reference.manager, 1, [&] { return reference.manager.apply(*prepared.id).has_value(); }));
        journal = fs::file_size(reference.manager.storage() / (prepared.id->uuidString() + ".json"));
    }
    // The limit used below is the measured journal plus 16 bytes. If the journal were 600 bytes,
    // files could reach 616: the first receipt fits, while the completed one, which also carries
    // the backup path and the result's fingerprint, does not.
    Scene scene;
    const auto prepared = scene.prepare(Operation::edit);
    ASSERT_TRUE(prepared.id) << prepared.failure;
    // Room for the journal, the backup and the new document, not for the longer completed receipt.
    // The apply runs in a child process: whether the error says the change is in place comes back
    // in front of the sentence.
    EXPECT_EQ(withFileSizeLimit(static_cast<rlim_t>(journal + 16),
                  [&] {
                      const auto applied = scene.manager.apply(*prepared.id);
                      return std::string(!applied && applied.error().changeInPlace ? "in place: " : "")
                          + failure(applied);
                  }),
        "in place: The change was made, but History could not record it: There isn't enough space to save \u201C"
            + prepared.id->uuidString() + ".json\u201D.");
    EXPECT_EQ(Testing::readFile(prepared.places.front()), newSkill);
}

TEST(SkillChangeApplyTests, AFailedHistoryFolderSyncFailsTheApply)
{
    // Static so that the lambda can name it without a capture; each round points it at that
    // scene's history.
    static fs::path history;
    // Fails syncs of the history folder and lets others succeed, so the failure comes from the
    // history side, not from the skill's own folder.
    const auto failHistorySync = [](const fs::path& folder) { return folder == history ? ENOSPC : 0; };
    for (const Operation operation : {Operation::archive, Operation::update}) {
        SCOPED_TRACE(toString(operation));
        Scene scene;
        history = scene.manager.storage();
        const auto prepared = scene.prepare(operation);
        ASSERT_TRUE(prepared.id) << prepared.failure;
        fs::create_directories(history);
        setFolderSyncForTesting(failHistorySync);
        const auto applied = scene.manager.apply(*prepared.id);
        // Removed before the assertions, because a fatal one returns at once and would leave the
        // hook in place for later tests.
        setFolderSyncForTesting(nullptr);
        ASSERT_FALSE(applied);
        EXPECT_TRUE(failure(applied).starts_with("There isn't enough space to save")) << failure(applied);
    }
}

} // namespace
} // namespace ContextCore
