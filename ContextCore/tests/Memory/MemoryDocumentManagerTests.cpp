/*
 * Runs the document manager's whole cycle against a fake home folder. prepare or prepareArchive
 * gives a plan, apply takes the plan's id and leaves a receipt and a backup in the history folder,
 * restore takes that same id and brings the text back, and history lists the receipts. Hooks
 * passed to the manager, a replaced folder sync and direct writes to the files stop or disturb
 * that cycle at chosen points. The tests then compare the exact refusal sentence with what is on
 * disk, so a reworded sentence breaks them as surely as a changed rule. The last test covers the
 * receipt's text form alone, without a manager.
 */
#include "ContextCore/Memory/MemoryDocumentManager.h"
#include "ContextCore/Memory/MemoryInventory.h"
#include "ContextCore/Support/Process.h"
#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/KilledSave.h"
#include "ContextCore/tests/TestSupport/SystemTool.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace ContextCore;
using Testing::FakeHome;
using Testing::readFile;
namespace fs = std::filesystem;
using Kind = MemoryDocumentError::Kind;
using MustExist = MemoryDocumentManager::MustExist;

namespace {

// An archive leaves no text at the document's place, so its receipt carries this value as
// afterHash.
constexpr std::string_view emptyTextHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// 256 * 1024 bytes, the "256 KiB" of the refusal sentence. The bound is inclusive: a text of
// 262,144 bytes is accepted and one of 262,145 is refused.
constexpr std::size_t documentLimit = 262'144;

// Clearing editable lets a test ask for the refusal of a managed source while the file on disk
// stays an ordinary one.
MemoryEntry entryFor(const fs::path& path, bool editable = true)
{
    return MemoryEntry {.path = path.string(), .category = "Instructions", .editable = editable};
}

// Gives success a text of its own, so one EXPECT_EQ against a sentence also catches a call that
// should have failed and did not. Calling error() on a result that holds a value would be
// undefined behaviour.
template <class T> std::string sentence(const std::expected<T, MemoryDocumentError>& result)
{
    return result ? std::string("(success)") : errorDescription(result.error());
}

// No kind stands for success, which lets a table hold accepted and refused cases in the same
// column.
template <class T> std::optional<Kind> kindOf(const std::expected<T, MemoryDocumentError>& result)
{
    if (result)
        return std::nullopt;
    return result.error().kind;
}

mode_t modeOf(const fs::path& path)
{
    struct stat status { };
    // lstat looks at the path itself, so a document that had been swapped for a link would show
    // the link's own mode. If the call fails, the failure is recorded and the zeroed status gives
    // mode 0.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    // Drops the file type and keeps the permission bits: a regular file with st_mode 0100640 gives
    // 0640.
    return status.st_mode & 07777;
}

// Sorted because a directory iterator promises no order. For one id the ".json" name therefore
// comes before the ".md" name in the expected lists. A folder that cannot be opened gives an empty
// list instead of an exception.
std::vector<std::string> names(const fs::path& folder)
{
    std::vector<std::string> result;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        result.push_back(entry.path().filename().string());
    std::ranges::sort(result);
    return result;
}

// Changes the file in place, without the manager, as another program would. The file keeps its
// mode.
void overwrite(const fs::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// home has to be declared before storage, because members are initialised in that order and
// storage is worked out from home.path().
struct Fixture {
    FakeHome home;
    fs::path storage = supportFolder(home.path(), std::nullopt) / "MemoryHistory";

    // Each call builds a separate manager over the same history folder, so two of them can stand
    // for two windows of the app. Plans belong to the manager that prepared them, while receipts
    // are shared through the folder.
    MemoryDocumentManager manager(MemoryDocumentManager::TestHooks hooks = {}) const
    {
        return MemoryDocumentManager(storage, home.path(), std::move(hooks));
    }
};

// Prepares and applies an edit, failing the test on the way when either fails.
MemoryEditReceipt edited(MemoryDocumentManager& manager, const fs::path& document, const std::string& text)
{
    const auto plan = manager.prepare(entryFor(document), text);
    // The ASSERT macros return nothing and so cannot be used in a function with a result. The
    // helper records the failure and hands back an empty receipt, and the calling test goes on.
    EXPECT_TRUE(plan) << sentence(plan);
    if (!plan)
        return {};
    const auto receipt = manager.apply(plan->id);
    EXPECT_TRUE(receipt) << sentence(receipt);
    return receipt.value_or(MemoryEditReceipt {});
}

// Differs from edited only in how the plan is made. apply is the same call for both and learns
// from the plan whether to rewrite the document or move it away.
MemoryEditReceipt archived(MemoryDocumentManager& manager, const fs::path& document)
{
    const auto plan = manager.prepareArchive(entryFor(document));
    EXPECT_TRUE(plan) << sentence(plan);
    if (!plan)
        return {};
    const auto receipt = manager.apply(plan->id);
    EXPECT_TRUE(receipt) << sentence(receipt);
    return receipt.value_or(MemoryEditReceipt {});
}

} // namespace

// Asks one question of many paths: may this document be changed? The files are all created first,
// so a refusal comes from the path's place, its name or its file type and not from a file that was
// forgotten.
TEST(MemoryDocumentManager, WritableAcceptsOnlyIndependentDocumentsOfKnownFormatsInsideTheHome)
{
    Fixture fixture;
    const FakeHome& home = fixture.home;
    const auto manager = fixture.manager();
    home.write("CLAUDE.md", "x");
    home.write("notes.md", "x");
    home.write("project/AGENTS.override.md", "x");
    // These three give different answers. A .md file directly in the memory folder is accepted,
    // one in its team subfolder has no adapter, and CLAUDE.md in that subfolder is accepted again
    // because of its own name.
    home.write(".claude/projects/p/memory/x.md", "x");
    home.write(".claude/projects/p/memory/team/x.md", "x");
    home.write(".claude/projects/p/memory/team/CLAUDE.md", "x");
    home.write(".claude/rules/style.md", "x");
    // The extension is matched with its case, so this file is refused while style.md beside it is
    // accepted.
    home.write(".claude/rules/upper.MD", "x");
    home.write("project/.cursor/rules/a.mdc", "x");
    // The place is judged as well as the name. The AGENTS.md files under the plugin cache and .ssh
    // have an acceptable name, yet they are refused for their location.
    home.write(".codex/memories/x.md", "x");
    home.write(".codex/plugins/cache/p/AGENTS.md", "x");
    home.write(".ssh/AGENTS.md", "x");
    home.write("repo/.git/CLAUDE.md", "x");
    home.write("real/CLAUDE.md", "x");
    // The document behind this link is an ordinary one inside the home, so the refusal of
    // linked/CLAUDE.md comes from the linked folder on the way to it.
    home.symlink("linked", home / "real");
    home.symlink("link.md/CLAUDE.md", home / "CLAUDE.md");
    home.write("shared/CLAUDE.md", "x");
    // A second hard link gives the same file two names. It is still a regular file, so only its
    // link count tells it from an independent document.
    ASSERT_EQ(::link((home / "shared/CLAUDE.md").c_str(), (home / "shared/AGENTS.md").c_str()), 0);
    home.mkdir("pipe");
    // A plain open of a pipe for reading waits for a writer, and there is none here. A check that
    // opened the path that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((home / "pipe/CLAUDE.md").c_str(), 0600), 0);
    home.mkdir("folder/CLAUDE.md");

    struct Case {
        std::string path;
        std::optional<Kind> refusal;
    };
    const std::string h = home.path().string();
    // Paths with ".." are judged by where they end up. project/../CLAUDE.md is the home's own
    // CLAUDE.md and is accepted, while "/../CLAUDE.md" after the home path lands beside the home
    // folder and is refused. The home folder itself and a relative path are refused as locations
    // too.
    const Case cases[] = {
        {h + "/CLAUDE.md", std::nullopt},
        {h + "/notes.md", Kind::noEditingAdapter},
        {h + "/.claude/projects/p/memory/team/x.md", Kind::noEditingAdapter},
        {h + "/.claude/projects/p/memory/team/CLAUDE.md", std::nullopt},
        {h + "/.claude/projects/p/memory/x.md", std::nullopt},
        {h + "/.codex/memories/x.md", Kind::locationUnavailable},
        {h + "/.codex/plugins/cache/p/AGENTS.md", Kind::locationUnavailable},
        {h + "/.ssh/AGENTS.md", Kind::locationUnavailable},
        {h + "/repo/.git/CLAUDE.md", Kind::locationUnavailable},
        {h + "/project/AGENTS.override.md", std::nullopt},
        {h + "/.claude/rules/style.md", std::nullopt},
        {h + "/.claude/rules/upper.MD", Kind::noEditingAdapter},
        {h + "/project/.cursor/rules/a.mdc", std::nullopt},
        // The raw text names a rule folder, the path itself does not.
        {h + "/.claude/rules/../../notes.md", Kind::noEditingAdapter},
        {h + "/project/../CLAUDE.md", std::nullopt},
        {h + "/shared/CLAUDE.md", Kind::notIndependent},
        {h + "/pipe/CLAUDE.md", Kind::notIndependent},
        {h + "/folder/CLAUDE.md", Kind::notIndependent},
        {h + "/linked/CLAUDE.md", Kind::locationUnavailable},
        {h, Kind::locationUnavailable},
        {h + "/../CLAUDE.md", Kind::locationUnavailable},
        {"/etc/CLAUDE.md", Kind::locationUnavailable},
        {"CLAUDE.md", Kind::locationUnavailable},
        {h + "/absent/CLAUDE.md", Kind::attributesUnavailable},
    };
    for (const auto& c : cases) {
        const auto result = manager.writable(c.path, MustExist::yes);
        EXPECT_EQ(kindOf(result), c.refusal) << c.path << ": " << sentence(result);
    }
    // The same path failed in the table just because the file had to be there. A missing document
    // is what an archive leaves behind, so the check must be able to accept a place that is empty.
    EXPECT_TRUE(manager.writable(h + "/absent/CLAUDE.md", MustExist::no));

    EXPECT_EQ(sentence(manager.writable(h + "/notes.md", MustExist::yes)),
        "This document format has no supported editing adapter.");
    EXPECT_EQ(sentence(manager.writable(h + "/.codex/memories/x.md", MustExist::yes)),
        "This location is linked, managed or outside your home. Changes are unavailable here.");
    EXPECT_EQ(sentence(manager.writable(h + "/shared/CLAUDE.md", MustExist::yes)),
        "Only independent regular documents can be edited.");
}

// Follows one edit from preview to receipt and checks every trace it leaves: the document, its
// mode, the two files in the history folder, each key of the receipt and the list that history
// returns.
TEST(MemoryDocumentManager, AnEditKeepsABackupAndACompletedReceipt)
{
    Fixture fixture;
    auto manager = fixture.manager();
    const auto document = fixture.home.write("project/CLAUDE.md", "old text\n");
    // A mode that differs from the backup's 0600, so the checks below can tell a mode carried over
    // to the rewritten document from one the writer chose itself.
    ASSERT_EQ(::chmod(document.c_str(), 0640), 0);

    const auto plan = manager.prepare(entryFor(document), "new text\n");
    ASSERT_TRUE(plan) << sentence(plan);
    EXPECT_EQ(plan->before, "old text\n");
    EXPECT_EQ(plan->after, "new text\n");
    EXPECT_FALSE(plan->archive);
    EXPECT_FALSE(fs::exists(fixture.storage)) << "a preview writes nothing";

    // Taken just before apply and in the unit the receipt uses, seconds from the reference date.
    // The later comparison allows a minute, so a slow machine does not fail it.
    const auto before = referenceDateSeconds(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
    const auto receipt = manager.apply(plan->id);
    ASSERT_TRUE(receipt) << sentence(receipt);
    EXPECT_EQ(readFile(document), "new text\n");
    EXPECT_EQ(modeOf(document), 0640U);

    const std::string id = plan->id.uuidString();
    EXPECT_EQ(modeOf(fixture.storage), 0700U);
    // Both files are named after the plan's id, which is also the receipt's id. That is why a test
    // can call restore with plan->id even when apply returned an error and no receipt.
    EXPECT_EQ(names(fixture.storage), (std::vector {id + ".json", id + ".md"}));
    EXPECT_EQ(readFile(fixture.storage / (id + ".md")), "old text\n");
    EXPECT_EQ(modeOf(fixture.storage / (id + ".md")), 0600U);

    // ordered_json keeps the keys as they stand in the file. The plain json type would sort them,
    // and the check of their order below would say nothing about what was written.
    const auto json = nlohmann::ordered_json::parse(readFile(fixture.storage / (id + ".json")));
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
        (std::vector<std::string> {
            "id", "path", "date", "beforeHash", "afterHash", "completed", "restored", "archived"}));
    EXPECT_EQ(json["id"], id);
    EXPECT_EQ(json["path"], document.string());
    EXPECT_NEAR(json["date"].get<double>(), before, 60.0);
    EXPECT_EQ(json["beforeHash"], MemoryDocumentManager::hash("old text\n"));
    EXPECT_EQ(json["afterHash"], MemoryDocumentManager::hash("new text\n"));
    EXPECT_EQ(json["completed"], true);
    EXPECT_EQ(json["restored"], false);
    EXPECT_EQ(json["archived"], false);

    const auto history = manager.history();
    ASSERT_TRUE(history) << sentence(history);
    // Compares whole receipts, the date included, so what was read back from disk must equal what
    // apply handed out.
    EXPECT_EQ(*history, (std::vector {*receipt}));

    // The hash is the one sha256sum gives for the backup's bytes.
    const auto sha256sum = runProcess(ProcessRequest {
        .executable = Testing::systemTool("sha256sum"),
        .arguments = {(fixture.storage / (id + ".md")).string()},
        .environment = currentProcessEnvironment(),
    });
    ASSERT_TRUE(sha256sum);
    // The tool prints 64 hex digits and then the file name, so the first 64 characters are the
    // hash.
    EXPECT_EQ(sha256sum->standardOutput.substr(0, 64), receipt->beforeHash);

    // A successful apply uses the plan up. Its id is then treated like one that was never given
    // out, which the random id on the next lines shows.
    const auto again = manager.apply(plan->id);
    EXPECT_EQ(sentence(again), "Preview expired. Review the changes again.");
    EXPECT_EQ(manager.apply(UUID::random()).error().kind, Kind::previewExpired);
}

// Collects the refusals that prepare and prepareArchive give by themselves, before apply is
// involved. The results are computed while the table is built, and the loop after it only compares
// sentences.
TEST(MemoryDocumentManager, PreviewRefusals)
{
    Fixture fixture;
    auto manager = fixture.manager();
    const auto document = fixture.home.write("CLAUDE.md", "current");
    // One byte over the limit. prepare reports it as an incomplete document and prepareArchive has
    // a sentence of its own for it.
    const auto big = fixture.home.write("big/CLAUDE.md", std::string(documentLimit + 1, 'a'));
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so reading this document fails whatever the
    // new text is.
    const auto binary = fixture.home.write("bin/CLAUDE.md", "\xff\xfe");

    struct Case {
        std::string_view name;
        std::expected<MemoryEditPlan, MemoryDocumentError> result;
        std::string_view sentence;
    };
    // The NUL case passes its length of 3, because a string built from the literal alone would end
    // after "a". The text "\xc3" begins a two-byte character and stops there, so it is incomplete
    // UTF-8.
    const Case cases[] = {
        {"not editable", manager.prepare(entryFor(document, false), "x"),
            "This source is managed by its agent or linked. Edit its owner instead."},
        {"NUL", manager.prepare(entryFor(document), std::string("a\0b", 3)),
            "Only complete UTF-8 documents up to 256 KiB can be edited."},
        {"one byte over", manager.prepare(entryFor(document), std::string(documentLimit + 1, 'b')),
            "Only complete UTF-8 documents up to 256 KiB can be edited."},
        {"not UTF-8", manager.prepare(entryFor(document), "\xc3"),
            "Only complete UTF-8 documents up to 256 KiB can be edited."},
        {"truncated document", manager.prepare(entryFor(big), "x"),
            "Only complete UTF-8 documents up to 256 KiB can be edited."},
        {"same text", manager.prepare(entryFor(document), "current"), "There are no changes to save."},
        {"unreadable document", manager.prepare(entryFor(binary), "x"), "This file is not valid UTF-8 text."},
        {"no adapter", manager.prepare(entryFor(fixture.home.write("notes.md", "x")), "y"),
            "This document format has no supported editing adapter."},
        {"archive not editable", manager.prepareArchive(entryFor(document, false)),
            "This source is managed or linked. Archive is unavailable."},
        {"archive truncated", manager.prepareArchive(entryFor(big)),
            "An oversized document cannot be archived through this preview."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sentence(c.result), c.sentence) << c.name;

    // Exactly at the limit, so this is the accepted neighbour of the "one byte over" case.
    EXPECT_TRUE(manager.prepare(entryFor(document), std::string(documentLimit, 'b')));
    EXPECT_FALSE(fs::exists(fixture.storage));
}

// apply must not rely on what prepare saw. Each part changes the document in a different way
// between the two calls and expects a refusal with the history folder still absent or the document
// untouched.
TEST(MemoryDocumentManager, AChangeAfterPreviewIsRefusedBeforeAnythingIsWritten)
{
    Fixture fixture;
    auto manager = fixture.manager();
    const auto document = fixture.home.write("CLAUDE.md", "seen");
    const auto plan = manager.prepare(entryFor(document), "planned");
    ASSERT_TRUE(plan);
    overwrite(document, "changed meanwhile");
    EXPECT_EQ(sentence(manager.apply(plan->id)), "The file changed since preview. Reopen it before saving.");
    EXPECT_EQ(readFile(document), "changed meanwhile");
    EXPECT_FALSE(fs::exists(fixture.storage));

    // A document that grew past the bound reads as exactly what the preview saw, but is not it.
    const std::string full(documentLimit, 'a');
    // The document is exactly as long as the limit, so its preview is complete and can be
    // prepared.
    const auto large = fixture.home.write("large/CLAUDE.md", full);
    const auto largePlan = manager.prepare(entryFor(large), "short");
    ASSERT_TRUE(largePlan);
    // Now 262,145 bytes. The first 262,144 still match the preview, so comparing the text that was
    // read is not enough: apply also has to notice that the read stopped short of the end.
    std::ofstream(large, std::ios::app) << "z";
    EXPECT_EQ(sentence(manager.apply(largePlan->id)), "The file changed since preview. Reopen it before saving.");
    EXPECT_EQ(readFile(large), full + "z");
    EXPECT_FALSE(fs::exists(fixture.storage));

    // A plan whose document turned into a second hard link since.
    const auto linkedPlan = manager.prepare(entryFor(document), "planned");
    ASSERT_TRUE(linkedPlan);
    // The text has not changed since this preview. Only a second look at the file's links in apply
    // can refuse it, which shows that the check made by prepare is repeated.
    ASSERT_EQ(::link(document.c_str(), (fixture.home / "AGENTS.md").c_str()), 0);
    EXPECT_EQ(manager.apply(linkedPlan->id).error().kind, Kind::notIndependent);
}

// Covers the short gap inside apply itself, where the file is already open and another program
// writes to it.
TEST(MemoryDocumentManager, ADocumentChangingWhileApplyReadsItIsLeftAlone)
{
    Fixture fixture;
    // prepare reads the document through the same observer. The flag stays off until the preview
    // exists, as otherwise the preview would be disturbed and there would be no plan to apply.
    bool interfere = false;
    const auto document = fixture.home.write("CLAUDE.md", "seen");
    // The hook holds references to document and interfere, so both are declared before the manager
    // and outlive it.
    auto manager = fixture.manager({.readObserver = [&](SkillDocumentReader::detail::ReadStage stage) {
        if (interfere && stage == SkillDocumentReader::detail::ReadStage::opened) {
            // Cleared before the write so the disturbance happens once. A later read would meet a
            // file that has settled.
            interfere = false;
            std::ofstream(document, std::ios::app) << " and more";
        }
    }});
    const auto plan = manager.prepare(entryFor(document), "planned");
    ASSERT_TRUE(plan);
    interfere = true;
    const auto result = manager.apply(plan->id);
    ASSERT_FALSE(result);
    // The read itself notices the change, so the answer is an unreadable document and not the
    // "changed since preview" sentence that comes from comparing a finished read.
    EXPECT_EQ(result.error().kind, Kind::documentUnreadable);
    EXPECT_EQ(sentence(result), "The file changed while it was being read. Try again.");
    EXPECT_EQ(readFile(document), "seen and more");
    EXPECT_FALSE(fs::exists(fixture.storage));
}

// Restoring an edit needs two matches: the document must still hold what the edit wrote, and the
// backup must still hold what was there before. Each is broken in turn and then put right, and no
// refusal may use up the receipt.
TEST(MemoryDocumentManager, RestoringAnEditChecksBothSides)
{
    Fixture fixture;
    auto manager = fixture.manager();
    const auto document = fixture.home.write(".claude/projects/p/memory/notes.md", "first");
    ASSERT_EQ(::chmod(document.c_str(), 0640), 0);
    const auto receipt = edited(manager, document, "second");
    const fs::path backup = fixture.storage / (receipt.id.uuidString() + ".md");

    // The document no longer matches the receipt's afterHash, so putting "first" back would lose
    // "third". Writing "second" again below makes it match once more.
    overwrite(document, "third");
    EXPECT_EQ(sentence(manager.restore(receipt.id)),
        "The document changed after this edit. Restore would overwrite newer work.");
    EXPECT_EQ(readFile(document), "third");
    overwrite(document, "second");

    overwrite(backup, "tampered");
    EXPECT_EQ(sentence(manager.restore(receipt.id)), "Backup integrity check failed.");
    fs::remove(backup);
    // The decoy holds the very text the backup should have, so its hash would match. The refusal
    // can therefore come only from the backup being a link.
    const auto decoy = fixture.home.write("decoy.md", "first");
    fs::create_symlink(decoy, backup);
    EXPECT_EQ(sentence(manager.restore(receipt.id)), "Linked backup rejected.");
    fs::remove(backup);
    // A pipe and then a missing file take the backup's place. Both must end in an error, and the
    // pipe must not leave restore waiting for a writer.
    ASSERT_EQ(::mkfifo(backup.c_str(), 0600), 0);
    EXPECT_EQ(manager.restore(receipt.id).error().kind, Kind::backupUnreadable);
    fs::remove(backup);
    EXPECT_EQ(manager.restore(receipt.id).error().kind, Kind::backupUnreadable);
    EXPECT_EQ(readFile(document), "second");

    // A file with the right bytes is enough, even though it is not the one apply made: the backup
    // is judged by its content.
    overwrite(backup, "first");
    // The second restore call belongs to the failure message and runs only when the assertion has
    // failed.
    ASSERT_TRUE(manager.restore(receipt.id)) << sentence(manager.restore(receipt.id));
    EXPECT_EQ(readFile(document), "first");
    EXPECT_EQ(modeOf(document), 0640U);
    EXPECT_TRUE(fs::exists(backup)) << "the backup stays";
    const auto history = manager.history();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1U);
    EXPECT_TRUE(history->front().restored);

    // A restored receipt stays in the history but cannot be used again, and it gets the same
    // sentence as an unknown id.
    EXPECT_EQ(sentence(manager.restore(receipt.id)), "Recovery receipt unavailable.");
    EXPECT_EQ(sentence(manager.restore(UUID::random())), "Recovery receipt unavailable.");
}

// An archive has no copy to fall back on: the document itself becomes the backup, and restoring
// moves it back. That makes a free destination the condition here, where restoring an edit
// compares the document's text.
TEST(MemoryDocumentManager, AnArchiveMovesTheDocumentAndRestoresOnlyIntoAFreePlace)
{
    Fixture fixture;
    auto manager = fixture.manager();
    const auto document = fixture.home.write(".claude/projects/p/memory/old.md", "archived text");
    ASSERT_EQ(::chmod(document.c_str(), 0640), 0);
    const auto receipt = archived(manager, document);
    const std::string id = receipt.id.uuidString();
    EXPECT_EQ(receipt.afterHash, emptyTextHash);
    EXPECT_EQ(receipt.beforeHash, MemoryDocumentManager::hash("archived text"));
    EXPECT_EQ(receipt.archived, true);
    EXPECT_TRUE(receipt.completed);
    struct stat status { };
    // lstat also sees a link that points nowhere, so this proves that nothing at all is left under
    // the name.
    EXPECT_NE(::lstat(document.c_str(), &status), 0);
    EXPECT_EQ(names(fixture.storage), (std::vector {id + ".json", id + ".md"}));
    EXPECT_EQ(readFile(fixture.storage / (id + ".md")), "archived text");
    // The moved file keeps its own mode, 0640, unlike the backup of an edit, which is written as a
    // new file with 0600.
    EXPECT_EQ(modeOf(fixture.storage / (id + ".md")), 0640U);

    // The link's target does not exist. A test for existence that follows links would call this
    // place free, so the check has to look at the link itself.
    fs::create_symlink(fixture.home / "nowhere.md", document);
    EXPECT_EQ(sentence(manager.restore(receipt.id)),
        "The original location is occupied or linked. Restore will not overwrite it.");
    fs::remove(document);
    overwrite(document, "a new file");
    EXPECT_EQ(manager.restore(receipt.id).error().kind, Kind::originalOccupied);
    fs::remove(document);
    // Neither refusal has moved or removed the archived document, which at this point exists
    // nowhere else.
    EXPECT_EQ(names(fixture.storage), (std::vector {id + ".json", id + ".md"}));

    ASSERT_TRUE(manager.restore(receipt.id));
    EXPECT_EQ(readFile(document), "archived text");
    EXPECT_EQ(modeOf(document), 0640U);
    // The backup has gone back to its place, so the receipt is all that remains. After restoring
    // an edit the .md file stays.
    EXPECT_EQ(names(fixture.storage), (std::vector {id + ".json"}));
    EXPECT_EQ(sentence(manager.restore(receipt.id)), "Recovery receipt unavailable.");
}

// The document's place is free in this test, so each refusal is about the archived file. Nothing
// may appear at the original path.
TEST(MemoryDocumentManager, AnArchiveRestoreChecksTheMovedDocument)
{
    Fixture fixture;
    auto manager = fixture.manager();
    const auto document = fixture.home.write("CLAUDE.md", "text");
    const auto receipt = archived(manager, document);
    const fs::path backup = fixture.storage / (receipt.id.uuidString() + ".md");
    overwrite(backup, "other");
    EXPECT_EQ(sentence(manager.restore(receipt.id)), "Backup integrity check failed.");
    fs::remove(backup);
    // The link leads to the same text the archive held, and it is still refused. For an archive
    // this falls under the integrity sentence, while the backup of an edit has a separate sentence
    // for links.
    fs::create_symlink(fixture.home.write("decoy.md", "text"), backup);
    EXPECT_EQ(sentence(manager.restore(receipt.id)), "Backup integrity check failed.");
    struct stat status { };
    EXPECT_NE(::lstat(document.c_str(), &status), 0);
}

// Stops apply when the document has already been changed but its receipt is not yet marked as
// completed. Such a receipt must still be able to bring the old text back.
TEST(MemoryDocumentManager, AFailureAfterTheWriteLeavesAnIncompleteReceiptThatRestores)
{
    Fixture fixture;
    const auto document = fixture.home.write("AGENTS.md", "old");
    // Lets the stage right after the receipt pass and reports a failure at any other one. The
    // receipt is therefore on disk and the document changed when apply gives up.
    auto manager = fixture.manager({.failAt = [](MemoryDocumentManager::ApplyStage stage) {
        return stage == MemoryDocumentManager::ApplyStage::receiptWritten
            ? std::nullopt
            : std::optional(MemoryDocumentError {.kind = Kind::writeFailed});
    }});
    const auto plan = manager.prepare(entryFor(document), "new");
    ASSERT_TRUE(plan);
    EXPECT_EQ(manager.apply(plan->id).error().kind, Kind::writeFailed);
    EXPECT_EQ(readFile(document), "new");
    auto history = manager.history();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1U);
    EXPECT_FALSE(history->front().completed);
    // apply returned an error, so there is no receipt in hand. The plan's id is enough, because
    // the receipt was stored under it.
    ASSERT_TRUE(manager.restore(plan->id));
    EXPECT_EQ(readFile(document), "old");

    // The same for an archive: the document was moved, so it can come back.
    const auto archivePlan = manager.prepareArchive(entryFor(document));
    ASSERT_TRUE(archivePlan);
    EXPECT_FALSE(manager.apply(archivePlan->id));
    EXPECT_FALSE(fs::exists(document));
    ASSERT_TRUE(manager.restore(archivePlan->id));
    EXPECT_EQ(readFile(document), "old");
}

// The opposite stopping point: the receipt exists and the document has not been touched. The loop
// runs the same check for an edit and an archive, each with a fresh home so the history holds a
// single receipt.
TEST(MemoryDocumentManager, RestoringAChangeStoppedBeforeTheDocumentWasTouchedSaysNothingChanged)
{
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "edit");
        Fixture fixture;
        const auto document = fixture.home.write("CLAUDE.md", "old");
        // Fails at the one stage the previous test let through, so apply ends between writing the
        // receipt and changing the document.
        auto manager = fixture.manager({.failAt = [](MemoryDocumentManager::ApplyStage stage) {
            return stage == MemoryDocumentManager::ApplyStage::receiptWritten
                ? std::optional(MemoryDocumentError {.kind = Kind::writeFailed})
                : std::nullopt;
        }});
        const auto plan
            = archive ? manager.prepareArchive(entryFor(document)) : manager.prepare(entryFor(document), "new");
        ASSERT_TRUE(plan) << sentence(plan);
        EXPECT_FALSE(manager.apply(plan->id));
        const auto history = manager.history();
        ASSERT_TRUE(history);
        ASSERT_EQ(history->size(), 1U);
        EXPECT_FALSE(history->front().completed);

        // The receipt is incomplete and the document still holds the text from before, so restore
        // reports that nothing happened. With a completed receipt the same document would mean
        // that the change was already undone.
        EXPECT_EQ(sentence(manager.restore(plan->id)),
            "This change was not carried out. The document is as it was, so there is nothing to restore.");
        EXPECT_EQ(readFile(document), "old");
        // Nothing was restored, so the receipt must not claim it.
        EXPECT_FALSE(manager.history()->front().restored);
    }
}

// A project root or the home folder holds other programs' and the user's files, whatever their
// names look like: an edit takes away only what the app's own writer left for that document.
TEST(MemoryDocumentManager, AnEditRemovesOnlyTheWritersOwnLeftoversBesideTheDocument)
{
    struct Case {
        std::string document;
        std::vector<std::string> others;
    };
    // These names come close to a leftover: each starts with a dot and has eight characters before
    // ".tmp". One carries the edited document's name without the app's marker, and another has the
    // marker but belongs to a different document in the same folder.
    const std::vector<Case> cases = {
        {"code/app/AGENTS.md", {"code/app/.build.a1b2c3d4.tmp"}},
        {"proj/CLAUDE.md", {"proj/.budget.q3report.tmp", "proj/.thesis.draft001.tmp", "proj/.CLAUDE.md.abcdefgh.tmp"}},
        {"CLAUDE.md", {".bashrc.20240101.tmp", ".notes.abcdefgh.tmp", ".AGENTS.md.ferrowind-abcdefgh.tmp"}},
    };
    // Far enough back that a rule based on age would sweep the files up. They must survive because
    // of their names.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.document);
        Fixture fixture;
        auto manager = fixture.manager();
        const auto document = fixture.home.write(test.document, "old");
        for (const std::string& other : test.others)
            fs::last_write_time(fixture.home.write(other, "not the app's"), old);
        // A save that was killed midway leaves its temporary file beside the document and the
        // document itself as it was. The result is the file's name, which is why it is joined to
        // the parent folder below.
        const auto leftover = Testing::temporaryLeftByKilledSave(document);
        ASSERT_TRUE(leftover);
        EXPECT_EQ(readFile(document), "old");
        // The next edit of the same document is what clears the leftover away.
        edited(manager, document, "new");
        EXPECT_EQ(readFile(document), "new");
        EXPECT_FALSE(fs::exists(document.parent_path() / *leftover));
        for (const std::string& other : test.others)
            EXPECT_EQ(readFile(fixture.home / other), "not the app's") << other;
    }
}

// The same rule for the history folder. Here the cleaning is done by listing the history, not by
// an edit.
TEST(MemoryDocumentManager, LoadingTheHistoryRemovesOnlyTheReceiptWritersLeftovers)
{
    Fixture fixture;
    auto manager = fixture.manager();
    const auto document = fixture.home.write("CLAUDE.md", "old");
    const auto receipt = edited(manager, document, "new");
    const fs::path file = fixture.storage / (receipt.id.uuidString() + ".json");
    const auto leftover = Testing::temporaryLeftByKilledSave(file);
    ASSERT_TRUE(leftover);
    // Built from the receipt's own file name but without the app's marker, so it must be taken for
    // a file of the user's.
    const fs::path user = fixture.storage / ("." + receipt.id.uuidString() + ".json.abcdefgh.tmp");
    overwrite(user, "kept");
    ASSERT_TRUE(manager.history());
    EXPECT_FALSE(fs::exists(fixture.storage / *leftover));
    EXPECT_TRUE(fs::exists(user));
}

// Window A writes a change while window B, over the same history, tries its own: B is refused at
// once, keeps its preview, and applies it when A is done.
TEST(MemoryDocumentManager, AChangeUnderWayInAnotherWindowIsNeverInterleaved)
{
    // Window B acts from inside window A's hook, so A is certain to be in the middle of its change
    // and no timing is involved.
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "edit");
        Fixture fixture;
        auto windowB = fixture.manager();
        // B is called from within A's apply, so A cannot finish while B waits. With no wait the
        // busy answer comes at once.
        windowB.setHistoryLockWait(std::chrono::milliseconds(0));
        // Gives B a finished change to restore, so that both apply and restore can be tried
        // against the history A is holding.
        const auto done = edited(windowB, fixture.home.write("done/CLAUDE.md", "old"), "new");
        const auto second = fixture.home.write("second/CLAUDE.md", "second");
        const auto other = windowB.prepare(entryFor(second), "changed by B");
        ASSERT_TRUE(other) << sentence(other);
        bool checked = false;
        auto windowA = fixture.manager({.failAt = [&](MemoryDocumentManager::ApplyStage stage) {
            if (stage == MemoryDocumentManager::ApplyStage::receiptWritten) {
                // Shows that the hook really ran. Without it the test would pass even if the stage
                // were never reached.
                checked = true;
                const std::string busy
                    = "Another Ferrowind window is changing this history. Try again when it has finished.";
                EXPECT_EQ(sentence(windowB.apply(other->id)), busy);
                EXPECT_EQ(sentence(windowB.restore(done.id)), busy);
                EXPECT_EQ(readFile(second), "second");
            }
            // No error is returned, so A goes on and completes its change after B was refused.
            return std::optional<MemoryDocumentError> {};
        }});
        const auto document = fixture.home.write("CLAUDE.md", "old");
        const auto receipt = archive ? archived(windowA, document) : edited(windowA, document, "new");
        EXPECT_TRUE(checked);
        EXPECT_TRUE(receipt.completed);
        // A refusal for a busy history does not use the plan up, so B can apply the preview it
        // already had.
        EXPECT_TRUE(windowB.apply(other->id));
        EXPECT_EQ(readFile(second), "changed by B");
        EXPECT_TRUE(windowB.restore(done.id));
    }
}

// The replacement sync is a plain function and cannot capture anything, so its counter and its
// target are kept outside it.
int syncCalls = 0;
int failingSync = 0;
// Counts from 1 and fails a single call. With failingSync at 2, the first call gives 0, the second
// EIO and the third 0 again, so the work after the failure runs normally.
int failNthSync(const fs::path&)
{
    return ++syncCalls == failingSync ? EIO : 0;
}

// Fails the `nth` folder sync during `body`; false when `body` made fewer syncs than that.
bool withFailedSync(int nth, const std::function<void()>& body)
{
    // The count starts over for every run, so nth means the nth sync within body and not within
    // the whole test.
    syncCalls = 0;
    failingSync = nth;
    setFolderSyncForTesting(failNthSync);
    body();
    // Taken out before the caller looks at the history or restores, so those later steps do not
    // meet the failing sync.
    setFolderSyncForTesting(nullptr);
    return syncCalls >= nth;
}

// A folder sync that fails after the document was written or moved does not undo it: the change is
// finished, its receipt completed, and the sentence says the disk did not confirm it.
TEST(MemoryDocumentManager, AFailedFolderSyncAtAnyPointFinishesTheChangeAndSaysSo)
{
    // Tries every sync point without knowing how many there are: nth rises until a run makes fewer
    // syncs than that. That run had no failure, must succeed and ends the loop.
    for (const bool archive : {false, true}) {
        int nth = 1;
        for (; nth < 20; ++nth) {
            SCOPED_TRACE(std::string(archive ? "archive" : "edit") + " apply, sync " + std::to_string(nth) + " fails");
            Fixture fixture;
            auto manager = fixture.manager();
            const auto document = fixture.home.write("CLAUDE.md", "old");
            const auto plan
                = archive ? manager.prepareArchive(entryFor(document)) : manager.prepare(entryFor(document), "new");
            ASSERT_TRUE(plan) << sentence(plan);
            std::string result;
            bool inPlace = false;
            if (!withFailedSync(nth, [&] {
                    const auto applied = manager.apply(plan->id);
                    result = sentence(applied);
                    // changeInPlace lets a caller tell "made but not confirmed" from "not made".
                    // It must agree with the sentence shown, which is compared below in both
                    // directions.
                    inPlace = !applied && changeInPlace(applied.error());
                })) {
                EXPECT_EQ(result, "(success)");
                break;
            }
            EXPECT_EQ(inPlace, result == "The change was made, but the disk did not confirm it was saved.") << result;
            const auto history = manager.history();
            ASSERT_TRUE(history) << sentence(history);
            if (result != "The change was made, but the disk did not confirm it was saved.") {
                // The backup and the journal come before the change.
                EXPECT_TRUE(result.ends_with("couldn't be saved: Input/output error.")) << result;
                EXPECT_EQ(readFile(document), "old");
                // An early failure can fall before the receipt is listed or after it, so an empty
                // history and an incomplete receipt are both right. A completed receipt would be
                // wrong, as the document still holds the old text.
                EXPECT_TRUE(history->empty() || !history->front().completed);
                continue;
            }
            ASSERT_EQ(history->size(), 1U);
            EXPECT_TRUE(history->front().completed);
            // An edit is judged by the document's text and an archive by its absence. Both are
            // turned into a string so that one comparison serves.
            EXPECT_EQ(archive ? std::string(fs::exists(document) ? "present" : "absent") : readFile(document),
                archive ? "absent" : "new");
            ASSERT_TRUE(manager.restore(plan->id)) << sentence(manager.restore(plan->id));
            EXPECT_EQ(readFile(document), "old");
        }
        // nth ends at one more than the number of syncs, so this asks for at least two in an
        // apply. The line after it shows that the loop ended on the run without a failure and did
        // not run out.
        EXPECT_GT(nth, 2);
        EXPECT_LT(nth, 20);

        // The same search over restore. The change is made first with the syncs working, so a
        // failure can fall only within the restore.
        for (nth = 1; nth < 20; ++nth) {
            SCOPED_TRACE(
                std::string(archive ? "archive" : "edit") + " restore, sync " + std::to_string(nth) + " fails");
            Fixture fixture;
            auto manager = fixture.manager();
            const auto document = fixture.home.write("CLAUDE.md", "old");
            const auto receipt = archive ? archived(manager, document) : edited(manager, document, "new");
            std::string result;
            bool inPlace = false;
            if (!withFailedSync(nth, [&] {
                    const auto restored = manager.restore(receipt.id);
                    result = sentence(restored);
                    inPlace = !restored && changeInPlace(restored.error());
                })) {
                EXPECT_EQ(result, "(success)");
                break;
            }
            EXPECT_EQ(inPlace, result == "The change was undone, but the disk did not confirm it was saved.") << result;
            if (result != "The change was undone, but the disk did not confirm it was saved.") {
                // Keeping what the restore replaces comes before it.
                EXPECT_TRUE(result.ends_with("couldn't be saved: Input/output error.")) << result;
                // The restore had not replaced anything yet, so the receipt must stay usable for
                // another attempt.
                EXPECT_FALSE(manager.history()->front().restored);
                continue;
            }
            EXPECT_EQ(readFile(document), "old");
            EXPECT_TRUE(manager.history()->front().restored);
        }
        // A restore must make at least one folder sync, or the loop above would have tested
        // nothing.
        EXPECT_GT(nth, 1);
    }
}

// A restore stopped after it put the old text back, before it marked the receipt: the next one
// sees the document as it was before the change and says so.
TEST(MemoryDocumentManager, ARestoreStoppedBeforeMarkingTheReceiptSaysTheChangeWasUndone)
{
    // Here the receipt is completed and the document is back to its old text. That is the state
    // restore must tell apart from a change that was never carried out.
    for (const bool archive : {false, true}) {
        SCOPED_TRACE(archive ? "archive" : "edit");
        Fixture fixture;
        auto manager = fixture.manager();
        const auto document = fixture.home.write("CLAUDE.md", "old");
        const auto receipt = archive ? archived(manager, document) : edited(manager, document, "new");
        const fs::path backup = fixture.storage / (receipt.id.uuidString() + ".md");
        // What the stopped restore did.
        if (archive)
            fs::rename(backup, document);
        else
            overwrite(document, "old");
        EXPECT_EQ(sentence(manager.restore(receipt.id)), "This change was already undone.");
        EXPECT_EQ(readFile(document), "old");
        // restore answered with an error, but it also marked the receipt, which finishes what the
        // stopped restore left open. The next call therefore finds no receipt to use.
        EXPECT_TRUE(manager.history()->front().restored);
        EXPECT_EQ(sentence(manager.restore(receipt.id)), "Recovery receipt unavailable.");
    }
}

// A restore replaces the document's text only after keeping it in the history, so an edited receipt
// cannot make it drop a document the app never wrote.
TEST(MemoryDocumentManager, ARestoreKeepsWhatItReplacesInTheHistory)
{
    Fixture fixture;
    auto manager = fixture.manager();
    const auto document = fixture.home.write("CLAUDE.md", "old");
    auto receipt = edited(manager, document, "new");
    const auto precious = fixture.home.write("thesis/CLAUDE.md", "years of notes");
    // The receipt now names another document and carries the hash of that document's text, while
    // the backup still matches beforeHash. Both checks of a restore therefore pass, and the copy
    // kept in the history is all that saves the text.
    receipt.path = precious.string();
    receipt.afterHash = MemoryDocumentManager::hash("years of notes");
    const auto text = encodeReceipt(receipt);
    ASSERT_TRUE(text);
    overwrite(fixture.storage / (receipt.id.uuidString() + ".json"), *text);

    ASSERT_TRUE(manager.restore(receipt.id)) << sentence(manager.restore(receipt.id));
    EXPECT_EQ(readFile(precious), "old");
    std::vector<std::string> kept;
    for (const std::string& name : names(fixture.storage)) {
        // The copies of replaced text are known by this prefix, which sets them apart from the
        // receipt and the backup named after the id.
        if (name.starts_with("replaced-")) {
            kept.push_back(readFile(fixture.storage / name));
            EXPECT_EQ(modeOf(fixture.storage / name), 0600U);
        }
    }
    EXPECT_EQ(kept, std::vector<std::string> {"years of notes"});
}

TEST(MemoryDocumentManager, AWriteThatDoesNotReadBackKeepsTheBackup)
{
    Fixture fixture;
    const auto document = fixture.home.write("GROK.md", "old");
    // Writes at the moment between the manager's own write and its reading back, so the
    // verification meets a text that is neither the old one nor the new one.
    auto manager = fixture.manager({.failAt = [&](MemoryDocumentManager::ApplyStage stage) {
        if (stage == MemoryDocumentManager::ApplyStage::documentWritten)
            overwrite(document, "someone else");
        return std::optional<MemoryDocumentError> {};
    }});
    const auto plan = manager.prepare(entryFor(document), "new");
    ASSERT_TRUE(plan);
    EXPECT_EQ(sentence(manager.apply(plan->id)), "Save verification failed. The backup is retained in History.");
    EXPECT_EQ(readFile(fixture.storage / (plan->id.uuidString() + ".md")), "old");
    const auto history = manager.history();
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 1U);
    // The verification failed, so the receipt may not be marked as completed although the document
    // was written.
    EXPECT_FALSE(history->front().completed);
}

// Covers reading the history: an absent folder, the order of receipts, and the kinds of damage
// that make the list unavailable.
TEST(MemoryDocumentManager, HistoryFolderAndReceipts)
{
    Fixture fixture;
    auto manager = fixture.manager();
    const auto empty = manager.history();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(fs::exists(fixture.storage)) << "listing creates nothing";

    // Receipts written by hand: newest first, equal dates in listing order, unknown keys ignored,
    // and one without "archived" is an edit.
    fs::create_directories(fixture.storage);
    const auto document = fixture.home.write("CLAUDE.md", "after");
    const std::string ids[] = {"00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-000000000002",
        "00000000-0000-4000-8000-000000000003"};
    const double dates[] = {100.5, 300.25, 100.5};
    // With these dates the second receipt comes first at 300.25. The other two share 100.5 and
    // keep the order of their names, so the expected order is ids 1, 0, 2 counted from zero.
    for (int index = 0; index < 3; ++index) {
        // The keys stand in another order than the app writes them, since a receipt must be read
        // by key and not by position. Doubled braces are how fmt writes a single one.
        overwrite(fixture.storage / (ids[index] + ".json"),
            fmt::format(R"({{"extra":1,"restored":false,"completed":true,"afterHash":"{}","beforeHash":"{}",)"
                        R"("date":{},"path":"{}","id":"{}"}})",
                MemoryDocumentManager::hash("after"), MemoryDocumentManager::hash("before"), dates[index],
                document.string(), ids[index]));
    }
    // Only this receipt gets a backup, because it is the only one restored with success below.
    overwrite(fixture.storage / (ids[0] + ".md"), "before");
    const auto history = manager.history();
    ASSERT_TRUE(history) << sentence(history);
    ASSERT_EQ(history->size(), 3U);
    EXPECT_EQ(history->at(0).id.uuidString(), ids[1]);
    EXPECT_EQ(history->at(1).id.uuidString(), ids[0]);
    EXPECT_EQ(history->at(2).id.uuidString(), ids[2]);
    EXPECT_EQ(history->at(1).date, *instantFromReferenceDateSeconds(100.5));
    // The missing key stays missing instead of becoming false, so a receipt without it can be
    // written back unchanged.
    EXPECT_EQ(history->at(1).archived, std::nullopt);

    ASSERT_TRUE(manager.restore(*UUID::parse(ids[0])));
    EXPECT_EQ(readFile(document), "before");

    // One damaged receipt makes the history, and so every restore, unavailable, in one sentence.
    overwrite(fixture.storage / "ZZZ.json", "{\"id\": ");
    const auto damaged = manager.history();
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind, Kind::receiptDamaged);
    EXPECT_EQ(
        sentence(damaged), "The change history could not be read: the receipt “ZZZ.json” is damaged or unreadable.");
    EXPECT_EQ(manager.restore(*UUID::parse(ids[1])).error().kind, Kind::receiptDamaged);
    // Well-formed JSON that is still no receipt: an id that is not a UUID, an object without its
    // later fields, and an array.
    for (const std::string_view text : {R"({"id":"not-a-uuid","path":"/x","date":1,"beforeHash":"","afterHash":"",)"
                                        R"("completed":true,"restored":false})",
             R"({"id":"00000000-0000-4000-8000-000000000009","path":"/x","date":1})", "[]"}) {
        overwrite(fixture.storage / "ZZZ.json", text);
        EXPECT_EQ(manager.history().error().kind, Kind::receiptDamaged) << text;
    }
    fs::remove(fixture.storage / "ZZZ.json");
    // Reading the folder must not wait on a pipe that happens to have a receipt's extension.
    ASSERT_EQ(::mkfifo((fixture.storage / "ZZZ.json").c_str(), 0600), 0);
    EXPECT_EQ(manager.history().error().kind, Kind::receiptDamaged);
    fs::remove(fixture.storage / "ZZZ.json");
    overwrite(fixture.storage / "ZZZ.json", std::string(MemoryDocumentManager::maximumReceiptBytes + 1, ' '));
    EXPECT_EQ(manager.history().error().kind, Kind::receiptDamaged);
    fs::remove(fixture.storage / "ZZZ.json");

    // The link leads to a sound receipt, so it is refused for being a link and not for what it
    // holds.
    fs::create_symlink(fixture.storage / (ids[1] + ".json"), fixture.storage / "linked.json");
    EXPECT_EQ(sentence(manager.history()), "Linked history receipt rejected.");
    fs::remove(fixture.storage / "linked.json");
    // Once the bad file is gone the history can be read again. The earlier errors are not
    // remembered.
    EXPECT_TRUE(manager.history());
}

// The history is moved and linked back, so everything in it is still there and readable. Each
// refusal is thus about the link alone.
TEST(MemoryDocumentManager, ALinkedHistoryFolderIsRefusedEverywhere)
{
    Fixture fixture;
    const auto document = fixture.home.write("CLAUDE.md", "text");
    auto first = fixture.manager();
    const auto receipt = edited(first, document, "edited");
    const fs::path moved = fixture.home / "moved-history";
    fs::rename(fixture.storage, moved);
    fs::create_symlink(moved, fixture.storage);

    auto manager = fixture.manager();
    const std::string refusal = "Linked history location rejected.";
    EXPECT_EQ(sentence(manager.history()), refusal);
    EXPECT_EQ(sentence(manager.restore(receipt.id)), refusal);
    // A preview does not need the history folder, so it still succeeds. The refusal comes with
    // apply, before the document is touched.
    const auto plan = manager.prepare(entryFor(document), "again");
    ASSERT_TRUE(plan);
    EXPECT_EQ(sentence(manager.apply(plan->id)), refusal);
    EXPECT_EQ(readFile(document), "edited");

    // A link further up, below the home folder, counts too.
    fs::remove(fixture.storage);
    fs::rename(moved, fixture.storage);
    // The history folder lies under this one, so the link now sits on the way to it and not at the
    // folder itself.
    const fs::path share = fixture.home / ".local/share";
    fs::rename(share, fixture.home / "share-elsewhere");
    fs::create_symlink(fixture.home / "share-elsewhere", share);
    EXPECT_EQ(sentence(fixture.manager().history()), refusal);
}

// A link above the home folder belongs to the system's layout and is accepted. Links below it are
// refused as before.
TEST(MemoryDocumentManager, AHomeReachedThroughALinkStillAllowsChanges)
{
    FakeHome root;
    const fs::path real = root.mkdir("var-home/al");
    const fs::path home = root.symlink("home-al", real);
    // The manager is given the linked form of the home, yet below it must accept documents named
    // through the link and through the real folder.
    MemoryDocumentManager manager(supportFolder(home, std::nullopt) / "MemoryHistory", home);

    // Discovery keeps the home as given; the stores are found under the resolved one.
    root.write("var-home/al/CLAUDE.md", "given");
    root.write("var-home/al/.claude/projects/p/memory/m.md", "resolved");
    const auto first = edited(manager, home / "CLAUDE.md", "given, edited");
    EXPECT_EQ(readFile(real / "CLAUDE.md"), "given, edited");
    edited(manager, real / ".claude/projects/p/memory/m.md", "resolved, edited");
    EXPECT_EQ(readFile(real / ".claude/projects/p/memory/m.md"), "resolved, edited");
    // The receipt came from an edit through the linked form, so restoring has to accept that form
    // as well.
    ASSERT_TRUE(manager.restore(first.id));
    EXPECT_EQ(readFile(real / "CLAUDE.md"), "given");

    // Links below the home folder are still refused, in either form of it.
    root.mkdir("var-home/al/real");
    root.write("var-home/al/real/AGENTS.md", "x");
    root.symlink("var-home/al/linked", real / "real");
    EXPECT_EQ(
        manager.writable((home / "linked/AGENTS.md").string(), MustExist::yes).error().kind, Kind::locationUnavailable);
    EXPECT_EQ(
        manager.writable((real / "linked/AGENTS.md").string(), MustExist::yes).error().kind, Kind::locationUnavailable);
}

// An archive moves the document by renaming, which cannot cross file systems. The manager must
// then fail and leave the document where it is, and not fall back to copying and deleting.
TEST(MemoryDocumentManager, AnArchiveIsNeverCopiedAcrossVolumes)
{
    FakeHome home;
    // The test runs inside the build tree, which is on the disk rather than in memory.
    std::string pattern = (fs::current_path() / "memory-history-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so pattern must be a changeable string
    // and is read only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path onDisk(pattern);
    // Removes the folder on every way out of the test, including a failed ASSERT and the skip
    // below, since both return early. The error code keeps remove_all from throwing inside a
    // destructor.
    struct Cleanup {
        fs::path path;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup {onDisk};
    struct stat memoryStatus { };
    struct stat diskStatus { };
    ASSERT_EQ(::stat(home.path().c_str(), &memoryStatus), 0);
    ASSERT_EQ(::stat(onDisk.c_str(), &diskStatus), 0);
    // Equal device numbers mean a single file system, where the move would simply succeed and
    // there would be nothing to check.
    if (memoryStatus.st_dev == diskStatus.st_dev)
        GTEST_SKIP() << "the fixture folder and the build folder share one file system";

    MemoryDocumentManager manager(onDisk / "MemoryHistory", home.path());
    const auto document = home.write("CLAUDE.md", "stays");
    const auto plan = manager.prepareArchive(entryFor(document));
    ASSERT_TRUE(plan);
    const auto result = manager.apply(plan->id);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, Kind::writeFailed);
    EXPECT_EQ(result.error().writeError.kind, FileWriteError::Kind::differentVolume);
    EXPECT_EQ(readFile(document), "stays");
    // The receipt is written before the move is tried, so it is there without a backup beside it.
    EXPECT_EQ(names(onDisk / "MemoryHistory"), (std::vector {plan->id.uuidString() + ".json"}));

    // The incomplete receipt has nothing to bring back: the document never moved.
    EXPECT_EQ(manager.restore(plan->id).error().kind, Kind::changeNotMade);
    EXPECT_EQ(readFile(document), "stays");
}

// Four threads apply the same plan at once. One may win, and the others must find the plan taken.
TEST(MemoryDocumentManager, APlanIsAppliedOnceWhenCallsRace)
{
    Fixture fixture;
    auto manager = fixture.manager();
    const auto document = fixture.home.write("CLAUDE.md", "text");
    const auto plan = manager.prepare(entryFor(document), "edited");
    ASSERT_TRUE(plan);
    std::atomic<int> successes = 0;
    std::vector<std::thread> threads;
    for (int index = 0; index < 4; ++index)
        threads.emplace_back([&] {
            if (manager.apply(plan->id))
                ++successes;
        });
    for (auto& thread : threads)
        thread.join();
    // Read after all threads have been joined, so no call is still running. The two files are one
    // receipt and one backup, so the losing calls left nothing in the folder.
    EXPECT_EQ(successes.load(), 1);
    EXPECT_EQ(names(fixture.storage).size(), 2U);
}

// The text form must give back an equal receipt, and each way of not being a receipt must be
// reported with its own kind or with the field at fault.
TEST(MemoryEditReceipt, RoundTripsAndRefusesWhatIsNotAReceipt)
{
    const MemoryEditReceipt receipt {
        .id = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
        .path = "/home/al/CLAUDE.md",
        .date = *instantFromReferenceDateSeconds(756'789'012.345678),
        .beforeHash = std::string(64, 'a'),
        .afterHash = std::string(emptyTextHash),
        .completed = true,
        .restored = false,
        .archived = true,
    };
    const auto text = encodeReceipt(receipt);
    ASSERT_TRUE(text);
    EXPECT_EQ(decodeReceipt(*text), receipt);
    EXPECT_TRUE(
        text->starts_with(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/home/al/CLAUDE.md","date":)"));

    // A receipt without the archived flag is written without that key. Decoding then gives the
    // same receipt again, with the flag still unset.
    auto old = receipt;
    old.archived.reset();
    EXPECT_EQ(encodeReceipt(old)->find("archived"), std::string::npos);
    EXPECT_EQ(decodeReceipt(*encodeReceipt(old)), old);

    auto unencodable = receipt;
    // JSON text has to be UTF-8, and the byte 0xff never is. A path may hold such a byte on disk,
    // so encoding must be able to fail.
    unencodable.path = "/home/al/\xff.md";
    EXPECT_FALSE(encodeReceipt(unencodable));

    using DecodingKind = MemoryEditReceiptDecodingError::Kind;
    EXPECT_EQ(decodeReceipt("{").error().kind, DecodingKind::json);
    // With just the id present, the error names the first field that is missing after it.
    EXPECT_EQ(decodeReceipt(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})").error().json.path, "path");
    EXPECT_EQ(decodeReceipt(R"({"id":"x","path":"/p","date":1,"beforeHash":"","afterHash":"","completed":true,)"
                            R"("restored":false})")
                  .error()
                  .kind,
        DecodingKind::invalidIdentifier);
    // 1e300 is a valid JSON number but lies far outside what a clock's time point can hold. It
    // must be reported as an invalid date and not be converted.
    EXPECT_EQ(decodeReceipt(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/p","date":1e300,)"
                            R"("beforeHash":"","afterHash":"","completed":true,"restored":false})")
                  .error()
                  .kind,
        DecodingKind::invalidDate);
    // The value is a string where a boolean is needed, and the error names the key it was found
    // under.
    EXPECT_EQ(decodeReceipt(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":"/p","date":1,)"
                            R"("beforeHash":"","afterHash":"","completed":"yes","restored":false})")
                  .error()
                  .json.path,
        "completed");
}
